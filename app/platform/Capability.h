#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// Things a platform may lack. Pages and panels ask the platform (PlatformCapabilities) before they
// offer one, so an unavailable feature shows greyed out instead of failing when it is used.
enum class Capability {
    // Translation by a model on this machine, without a network service.
    onDeviceTranslation,
    // Adding a reminder to the system's reminder list.
    reminders,
    // Running the script actions of another system, kept in the settings as they were.
    appleScript,
    // Running the system's Shortcuts.
    shortcuts,
    // Watching the keyboard and mouse of every program (the hotkeys and the mouse-up capture).
    globalInput,
};

std::string_view rawValue(Capability capability);

template <>
struct EnumCases<Capability> {
    using E = Capability;
    static constexpr std::array values{E::onDeviceTranslation, E::reminders, E::appleScript, E::shortcuts,
                                       E::globalInput};
};

}  // namespace glimmet

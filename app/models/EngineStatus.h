#pragma once

#include <string>

#include "app/models/SurfaceColor.h"
#include "app/models/SurfaceTexts.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// Whether the selection engine listens, as one surface words and colours it. The three surfaces
// order their rules differently on purpose: each answers the question its place is asked.
struct EngineStatus {
    std::string text;
    SurfaceColor dot = SurfaceColor::tealBright;
    SurfaceColor textColor = SurfaceColor::inkStrong;

    bool operator==(const EngineStatus&) const = default;
};

// Missing Accessibility reads as a grant to give, or, in a session where no grant can help
// (`blockedBySession`: Wayland), as the X11 session it needs.
// The main window's sidebar: paused, then missing Accessibility, then running.
EngineStatus sidebarEngineStatus(TriggerMode mode, bool accessibilityTrusted, const SurfaceTexts& texts,
                                 bool blockedBySession = false);
// The tray popover: paused, missing Accessibility, then the trigger road.
EngineStatus popoverEngineStatus(TriggerMode mode, bool autoPopupEnabled, bool accessibilityTrusted,
                                 const SurfaceTexts& texts, bool blockedBySession = false);
// The overview page: auto (by trust), hotkey only (with its key), paused.
EngineStatus overviewEngineStatus(TriggerMode mode, bool accessibilityTrusted, const std::string& hotkeyLabel,
                                  const SurfaceTexts& texts, bool blockedBySession = false);

}  // namespace glimmet

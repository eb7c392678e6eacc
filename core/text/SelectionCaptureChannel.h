#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// How the text of a selection was obtained.
enum class SelectionCaptureChannel {
    // A selection gesture; the text came through the Accessibility interface.
    accessibility,
    // A selection gesture; the text came from the clipboard.
    copyFallback,
    // Nothing selected in an element that accepts text; the text is empty.
    emptyEditable,
    // The user asked explicitly, whichever route gave the text.
    manual,
};

template <>
struct EnumCases<SelectionCaptureChannel> {
    static constexpr std::array values{
        SelectionCaptureChannel::accessibility,
        SelectionCaptureChannel::copyFallback,
        SelectionCaptureChannel::emptyEditable,
        SelectionCaptureChannel::manual,
    };
    static constexpr std::array<std::string_view, values.size()> names{"accessibility", "pasteboardFallback",
                                                                       "emptyEditable", "manual"};
};

}  // namespace glimmet

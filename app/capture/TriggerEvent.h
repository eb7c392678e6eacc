#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "app/platform/InputEventTap.h"
#include "core/support/Enumeration.h"

namespace glimmet {

// The clipboard counts at the mouse-down that began a gesture: the clipboard's, and PRIMARY's
// (X11's copy-on-select), so the reader can tell whether the gesture itself changed either.
struct MouseDownChangeCounts {
    std::int64_t pasteboard = 0;
    std::int64_t primary = 0;

    bool operator==(const MouseDownChangeCounts&) const = default;
};

// A gesture that probably ended a text selection. Points are screen coordinates with the
// origin at the top-left corner.
struct TriggerEvent {
    struct DragSelection {
        ScreenPoint start;
        ScreenPoint end;
        MouseDownChangeCounts mouseDownChangeCounts;
        bool operator==(const DragSelection&) const = default;
    };
    struct MultiClick {
        ScreenPoint point;
        std::int64_t clickCount = 0;
        MouseDownChangeCounts mouseDownChangeCounts;
        bool operator==(const MultiClick&) const = default;
    };
    struct ShiftClickSelection {
        ScreenPoint point;
        MouseDownChangeCounts mouseDownChangeCounts;
        bool operator==(const ShiftClickSelection&) const = default;
    };
    struct KeyboardSelection {
        bool operator==(const KeyboardSelection&) const = default;
    };

    std::variant<DragSelection, MultiClick, ShiftClickSelection, KeyboardSelection> value;

    bool operator==(const TriggerEvent&) const = default;
};

// Input that must close the floating panels.
enum class DismissReason { scroll, keyDown, outsideClick, rightClick };

template <>
struct EnumCases<DismissReason> {
    static constexpr std::array values{DismissReason::scroll, DismissReason::keyDown,
                                       DismissReason::outsideClick, DismissReason::rightClick};
    static constexpr std::array<std::string_view, values.size()> names{"scroll", "keyDown", "outsideClick",
                                                                       "rightClick"};
};

constexpr std::string_view rawValue(DismissReason value) {
    return EnumCases<DismissReason>::names[static_cast<std::size_t>(value)];
}

}  // namespace glimmet

#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// A theme colour a control surface's model asks for; the widgets resolve it for the appearance.
enum class SurfaceColor { tealBright, teal, tealInk, warning, subtle, muted, inkStrong };

template <>
struct EnumCases<SurfaceColor> {
    static constexpr std::array values{SurfaceColor::tealBright, SurfaceColor::teal,   SurfaceColor::tealInk,
                                       SurfaceColor::warning,    SurfaceColor::subtle, SurfaceColor::muted,
                                       SurfaceColor::inkStrong};
    static constexpr std::array<std::string_view, values.size()> names{
        "tealBright", "teal", "tealInk", "warning", "subtle", "muted", "inkStrong"};
};

}  // namespace glimmet

#pragma once

namespace glimmet::GlimmetSpacing {

// The spacing scale, in points.
inline constexpr double xxs = 4;
inline constexpr double xs = 6;
inline constexpr double sm = 8;
inline constexpr double md = 12;
inline constexpr double lg = 16;
inline constexpr double xl = 20;
inline constexpr double xxl = 24;

}  // namespace glimmet::GlimmetSpacing

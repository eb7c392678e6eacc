#pragma once

namespace glimmet::GlimmetRadius {

// The corner-radius scale, in points; `pill` turns any control into a capsule.
inline constexpr double xs = 4;
inline constexpr double sm = 6;
inline constexpr double md = 8;
inline constexpr double plate = 9;
inline constexpr double card = 12;
inline constexpr double hero = 14;
inline constexpr double modal = 16;
inline constexpr double pill = 999;

}  // namespace glimmet::GlimmetRadius

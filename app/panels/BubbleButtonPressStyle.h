#pragma once

namespace glimmet {

// How every small button of the bubble answers a press: a little smaller and fainter, eased out
// over 0.1 s both ways.
struct BubbleButtonPressStyle {
    static constexpr double pressedScale = 0.95;
    static constexpr double pressedOpacity = 0.86;
    static constexpr int durationMs = 100;

    // `progress` runs from 0 (released) to 1 (pressed).
    static constexpr double scale(double progress) { return 1 + (pressedScale - 1) * progress; }
    static constexpr double opacity(double progress) { return 1 + (pressedOpacity - 1) * progress; }
};

}  // namespace glimmet

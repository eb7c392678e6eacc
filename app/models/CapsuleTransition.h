#pragma once

namespace glimmet {

// How the views should animate a change the capsule's model publishes. The model decides the
// curve (it knows why the value changed); the views only play it.
struct CapsuleTransition {
    enum class Curve { none, easeInOut, easeOut, spring };

    Curve curve = Curve::none;
    double duration = 0;         // seconds; a spring's response
    double dampingFraction = 0;  // springs only

    static constexpr CapsuleTransition none() { return {}; }
    static constexpr CapsuleTransition easeInOut(double seconds) { return {Curve::easeInOut, seconds, 0}; }
    static constexpr CapsuleTransition easeOut(double seconds) { return {Curve::easeOut, seconds, 0}; }
    static constexpr CapsuleTransition spring(double response, double dampingFraction) {
        return {Curve::spring, response, dampingFraction};
    }

    bool operator==(const CapsuleTransition&) const = default;
};

}  // namespace glimmet

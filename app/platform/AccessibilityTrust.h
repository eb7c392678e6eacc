#pragma once

#include <functional>

namespace glimmet {

// Whether the program may read other applications' text and watch the input.
class AccessibilityTrust {
  public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
    // The same answer without holding the caller while the system is slow to give it: `done` runs
    // later on the main thread (here: at once). Checks asked for while one runs share its answer.
    virtual void checkTrusted(std::function<void(bool trusted)> done) { done(isTrusted()); }
    // Asks the system to grant the trust (where it can be granted at once, grants it);
    // returns the trust afterwards.
    virtual bool prompt() = 0;
};

}  // namespace glimmet

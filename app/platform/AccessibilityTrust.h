#pragma once

namespace glimmet {

// Whether the program may read other applications' text and watch the input.
class AccessibilityTrust {
  public:
    virtual ~AccessibilityTrust() = default;

    virtual bool isTrusted() = 0;
    // Asks the system to grant the trust (where it can be granted at once, grants it);
    // returns the trust afterwards.
    virtual bool prompt() = 0;
};

}  // namespace glimmet

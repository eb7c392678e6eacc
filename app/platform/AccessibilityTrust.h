#pragma once

#include <functional>

namespace glimmet {

// Whether the program may read other applications' text and watch the input. Every answer comes
// later, on the main thread: asking never holds the caller while the system is slow to answer.
class AccessibilityTrust {
  public:
    using Answer = std::function<void(bool trusted)>;

    virtual ~AccessibilityTrust() = default;

    // Checks asked for while one runs share its answer.
    virtual void checkTrusted(Answer done) = 0;
    // Asks the system to grant the trust (where it can be granted at once, grants it); answers
    // with the trust afterwards.
    virtual void prompt(Answer done) = 0;
    // Told the new trust whenever the system changes it; replaces an earlier listener.
    virtual void watch(Answer changed) = 0;
    // No grant can help in this session: it keeps other programs' input out of reach.
    virtual bool blockedBySession() const = 0;
};

}  // namespace glimmet

#pragma once

#include <string>

namespace glimmet {

// The lock that decides which start of the program is the running instance. Released when
// destroyed.
class SingleInstanceLock {
  public:
    enum class Result {
        acquired,
        // Another process holds it: this one is the second instance.
        heldElsewhere,
        // The lock cannot be taken here at all; run without single-instance protection.
        unavailable,
        // The name holds a symbolic link, a folder or another thing that is no plain file. Each
        // start would fail to lock it and run beside the others: the program must not start.
        refused,
    };

    virtual ~SingleInstanceLock() = default;

    // Taking a lock already held by this object succeeds again.
    virtual Result acquire() = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
    // Where the lock lives, for messages that tell the user what to remove.
    virtual std::string location() const = 0;
};

}  // namespace glimmet

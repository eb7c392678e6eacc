#pragma once

#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// Whether the program starts when the user logs in.
class LoginItemService {
  public:
    enum class Status { notRegistered, enabled, requiresApproval };

    virtual ~LoginItemService() = default;

    virtual Status status() = 0;
    // Both throw UserFacingError with the system's description when they fail.
    virtual void registerApp() = 0;
    virtual void unregisterApp() = 0;
};

}  // namespace glimmet

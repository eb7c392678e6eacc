#pragma once

#include "core/support/UserFacingError.h"

namespace glimmet {

// The caller cancelled a feed request or a package download. It is no failure to show: callers
// test for it before they report errors.
class UpdateCancelled : public UserFacingError {
  public:
    UpdateCancelled() : UserFacingError("The update request was cancelled.") {}
};

}  // namespace glimmet

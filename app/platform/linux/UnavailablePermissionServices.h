#pragma once

#include "app/platform/RemindersAccess.h"
#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

// Linux has no reminders store the program could write to.
class UnavailableRemindersAccess final : public RemindersAccess {
  public:
    bool hasFullAccess() override { return false; }
    RequestResult requestFullAccess() override { return RequestResult{false, false}; }
};

// The privacy pages named by the settings links exist on no Linux desktop: nothing opens, and
// the caller is told so.
class NoSystemSettingsPanes final : public SystemSettingsPanes {
  public:
    bool open(const std::string&) override { return false; }
};

}  // namespace glimmet

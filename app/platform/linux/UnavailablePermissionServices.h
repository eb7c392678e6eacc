#pragma once

#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

// The privacy pages named by the settings links exist on no Linux desktop: nothing opens, and
// the caller is told so.
class NoSystemSettingsPanes final : public SystemSettingsPanes {
  public:
    bool open(const std::string&) override { return false; }
};

}  // namespace glimmet

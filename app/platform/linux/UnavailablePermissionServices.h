#pragma once

#include "app/platform/SystemSettingsPanes.h"

namespace glimmet {

// No Linux desktop has a page that grants another program's reading or automation: nothing
// opens, and the caller is told so.
class NoSystemSettingsPanes final : public SystemSettingsPanes {
  public:
    bool open(SystemSettingsPane) override { return false; }
};

}  // namespace glimmet

#pragma once

#include "app/platform/DesktopAppLauncher.h"

namespace glimmet {

// Desktop entries through GIO's desktop-app launch (the Exec line is split into arguments, never
// handed to a shell); program files are started directly with no arguments.
class GioDesktopAppLauncher final : public DesktopAppLauncher {
  public:
    std::optional<LaunchableApp> applicationAt(const std::string& path) override;
    Launched launch(const LaunchableApp& app) override;
    std::string homeDirectory() const override;
};

}  // namespace glimmet

#pragma once

#include "app/platform/SelfInstallHost.h"

namespace glimmet {

// /proc/self/exe, access(2) with the effective ids, posix_spawn with a new session, and Qt's
// normal quit.
class LinuxSelfInstallHost final : public SelfInstallHost {
  public:
    std::filesystem::path executablePath() const override;
    int processID() const override;
    bool isWritableFolder(const std::filesystem::path& folder) const override;
    std::optional<std::string> launchDetached(const std::vector<std::string>& arguments) override;
    void quitApplication() override;
    void forceExit() override;
};

}  // namespace glimmet

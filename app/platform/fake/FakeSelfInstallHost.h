/*
 * Answers questions about the running program from fields and turns its actions into records.
 * Launches and exits only leave a trace, so the caller carries on after asking to quit, unlike in
 * a real process.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/platform/SelfInstallHost.h"

namespace glimmet {

// Runs from wherever the test says, records helpers instead of starting them and counts the ways out.
class FakeSelfInstallHost final : public SelfInstallHost {
  public:
    std::filesystem::path executablePath() const override { return executable; }
    int processID() const override { return pid; }
    bool isWritableFolder(const std::filesystem::path& folder) const override {
        // Matches the exact path only: listing "/opt" leaves "/opt/app" writable.
        return readOnlyFolders.count(folder) == 0;
    }
    std::optional<std::string> launchDetached(const std::vector<std::string>& arguments) override {
        // Recorded before the answer, so an attempt that reports `launchFailure` is listed too.
        launched.push_back(arguments);
        return launchFailure;
    }
    void quitApplication() override { ++quitRequests; }
    void forceExit() override { ++forcedExits; }

    std::filesystem::path executable;
    int pid = 4242;
    std::set<std::filesystem::path> readOnlyFolders;
    std::optional<std::string> launchFailure;
    std::vector<std::vector<std::string>> launched;
    int quitRequests = 0;
    int forcedExits = 0;
};

}  // namespace glimmet

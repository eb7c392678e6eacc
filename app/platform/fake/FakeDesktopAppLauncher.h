/*
 * Looks applications up by exact path in a table and never starts a process.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/platform/DesktopAppLauncher.h"

namespace glimmet {

// Scripted applications on disk; launches are recorded and answered by `onLaunch`.
class FakeDesktopAppLauncher final : public DesktopAppLauncher {
  public:
    std::optional<LaunchableApp> applicationAt(const std::string& path) override {
        const auto found = files.find(path);
        if (found == files.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    Launched launch(const LaunchableApp& app) override {
        // Recorded before onLaunch runs, so the callback already finds this launch in the list.
        // With no callback set, the answer is a default Launched.
        launches.push_back(app);
        return onLaunch ? onLaunch(app) : Launched{};
    }
    std::string homeDirectory() const override { return home; }

    std::string home = "/home/user";
    std::map<std::string, LaunchableApp> files;
    std::vector<LaunchableApp> launches;
    std::function<Launched(const LaunchableApp&)> onLaunch;
};

}  // namespace glimmet

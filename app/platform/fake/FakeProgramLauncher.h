#pragma once

#include <map>
#include <set>

#include "app/platform/ProgramLauncher.h"

namespace glimmet {

// Installed programs by name; records every launch.
class FakeProgramLauncher final : public ProgramLauncher {
  public:
    struct Launch {
        std::string path;
        std::vector<std::string> arguments;
        std::optional<std::string> workingDirectory;
        bool operator==(const Launch&) const = default;
    };

    std::optional<std::string> findProgram(const std::string& name) override {
        const auto found = installed.find(name);
        return found == installed.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::int32_t> launch(const std::string& path, const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& workingDirectory) override {
        launches.push_back({path, arguments, workingDirectory});
        if (failing.count(path) != 0) {
            return std::nullopt;
        }
        return nextPID++;
    }
    // Runs until the test says how it ended (`watched`).
    std::shared_ptr<LaunchedProgram> launchWatched(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::optional<std::string>& workingDirectory) override {
        const std::optional<std::int32_t> pid = launch(path, arguments, workingDirectory);
        if (!pid) {
            return nullptr;
        }
        auto launched = std::make_shared<LaunchedProgram>();
        launched->started(*pid);
        watched[*pid] = launched;
        return launched;
    }

    std::map<std::string, std::string> installed;  // name -> real path
    std::set<std::string> failing;
    std::vector<Launch> launches;
    // The programs started by launchWatched, by process id.
    std::map<std::int32_t, std::shared_ptr<LaunchedProgram>> watched;
    // The process id the next launch answers.
    std::int32_t nextPID = 5000;
};

}  // namespace glimmet

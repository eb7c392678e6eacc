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

    std::map<std::string, std::string> installed;  // name -> real path
    std::set<std::string> failing;
    std::vector<Launch> launches;
    // The process id the next launch answers.
    std::int32_t nextPID = 5000;
};

}  // namespace glimmet

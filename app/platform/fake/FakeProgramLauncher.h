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
    bool launch(const std::string& path, const std::vector<std::string>& arguments,
                const std::optional<std::string>& workingDirectory) override {
        launches.push_back({path, arguments, workingDirectory});
        return failing.count(path) == 0;
    }

    std::map<std::string, std::string> installed;  // name -> real path
    std::set<std::string> failing;
    std::vector<Launch> launches;
};

}  // namespace glimmet

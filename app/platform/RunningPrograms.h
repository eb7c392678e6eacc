#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glimmet {

// Processes of the user by the program file they run, with their command lines.
class RunningPrograms {
  public:
    struct Instance {
        std::int32_t pid = 0;
        std::vector<std::string> arguments;  // without the program name
        bool operator==(const Instance&) const = default;
    };

    virtual ~RunningPrograms() = default;
    // Instances whose executable is `executablePath` (a real path, links followed), oldest first.
    virtual std::vector<Instance> instancesOf(const std::string& executablePath) = 0;
};

}  // namespace glimmet

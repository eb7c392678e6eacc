#pragma once

#include <cstdint>
#include <optional>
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
    // The session a process belongs to; none when it is gone or unreadable. A program we launch
    // leads a session of its own, which the processes it starts (a wrapper's real program) keep.
    virtual std::optional<std::int32_t> sessionOf(std::int32_t pid) = 0;
};

}  // namespace glimmet

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// One child process to run to its end: an absolute path (no PATH search), its arguments, its
// whole environment, and optional bytes for its standard input.
struct ProcessRunRequest {
    std::string executablePath;
    std::vector<std::string> arguments;  // without the program name
    std::map<std::string, std::string> environment;
    // Absent: standard input is the null device. Present, even empty: a pipe fed with the bytes
    // and then closed.
    std::optional<std::string> standardInput;
    // Measured from just before the launch; the child's whole process group is ended after it.
    std::chrono::nanoseconds timeout{std::chrono::seconds(15)};
};

struct ProcessRunResult {
    // The exit status, or the number of the signal that ended the child; -1 after a time-out or
    // a failed launch.
    std::int32_t exitCode = -1;
    // At most the first 1 MiB of each stream, as UTF-8 with broken sequences replaced by U+FFFD.
    std::string standardOutput;
    std::string standardError;
    bool timedOut = false;
    // Why the launch failed; absent when it did not.
    std::optional<std::string> launchError;

    bool operator==(const ProcessRunResult&) const = default;
};

// Runs child processes away from the main thread and hands each result back on it.
class ProcessRunner {
  public:
    using Completion = std::function<void(ProcessRunResult)>;

    static constexpr std::size_t maxCapturedBytes = 1024 * 1024;

    virtual ~ProcessRunner() = default;

    // Calls `completion` once, on the main thread, never from inside this call.
    virtual void run(ProcessRunRequest request, Completion completion) = 0;
};

}  // namespace glimmet

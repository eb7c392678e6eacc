#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// The blocking core of every child process the program waits for: posix_spawn with all pipes
// close-on-exec and every other descriptor closed in the child, the child leading a session and
// process group of its own with default signal handling, and its pipes drained with poll on the
// calling (worker) thread.
class ChildProcess {
  public:
    struct Plan {
        std::string executablePath;  // absolute; no PATH search
        std::vector<std::string> arguments;
        // Absent: the program's own environment.
        std::optional<std::map<std::string, std::string>> environment;
        // Absent: the null device.
        std::optional<std::string> standardInput;
        std::optional<std::string> workingDirectory;
        std::chrono::nanoseconds timeout{std::chrono::seconds(15)};
        // After the child exits, how long its pipes may stay open (a background job holding
        // them); the status is delivered when they close or this passes.
        std::chrono::nanoseconds pipeWaitAfterExit{std::chrono::seconds(2)};
        // From the time-out's SIGTERM to SIGKILL of the process group.
        std::chrono::nanoseconds killGrace{std::chrono::milliseconds(200)};
        std::size_t maxCapturedBytes = 1024 * 1024;
        // What the child starts ends with its run: its process group is killed when the child
        // exits, runs out of time or is stopped, and when the program ends by its quit's deadline
        // (endGroupsAtProgramEnd).
        bool groupEndsWithRun = false;
    };

    struct Outcome {
        // errno of a failed launch; 0 when the child started.
        int launchErrno = 0;
        // Exit status, or the signal number that ended the child; -1 when unknown.
        int exitCode = -1;
        bool timedOut = false;
        // Ended through the stop descriptor.
        bool stopped = false;
        // Raw bytes, each stream capped.
        std::string standardOutput;
        std::string standardError;
    };

    // Runs the child to its end on the calling thread. `onTimeout` (optional) is called on this
    // thread when the time-out passes, with what was collected so far, before the group is
    // signalled. `stopFd` (or -1), once readable, ends the run at once: the group is killed.
    static Outcome run(const Plan& plan, const std::function<void(const Outcome&)>& onTimeout = {},
                       int stopFd = -1);

    // Kills the process groups of the runs under way whose group ends with them: for the quit's
    // deadline, just before it ends the process. Any thread; takes no lock.
    static void endGroupsAtProgramEnd() noexcept;

    // Starts a child that is not waited for here (a terminal window); it leads its own session,
    // sees the null device as its standard streams, and is reaped by a thread of its own.
    // Returns errno of a failed launch, 0 on success; `launchedPid` (optional) gets the child's id.
    static int launchDetached(const std::string& executablePath, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& workingDirectory = std::nullopt,
                              std::int32_t* launchedPid = nullptr);

    // As launchDetached, with standard error a pipe that a thread of its own drains for as long as
    // anyone holds it open (so a chatty terminal never blocks on it). `ended` is called on that
    // thread once the child has ended, with its exit status (or signal number) and the first
    // `errorCap` bytes of its standard error.
    static int launchWatched(const std::string& executablePath, const std::vector<std::string>& arguments,
                             const std::optional<std::string>& workingDirectory, std::size_t errorCap,
                             std::function<void(int exitCode, std::string errorOutput)> ended,
                             std::int32_t* launchedPid = nullptr);

    // The strerror text of a launch error.
    static std::string describeError(int error);

    // Makes a write to a pipe whose reader left fail with EPIPE instead of ending the program.
    static void ignoreBrokenPipeSignal();
};

}  // namespace glimmet

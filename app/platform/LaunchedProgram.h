#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace glimmet {

// A program started and not waited for (a terminal window), as far as anyone knows yet: whether it
// has ended, with its exit status and the start of what it wrote to standard error. Read from any
// thread without waiting; whoever reaps the program says once that it ended.
class LaunchedProgram {
  public:
    struct Exit {
        // The exit status, or the number of the signal that ended it.
        std::int32_t code = 0;
        // At most `maxErrorOutput` bytes, as written (not checked as UTF-8).
        std::string errorOutput;
        bool operator==(const Exit&) const = default;
    };
    static constexpr std::size_t maxErrorOutput = 4096;

    // The launcher makes the answer before the start, so that whoever reaps the program can
    // report to it, and names the process before it hands the answer out.
    void started(std::int32_t pid) {
        const std::lock_guard lock(mutex_);
        pid_ = pid;
    }
    std::int32_t pid() const {
        const std::lock_guard lock(mutex_);
        return pid_;
    }
    // None while it runs.
    std::optional<Exit> exit() const {
        const std::lock_guard lock(mutex_);
        return exit_;
    }
    void ended(Exit exit) {
        const std::lock_guard lock(mutex_);
        exit_ = std::move(exit);
    }

  private:
    mutable std::mutex mutex_;
    std::int32_t pid_ = 0;
    std::optional<Exit> exit_;
};

}  // namespace glimmet

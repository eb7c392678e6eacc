#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/Scheduler.h"

namespace glimmet::FocusReturn {

// A running program as the window system reports it.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    bool isTerminated = false;

    bool operator==(const RunningApplication&) const = default;
};

// What the focus return needs of the desktop.
struct Workspace {
    std::int32_t ownProcessIdentifier = 0;
    // The program whose window is active, if any.
    std::function<std::optional<std::int32_t>()> frontmostProcessIdentifier;
    std::function<std::vector<RunningApplication>()> runningApplications;
    std::function<void(std::int32_t processIdentifier)> activate;
};

inline constexpr int frontmostChecks = 10;
inline constexpr std::chrono::milliseconds checkInterval{10};
inline constexpr std::chrono::milliseconds settleDelay{20};

// The program to give the focus back to: the one with that process when it still runs and is not
// this one; else the first other running program with exactly that (non-empty) bundle identifier.
std::optional<RunningApplication> runningTargetApplication(std::optional<std::int32_t> pid,
                                                           std::int32_t ownPID,
                                                           std::optional<std::string_view> bundleID,
                                                           const std::vector<RunningApplication>& running);

// Brings the program that owned a selection back to the front before text is written over it, but
// only when this program (or nothing) is in front. After activating it waits until it is in front
// (at most 10 checks 10 ms apart), then 20 ms more, and calls `done`; without anything to activate
// it calls `done` at once. Runs on the main thread and always ends.
void refocusTargetApplication(std::shared_ptr<Scheduler> scheduler, Workspace workspace,
                              std::optional<std::int32_t> pid, std::optional<std::string> bundleID,
                              std::function<void()> done);

}  // namespace glimmet::FocusReturn

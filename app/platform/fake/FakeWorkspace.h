#pragma once

#include <map>
#include <set>

#include "app/platform/WorkspacePort.h"

namespace glimmet {

// Scripted running applications and window list.
class FakeWorkspace final : public WorkspacePort {
  public:
    std::int32_t self = 100;
    std::optional<std::int32_t> frontmostPID;
    std::map<std::int32_t, RunningApplication> applications;
    std::set<std::int32_t> deadPIDs;
    // Absent: the list cannot be read.
    std::optional<std::vector<WindowDescription>> windows = std::vector<WindowDescription>{};
    int windowListCalls = 0;
    int processProbes = 0;
    std::vector<std::int32_t> activations;
    std::function<void(std::optional<RunningApplication>)> activationHandler;

    // Another application comes to the front, as the window manager would report it.
    void bringToFront(std::optional<std::int32_t> pid) {
        frontmostPID = pid;
        if (activationHandler) {
            activationHandler(frontmostApplication());
        }
    }
    bool activationWorks = true;

    void addApplication(std::int32_t pid, std::optional<std::string> bundleID,
                        std::optional<std::string> name = std::nullopt) {
        applications[pid] = RunningApplication{pid, std::move(bundleID), std::move(name)};
    }

    std::int32_t selfPID() const override { return self; }
    std::optional<RunningApplication> frontmostApplication() override {
        return frontmostPID ? runningApplication(*frontmostPID) : std::nullopt;
    }
    std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
        const auto found = applications.find(pid);
        if (found == applications.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool processExists(std::int32_t pid) override {
        ++processProbes;
        return !deadPIDs.contains(pid);
    }
    bool activate(std::int32_t pid, std::chrono::milliseconds) override {
        activations.push_back(pid);
        if (activationWorks && applications.contains(pid)) {
            frontmostPID = pid;
            return true;
        }
        return false;
    }
    void observeActivation(std::function<void(std::optional<RunningApplication>)> handler) override {
        activationHandler = std::move(handler);
    }
    std::optional<std::vector<WindowDescription>> windowList() override {
        ++windowListCalls;
        return windows;
    }
};

}  // namespace glimmet

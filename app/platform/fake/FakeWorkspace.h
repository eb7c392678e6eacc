/*
 * Answers questions about running applications and windows from plain public state that a test
 * fills in and reads back. The front application is held only as a PID and looked up in
 * `applications` at each question, so a PID without an entry reads as no front application.
 * Activations log the request and, when they succeed, move `frontmostPID` and `frontWindow`, from
 * which frontmostWindow() answers. They do so silently: the handler given to observeActivation()
 * is called by bringToFront() alone.
 */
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
    // processExists() looks only here, so a PID that was never added to `applications` still
    // counts as alive, and a PID in both is listed yet dead.
    std::set<std::int32_t> deadPIDs;
    // Absent: the list cannot be read.
    std::optional<std::vector<WindowDescription>> windows = std::vector<WindowDescription>{};
    int windowListCalls = 0;
    int processProbes = 0;
    std::vector<std::int32_t> activations;
    std::vector<std::int64_t> windowActivations;
    // The time each activation (of an application or a window) was allowed to wait.
    std::vector<std::chrono::milliseconds> activationTimeouts;
    // The focused window when it is not simply the front application's first listed window.
    std::optional<std::int64_t> frontWindow;
    std::function<void(std::optional<RunningApplication>)> activationHandler;

    // Another application comes to the front, as the window manager would report it.
    void bringToFront(std::optional<std::int32_t> pid) {
        // The new front is in place before the handler runs, so a handler that asks back sees it.
        // A PID that is absent or not in `applications` reaches the handler as an empty optional.
        frontmostPID = pid;
        frontWindow.reset();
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
    bool activate(std::int32_t pid, std::chrono::milliseconds timeout) override {
        // Logged before the outcome is known, so a test sees refused requests too.
        activations.push_back(pid);
        activationTimeouts.push_back(timeout);
        if (activationWorks && applications.contains(pid)) {
            frontmostPID = pid;
            frontWindow.reset();
            return true;
        }
        return false;
    }
    bool activateWindow(std::int64_t number, std::chrono::milliseconds timeout) override {
        windowActivations.push_back(number);
        activationTimeouts.push_back(timeout);
        // An unreadable window list fails the activation just as `activationWorks` being false
        // does.
        if (!activationWorks || !windows) {
            return false;
        }
        for (const WindowDescription& window : *windows) {
            // The window must be listed and its owner must be in `applications`; otherwise the
            // front stays as it was.
            if (window.number == number && applications.contains(window.ownerPID)) {
                frontmostPID = window.ownerPID;
                frontWindow = number;
                return true;
            }
        }
        return false;
    }
    std::optional<std::int64_t> frontmostWindow() override {
        if (!frontmostPID || !windows) {
            return std::nullopt;
        }
        // A window activated by number stays focused while its application is in front.
        std::optional<std::int64_t> first;
        for (const WindowDescription& window : *windows) {
            if (window.ownerPID != *frontmostPID) {
                continue;
            }
            // An empty `frontWindow` equals no number. With windows 7 and 9 of the front
            // application, a `frontWindow` of 9 gives 9; when it is empty, or names a window no
            // longer listed, the answer is 7.
            if (window.number == frontWindow) {
                return window.number;
            }
            first = first ? first : std::optional<std::int64_t>(window.number);
        }
        return first;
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

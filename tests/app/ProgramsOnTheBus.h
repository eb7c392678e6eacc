/*
 * Answers capture queries from tables a test fills in, with no bus or process access. A test puts
 * entries in the process map and the terminal set first; selection reads, reachability and process
 * facts then look up the same map by pid. Selection reads and fact lookups also leave a trace, so
 * a test can check what was asked and how often. The remaining queries give fixed empty answers.
 */
#pragma once

// A capture environment that describes programs as the bus and /proc would: for each process its
// focused element, its names and toolkits, and which identities have a terminal's desktop entry.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/capture/CaptureEnvironment.h"

namespace glimmet {

class ProgramsOnTheBus final : public CaptureEnvironment {
  public:
    // What one process shows.
    struct Program {
        // "text", "terminal" or "other"; none for a program off the bus.
        std::optional<std::string> focusRole;
        // Independent of the focus role: a program off the bus can still have facts, and one on it
        // can lack them.
        std::optional<ProcessFacts> facts;
        bool keyboardFocused = true;
    };

    AtSpiReadResult readSelection(const AtSpiReadRequest& request) override {
        // Recorded before the lookup, so reads that find nothing are kept too, in call order.
        requests.push_back(request);
        AtSpiReadResult result;
        // A request without a pid takes the same path as an unknown pid and gets a
        // default-constructed result.
        const auto found = request.targetPID ? programs.find(*request.targetPID) : programs.end();
        if (found == programs.end() || !found->second.focusRole) {
            return result;
        }
        const std::string& role = *found->second.focusRole;
        result.pid = request.targetPID;
        result.bundleID = request.targetBundleID;
        result.isFocusDescribed = true;
        // With the role "other" both flags are false, while the focus still counts as described.
        result.isFocusText = role == "text";
        result.isFocusTerminal = role == "terminal";
        result.isTargetKeyboardFocused = found->second.keyboardFocused;
        result.text = "the words the focus holds";
        return result;
    }
    std::optional<std::string> browserDomain(const std::optional<std::string>&, std::int32_t,
                                             AppCompatMatrix::BrowserFamily) override {
        return std::nullopt;
    }
    bool canReachApplication(std::int32_t pid) override {
        const auto found = programs.find(pid);
        return found != programs.end() && found->second.focusRole;
    }
    std::optional<bool> isCutMenuItemEnabled(std::int32_t) override { return std::nullopt; }
    std::optional<std::int32_t> primaryOwnerPID() override { return std::nullopt; }
    bool hasTerminalEntry(const std::optional<std::string>& bundleID) override {
        return bundleID && terminalEntries.contains(*bundleID);
    }
    std::optional<std::string> pointerWindowIdentity(std::optional<ScreenPoint>) override {
        return std::nullopt;
    }
    std::optional<ProcessFacts> processFacts(std::int32_t pid) override {
        // Counts lookups of unknown pids as well.
        ++factReads;
        const auto found = programs.find(pid);
        return found == programs.end() ? std::nullopt : found->second.facts;
    }
    void prepareApplication(std::int32_t) override {}
    OwnWindows ownWindows() override { return {}; }
    ScreenPoint mouseLocation() override { return {}; }

    std::map<std::int32_t, Program> programs;
    std::set<std::string> terminalEntries;
    std::vector<AtSpiReadRequest> requests;
    int factReads = 0;
};

}  // namespace glimmet

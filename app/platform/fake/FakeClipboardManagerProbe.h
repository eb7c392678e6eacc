/*
 * Answers what is on the bus, which programs run and whether the selection manager is owned from
 * three independent settings; only bus name queries are counted.
 */
#pragma once

#include <algorithm>

#include "app/platform/ClipboardManagerProbe.h"

namespace glimmet {

class FakeClipboardManagerProbe final : public ClipboardManagerProbe {
  public:
    std::optional<std::vector<std::string>> busNames() override {
        ++reads;
        return names;
    }
    std::vector<std::string> runningOf(const std::vector<std::string>& programs) override {
        // The result follows the order of programs, not of processes, and a program asked for
        // twice is listed twice.
        std::vector<std::string> found;
        for (const auto& program : programs) {
            if (std::ranges::find(processes, program) != processes.end()) {
                found.push_back(program);
            }
        }
        return found;
    }
    bool selectionManagerOwned() override { return selectionOwned; }

    // None: the bus did not answer.
    std::optional<std::vector<std::string>> names = std::vector<std::string>{};
    std::vector<std::string> processes;
    bool selectionOwned = false;
    int reads = 0;
};

}  // namespace glimmet

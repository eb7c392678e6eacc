#pragma once

#include <deque>
#include <vector>

#include "app/platform/ProcessRunner.h"

namespace glimmet {

// Records each run and keeps its completion until the test answers it.
class FakeProcessRunner final : public ProcessRunner {
  public:
    void run(ProcessRunRequest request, Completion completion) override {
        requests.push_back(request);
        pending.push_back(std::move(completion));
    }

    // Answers the oldest run still waiting; false when none is.
    bool complete(ProcessRunResult result) {
        if (pending.empty()) {
            return false;
        }
        Completion completion = std::move(pending.front());
        pending.pop_front();
        completion(std::move(result));
        return true;
    }

    std::vector<ProcessRunRequest> requests;
    std::deque<Completion> pending;
};

}  // namespace glimmet

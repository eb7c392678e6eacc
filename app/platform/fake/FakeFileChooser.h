#pragma once

#include <utility>

#include "app/platform/FileChooser.h"

namespace glimmet {

// Records every request and holds its answer until the test gives one with `answer`.
class FakeFileChooser final : public FileChooser {
  public:
    void choose(const Request& request, std::function<void(Answer)> done) override {
        requests.push_back(request);
        pending.push_back(std::move(done));
    }

    // Answers the oldest request still open.
    void answer(Answer given) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        if (done) {
            done(std::move(given));
        }
    }

    std::vector<Request> requests;
    std::vector<std::function<void(Answer)>> pending;
};

}  // namespace glimmet

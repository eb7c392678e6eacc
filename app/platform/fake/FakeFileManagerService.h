#pragma once

#include "app/platform/FileManagerService.h"

namespace glimmet {

// Answers at once with `answer`, or holds the answers for the test to give.
class FakeFileManagerService final : public FileManagerService {
  public:
    void showItems(const std::vector<std::string>& fileURIs, std::function<void(Answer)> done) override {
        shown.push_back(fileURIs);
        if (holdAnswers) {
            held.push_back(std::move(done));
        } else if (done) {
            done(answer);
        }
    }

    Answer answer = Answer::shown;
    bool holdAnswers = false;
    std::vector<std::function<void(Answer)>> held;
    std::vector<std::vector<std::string>> shown;
};

}  // namespace glimmet

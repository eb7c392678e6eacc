#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/URLOpener.h"

namespace glimmet {

// Records every URL it was asked to open; the refused ones count as not opened. Answers at once,
// or, with `holdAnswers`, when the test calls answerHeld().
class FakeURLOpener final : public URLOpener {
  public:
    void open(const std::string& url, Answer opened) override {
        requested.push_back(url);
        reply(std::move(opened), refused.count(url) == 0 && !refuseAll);
    }

    void canOpen(const std::string& url, Answer handled) override {
        ++canOpenQueries;
        const std::size_t colon = url.find(':');
        reply(std::move(handled),
              colon != std::string::npos && handledSchemes.count(url.substr(0, colon)) > 0);
    }

    // Gives the held answers, oldest first; returns how many there were.
    std::size_t answerHeld() {
        std::vector<std::pair<Answer, bool>> due = std::move(held);
        held.clear();
        for (auto& [answer, value] : due) {
            answer(value);
        }
        return due.size();
    }

    std::vector<std::string> requested;
    std::set<std::string> handledSchemes{"http", "https", "file"};
    std::set<std::string> refused;
    bool refuseAll = false;
    bool holdAnswers = false;
    int canOpenQueries = 0;
    std::vector<std::pair<Answer, bool>> held;

  private:
    void reply(Answer answer, bool value) {
        if (holdAnswers) {
            held.emplace_back(std::move(answer), value);
        } else if (answer) {
            answer(value);
        }
    }
};

}  // namespace glimmet

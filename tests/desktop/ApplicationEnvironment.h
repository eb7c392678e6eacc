// The application object of a desktop test program: made before its first test, ended after the
// last, with steps of the program's own around it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace glimmet::rig {

template <typename Application>
class ApplicationEnvironment final : public ::testing::Environment {
  public:
    struct Steps {
        std::function<void()> beforeStart;
        std::function<void()> afterStart;
        std::function<void()> beforeEnd;
    };

    explicit ApplicationEnvironment(std::string name, Steps steps = {})
        : name_(std::move(name)), steps_(std::move(steps)) {}

    void SetUp() override {
        if (steps_.beforeStart) {
            steps_.beforeStart();
        }
        application_ = std::make_unique<Application>(argc_, argv_);
        if (steps_.afterStart) {
            steps_.afterStart();
        }
    }

    void TearDown() override {
        if (steps_.beforeEnd) {
            steps_.beforeEnd();
        }
        application_.reset();
    }

  private:
    std::string name_;
    Steps steps_;
    // Qt keeps referring to both for the application's life.
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
    std::unique_ptr<Application> application_;
};

}  // namespace glimmet::rig

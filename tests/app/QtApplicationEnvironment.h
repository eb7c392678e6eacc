#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace glimmet::testing_support {

// Widgets need one QApplication per test program (on the offscreen platform in tests).
class QtApplicationEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        if (QApplication::instance() == nullptr) {
            application_ = std::make_unique<QApplication>(argc_, argv_);
        }
    }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[8] = "glimmet";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

inline ::testing::Environment* const qtApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace glimmet::testing_support

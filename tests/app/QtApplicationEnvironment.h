#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "CommonFonts.h"

namespace glimmet::testing_support {

// Widgets need one QApplication per test program (on the offscreen platform in tests), in fonts of
// the test's choice whatever the machine has.
class QtApplicationEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        if (QApplication::instance() == nullptr) {
            chooseFontsBeforeTheApplication();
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

#include <gtest/gtest.h>

#include "app/models/TerminalDrawerModel.h"

namespace glimmet {
namespace {

TEST(TerminalDrawerModelTest, StatusTexts) {
    struct Case {
        TerminalApp app;
        bool installed;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {TerminalApp::warp, false, "未检测到 Warp，请确认已安装", "Warp not detected"},
        {TerminalApp::terminal, true, "已检测到 Terminal", "Terminal installed"},
        {TerminalApp::kitty, true, "已检测到 Kitty", "Kitty installed"},
        {TerminalApp::iTerm2, false, "未检测到 iTerm2，请确认已安装", "iTerm2 not detected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalDrawerModel::statusText(c.app, c.installed, true), c.chinese);
        EXPECT_EQ(TerminalDrawerModel::statusText(c.app, c.installed, false), c.english);
    }
}

TEST(TerminalDrawerModelTest, EveryTerminalHasANoteOnHowItIsDriven) {
    for (const TerminalApp app : allCases<TerminalApp>()) {
        EXPECT_FALSE(TerminalDrawerModel::deliveryNote(app, false).empty());
        EXPECT_EQ(TerminalDrawerModel::deliveryNote(app, false).find("AppleScript"), std::string::npos);
    }
    EXPECT_NE(TerminalDrawerModel::deliveryNote(TerminalApp::kitty, false).find("remote control"),
              std::string::npos);
    EXPECT_NE(TerminalDrawerModel::deliveryNote(TerminalApp::iTerm2, true).find("Linux"), std::string::npos);
}

}  // namespace
}  // namespace glimmet

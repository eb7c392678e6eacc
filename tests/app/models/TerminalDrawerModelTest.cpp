/*
 * Checks two texts about the chosen terminal: the status line, which depends on the app and the
 * program found for it, and the note on how commands reach it. The functions are static and get
 * all they need as arguments, so no drawer is created.
 */
#include <gtest/gtest.h>

#include "app/models/TerminalDrawerModel.h"

namespace glimmet {
namespace {

// The line names the program that runs the commands; a stored iTerm2 runs in the desktop's terminal.
TEST(TerminalDrawerModelTest, StatusTextsNameWhatRuns) {
    struct Case {
        TerminalApp app;
        std::optional<std::string> program;
        const char* chinese;
        const char* english;
    };
    // Without a program the line says that nothing was found, with advice on installing where the
    // desktop's terminal is meant. The two desktop choices share one wording, while kitty is named
    // directly.
    const Case cases[] = {
        {TerminalApp::warp, std::nullopt, "未检测到 Warp，请确认已安装", "Warp not detected"},
        {TerminalApp::terminal, "XTerm", "命令在系统终端 XTerm 中运行",
         "Commands run in XTerm, the desktop's terminal"},
        {TerminalApp::formerDefault, "Konsole", "命令在系统终端 Konsole 中运行",
         "Commands run in Konsole, the desktop's terminal"},
        {TerminalApp::formerDefault, std::nullopt, "未检测到系统终端，请安装一个终端（如 xterm）",
         "No desktop terminal found; install one (xterm, for example)"},
        {TerminalApp::kitty, "kitty", "命令在 kitty 中运行", "Commands run in kitty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalDrawerModel::statusText(c.app, c.program, true), c.chinese);
        EXPECT_EQ(TerminalDrawerModel::statusText(c.app, c.program, false), c.english);
    }
}

TEST(TerminalDrawerModelTest, EveryTerminalHasANoteOnHowItIsDriven) {
    // Walking the enum's cases means that a newly added terminal is tested here without an edit.
    for (const TerminalApp app : allCases<TerminalApp>()) {
        EXPECT_FALSE(TerminalDrawerModel::deliveryNote(app, false).empty());
        EXPECT_EQ(TerminalDrawerModel::deliveryNote(app, false).find("AppleScript"), std::string::npos);
    }
    EXPECT_NE(TerminalDrawerModel::deliveryNote(TerminalApp::kitty, false).find("remote control"),
              std::string::npos);
    // Both choices run in the desktop's terminal, so their notes must not drift apart.
    EXPECT_EQ(TerminalDrawerModel::deliveryNote(TerminalApp::formerDefault, false),
              TerminalDrawerModel::deliveryNote(TerminalApp::terminal, false));
}

}  // namespace
}  // namespace glimmet

#include "app/pages/TerminalDrawer.h"
#include "app/ui/GlimmetModePill.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class TerminalDrawerTest : public testing_support::DrawerPageFixture {};

TEST_F(TerminalDrawerTest, StatusFollowsTheChosenTerminalAndEachControlWritesOneField) {
    surface.configValue.terminal.app = TerminalApp::warp;
    surface.installedTerminals = {TerminalApp::kitty};
    openDrawer(ActionKind::terminal);
    EXPECT_EQ(find<QLabel>("terminalStatus")->text(), "Warp not detected");
    auto* picker = find<DrawerMenuPicker>("terminalPicker");
    // Linux has no iTerm2 to offer.
    EXPECT_EQ(pickerTitles(*picker), (QStringList{"Terminal", "Ghostty", "Warp", "Kitty"}));
    EXPECT_EQ(find<QLabel>("terminalNote")->text().contains("AppleScript"), false);

    picker->choose(3);
    settle();
    EXPECT_EQ(surface.configValue.terminal.app, TerminalApp::kitty);
    // The check is asked again for the new terminal when the drawer is built.
    EXPECT_EQ(find<QLabel>("terminalStatus")->text(), "Commands run in Kitty");
    EXPECT_TRUE(find<QLabel>("terminalNote")->text().contains("remote control"));

    const TerminalConfig before = surface.configValue.terminal;
    find<GlimmetSwitch>("confirmDangerous")->click();
    settle();
    TerminalConfig expected = before;
    expected.confirmDangerousCommands = !before.confirmDangerousCommands;
    EXPECT_EQ(surface.configValue.terminal, expected);
    auto* pill = find<GlimmetModePillBase>("runModePill");
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->segmentRect(1).center().toPoint());
    settle();
    EXPECT_EQ(surface.configValue.terminal.runMode, TerminalRunMode::currentWindow);
}

// Every settings file written before stores iTerm2: the drawer shows the desktop's terminal it runs
// in, names that terminal, and leaves the stored value until another choice is made.
TEST_F(TerminalDrawerTest, AStoredITerm2ShowsTheDesktopsTerminalThatRuns) {
    surface.configValue.terminal.app = TerminalApp::formerDefault;
    surface.installedTerminals = {TerminalApp::terminal};
    openDrawer(ActionKind::terminal);
    EXPECT_EQ(find<QLabel>("terminalStatus")->text(), "Commands run in XTerm, the desktop's terminal");
    EXPECT_EQ(find<DrawerMenuPicker>("terminalPicker")->selectedTag(), "terminal");
    EXPECT_EQ(surface.configValue.terminal.app, TerminalApp::formerDefault) << "stored as it was";
}

TEST_F(TerminalDrawerTest, ChineseTexts) {
    surface.configValue.language = "zh-Hans";
    surface.configValue.terminal.app = TerminalApp::warp;
    openDrawer(ActionKind::terminal);
    EXPECT_EQ(find<QLabel>("terminalStatus")->text(), "未检测到 Warp，请确认已安装");
    EXPECT_TRUE(labelTexts(*find<QWidget>("drawer.terminal")).contains("按住 Alt 点击可仅粘贴命令而不执行"));
}

}  // namespace
}  // namespace glimmet

/*
 * Checks how the Ask AI drawer presents the active target and writes choices back to the
 * configuration. The fixture stores a desktop target and a web target with the desktop one active;
 * each test opens the drawer, finds widgets by object name, acts on them and reads the surface.
 * After a change, settle() lets the drawer catch up before its widgets are looked up again.
 */
#include "app/pages/AskAIDrawer.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class AskAIDrawerTest : public testing_support::DrawerPageFixture {
  protected:
    AskAIDrawerTest() {
        AskAITargetConfig desktop;
        desktop.id = "desk";
        desktop.name = "Claude";
        desktop.launchMode = AskAILaunchMode::desktopApp;
        desktop.bundleIdentifier = "com.anthropic.claudefordesktop";
        AskAITargetConfig web;
        web.id = "web";
        web.name = "Example";
        web.launchMode = AskAILaunchMode::webURL;
        // The order matters: the tests use position 0 for the desktop target and 1 for the web
        // one, both in the stored list and in the picker.
        surface.configValue.ai.askAI.targets = {desktop, web};
        surface.configValue.ai.askAI.activeTargetID = "desk";
    }
};

TEST_F(AskAIDrawerTest, DesktopTargetsShowTheirInstalledStateAndOptions) {
    openDrawer(ActionKind::askAI);
    EXPECT_EQ(find<GlimmetBadge>("askAIInstalledBadge")->text(), "Not Installed");
    EXPECT_EQ(find<QLabel>("askAIDescription")->text(),
              "Claude not detected — verify installation or set app path in AI Assistant");
    EXPECT_EQ(pickerTitles(*find<DrawerMenuPicker>("askAIPicker")),
              (QStringList{"Claude · Desktop App", "Example · Web"}));
    find<GlimmetSwitch>("askAINewChat")->click();
    settle();
    EXPECT_TRUE(surface.configValue.ai.askAI.targets[0].sendNewChatShortcut);
    EXPECT_TRUE(labelTexts(*find<QWidget>("drawer.askAI")).contains("Start New Chat Before Paste (Ctrl+N)"));

    surface.installedDesktopApps = {"com.anthropic.claudefordesktop"};
    // The drawer is already open, so its badge must follow the published change without being
    // reopened.
    surface.publish();
    settle();
    EXPECT_EQ(find<GlimmetBadge>("askAIInstalledBadge")->text(), "Installed");
}

TEST_F(AskAIDrawerTest, AWebTargetHasNoDesktopRowsAndTheLinkOpensTheAIPage) {
    openDrawer(ActionKind::askAI);
    find<DrawerMenuPicker>("askAIPicker")->choose(1);
    settle();
    EXPECT_EQ(surface.configValue.ai.askAI.activeTargetID, "web");
    // Null is the expected answer for these two desktop-only widgets, while the later lookups are
    // dereferenced and must succeed.
    EXPECT_EQ(find<GlimmetSwitch>("askAIAutoSubmit"), nullptr);
    EXPECT_EQ(find<GlimmetBadge>("askAIInstalledBadge"), nullptr);
    EXPECT_EQ(find<GlimmetBadge>("askAIKindBadge")->text(), "Web");
    EXPECT_EQ(find<QLabel>("askAIDescription")->text(),
              "Opens Example in your browser with the selected text");
    find<GlimmetButton>("openAISettings")->click();
    EXPECT_EQ(surface.page, MainPage::ai);
}

}  // namespace
}  // namespace glimmet

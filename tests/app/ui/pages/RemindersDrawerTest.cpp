/*
 * Checks the reminders drawer in two settings: without a reminders service, where it only says so,
 * and with a scripted one, where access is asked for and granted. State is set on the surface
 * before the drawer opens, and settle() follows the clicks and answers so that the drawer has
 * caught up before its widgets are looked up again.
 */
#include "app/ui/pages/RemindersDrawer.h"
#include "tests/app/ui/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class RemindersDrawerTest : public testing_support::DrawerPageFixture {};

TEST_F(RemindersDrawerTest, OnLinuxTheDrawerSaysRemindersAreUnavailableAndKeepsTheSavedList) {
    surface.configValue.reminders.defaultListName = "Inbox";
    surface.reminders = true;  // a stale flag never counts as granted here
    openDrawer(ActionKind::reminders);
    EXPECT_NE(find<QWidget>("remindersUnavailable"), nullptr);
    EXPECT_EQ(find<QWidget>("remindersBanner"), nullptr);
    EXPECT_EQ(find<GlimmetButton>("authorizeReminders"), nullptr);
    EXPECT_EQ(find<QLabel>("remindersStatus"), nullptr);
    auto* picker = find<DrawerMenuPicker>("reminderListPicker");
    // A saved list that is not on offer still gets an entry of its own and stays selected, so
    // opening the drawer cannot lose the choice.
    EXPECT_EQ(pickerTitles(*picker), (QStringList{"System Default List", "Inbox (Unavailable)"}));
    EXPECT_EQ(picker->currentIndex(), 1);
    find<QAbstractButton>("refreshReminderLists")->click();
    settle();
    EXPECT_EQ(surface.notice, "Reminder lists refreshed");
    EXPECT_EQ(surface.configValue.reminders.defaultListName, "Inbox");
}

TEST_F(RemindersDrawerTest, AScriptedServiceGoesFromTheBannerToTheGrantedLists) {
    surface.remindersService = true;
    surface.reminderLists = {"Inbox", "Work", "Home"};
    // The blanks are deliberate: the name is matched trimmed, which selects index 2, after the
    // default entry and Inbox.
    surface.configValue.reminders.defaultListName = " Work ";
    openDrawer(ActionKind::reminders);
    auto* authorize = find<GlimmetButton>("authorizeReminders");
    ASSERT_NE(authorize, nullptr);
    authorize->click();
    settle();
    // The request is still unanswered, so the button must not send another.
    EXPECT_FALSE(find<GlimmetButton>("authorizeReminders")->isEnabled());
    surface.answerRemindersRequest(true);
    settle();
    EXPECT_EQ(find<QWidget>("remindersBanner"), nullptr);
    EXPECT_EQ(find<QLabel>("remindersStatus")->text(), "Reminders authorized · 3 list(s) available");
    auto* picker = find<DrawerMenuPicker>("reminderListPicker");
    EXPECT_EQ(pickerTitles(*picker), (QStringList{"System Default List", "Inbox", "Work", "Home"}));
    EXPECT_EQ(picker->currentIndex(), 2);
    EXPECT_EQ(surface.notice, "Reminders access granted");
    picker->choose(0);
    // The first entry is stored as an empty name, not as its title.
    EXPECT_EQ(surface.configValue.reminders.defaultListName, "");
}

}  // namespace
}  // namespace glimmet

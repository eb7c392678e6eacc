/*
 * Checks a reminders drawer in the states it can be in: no task list service, a service still
 * being asked, access not yet granted, and access granted with lists. Each test scripts the fake
 * surface before opening the drawer, because opening already queries it, then acts, settles and
 * looks the widgets up again.
 */
#include "app/pages/RemindersDrawer.h"
#include "tests/app/pages/DrawerPageFixture.h"

namespace glimmet {
namespace {

class RemindersDrawerTest : public testing_support::DrawerPageFixture {};

TEST_F(RemindersDrawerTest, WithoutATaskListServiceTheDrawerSaysWhatToInstallAndKeepsTheSavedList) {
    surface.configValue.reminders.defaultListName = "Inbox";
    surface.reminders = true;  // a stale flag never counts as granted here
    openDrawer(ActionKind::reminders);
    auto* unavailable = find<QWidget>("remindersUnavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(labelTexts(*unavailable).join(' ').contains("Install the package evolution-data-server"))
        << labelTexts(*unavailable).join(' ').toStdString();
    EXPECT_EQ(find<QWidget>("remindersBanner"), nullptr);
    EXPECT_EQ(find<GlimmetButton>("authorizeReminders"), nullptr);
    EXPECT_EQ(find<QLabel>("remindersStatus"), nullptr);
    // Without a service the saved name cannot be matched to a list, so it stays as a marked entry
    // and remains selected at index 1, after the system default. Dropping it would lose the
    // person's choice.
    auto* picker = find<DrawerMenuPicker>("reminderListPicker");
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
    // The blanks around the stored name are ignored when it is matched: Work is selected at index
    // 2.
    surface.configValue.reminders.defaultListName = " Work ";
    openDrawer(ActionKind::reminders);
    auto* authorize = find<GlimmetButton>("authorizeReminders");
    ASSERT_NE(authorize, nullptr);
    authorize->click();
    settle();
    // The button is looked up again because settling may have replaced it. It stays disabled until
    // the request is answered, which prevents a second one.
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
    EXPECT_EQ(surface.configValue.reminders.defaultListName, "");
}

TEST_F(RemindersDrawerTest, OpeningAsksTheServiceAgainAndShowsWhatItFound) {
    surface.remindersService = true;
    surface.reminders = false;
    // Holding the lists back freezes the drawer in its asking state, so that state can be examined
    // before any answer arrives.
    surface.holdReminderLists = true;
    openDrawer(ActionKind::reminders);
    // While the desktop is asked: a quiet line, no access banner to press.
    EXPECT_NE(find<QLabel>("remindersChecking"), nullptr);
    EXPECT_EQ(find<QWidget>("remindersBanner"), nullptr);
    EXPECT_EQ(find<QWidget>("remindersUnavailable"), nullptr);
    // The service turned out missing: the install advice replaces the line.
    surface.remindersServiceAfterAsk = false;
    surface.releaseReminderLists();
    settle();
    EXPECT_EQ(find<QLabel>("remindersChecking"), nullptr);
    EXPECT_NE(find<QWidget>("remindersUnavailable"), nullptr);
    // It was installed since: refresh finds it answering, with its lists.
    surface.remindersServiceAfterAsk = true;
    surface.reminders = true;
    surface.reminderLists = {"Personal"};
    find<QAbstractButton>("refreshReminderLists")->click();
    settle();
    // Lists are still held back, so the refresh needs its own release before its result can show.
    surface.releaseReminderLists();
    settle();
    EXPECT_EQ(find<QWidget>("remindersUnavailable"), nullptr);
    EXPECT_EQ(find<QLabel>("remindersStatus")->text(), "Reminders authorized · 1 list(s) available");
    EXPECT_EQ(surface.notice, "Reminder lists refreshed");
}

}  // namespace
}  // namespace glimmet

/*
 * Checks the functions behind the reminders drawer, which turn a few flags into an access state,
 * list names and a stored name into picker entries, and a language flag into English or Chinese
 * texts. Each call gets all it needs as arguments, so the tests share no fixture and no order.
 */
#include <gtest/gtest.h>

#include "app/models/RemindersDrawerModel.h"

namespace glimmet {
namespace {

namespace RD = RemindersDrawerModel;
using Entries = std::vector<RD::PickerEntry>;

// The first flag outranks the second: without a service, permission does not matter. The calls
// leave out the later arguments, so they also fix the defaults, which must give neither checking
// nor noLists.
TEST(RemindersDrawerModelTest, LinuxNeverCountsAsGranted) {
    EXPECT_EQ(RD::access(false, false), RD::Access::unavailable);
    EXPECT_EQ(RD::access(false, true), RD::Access::unavailable);
    EXPECT_EQ(RD::access(true, false), RD::Access::notAuthorized);
    EXPECT_EQ(RD::access(true, true), RD::Access::granted);
}

TEST(RemindersDrawerModelTest, PickerEntriesAndSelection) {
    struct Case {
        std::vector<std::string> lists;
        const char* stored;
        Entries expected;
        const char* selected;
    };
    // The entry with the empty value stands for the default list and comes first. A stored name is
    // trimmed before it is compared, so " Work " selects "Work" and adds no extra entry.
    const Case cases[] = {
        // Unavailable or without access: no lists, a saved name shown as unavailable.
        {{}, "", {{"System Default List", ""}}, ""},
        {{}, " Inbox ", {{"System Default List", ""}, {"Inbox (Unavailable)", "Inbox"}}, "Inbox"},
        // Granted with lists.
        {{"Inbox", "Work"},
         " Work ",
         {{"System Default List", ""}, {"Inbox", "Inbox"}, {"Work", "Work"}},
         "Work"},
        // A list differing only in case is not the saved one.
        {{"inbox"},
         "Inbox",
         {{"System Default List", ""}, {"inbox", "inbox"}, {"Inbox (Unavailable)", "Inbox"}},
         "Inbox"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RD::pickerEntries(c.lists, c.stored, false), c.expected) << c.stored;
        EXPECT_EQ(RD::selectedListName(c.stored), c.selected);
    }
    // back() and front() rely on the order above: default entry first, unavailable entry last.
    EXPECT_EQ(RD::pickerEntries({}, "Inbox", true).back().title, "Inbox (未找到)");
    EXPECT_EQ(RD::pickerEntries({}, "", true).front().title, "系统默认列表");
}

TEST(RemindersDrawerModelTest, StatusLineCountsTheLists) {
    EXPECT_EQ(RD::statusText(3, false), "Reminders authorized · 3 list(s) available");
    EXPECT_EQ(RD::statusText(3, true), "提醒事项权限已就绪 · 已加载 3 个清单");
    EXPECT_EQ(RD::unavailableTitle(true), "未找到桌面任务列表服务");
    // What to install, in both languages.
    EXPECT_NE(RD::unavailableDescription(true).find("evolution-data-server"), std::string::npos);
    EXPECT_NE(RD::unavailableDescription(false).find("Install the package evolution-data-server"),
              std::string::npos);
}

TEST(RemindersDrawerModelTest, AServiceBeingAskedIsNeitherMissingNorRefused) {
    EXPECT_EQ(RD::access(true, false, true), RD::Access::checking);
    EXPECT_EQ(RD::access(true, false, false), RD::Access::notAuthorized);
    // Asking again does not take back access that was granted while lists exist; only with the
    // fourth flag false, as below, does checking win.
    EXPECT_EQ(RD::access(true, true, true), RD::Access::granted);
    EXPECT_EQ(RD::access(false, true, true), RD::Access::unavailable);
    // A service that answers without a single list: what to do is to make one, not to grant anything.
    EXPECT_EQ(RD::access(true, true, false, false), RD::Access::noLists);
    EXPECT_EQ(RD::access(true, true, true, false), RD::Access::checking) << "while it is asked again";
    EXPECT_EQ(RD::access(false, true, false, false), RD::Access::unavailable);
    EXPECT_NE(RD::noListsDescription(false).find("GNOME To Do"), std::string::npos);
}

}  // namespace
}  // namespace glimmet

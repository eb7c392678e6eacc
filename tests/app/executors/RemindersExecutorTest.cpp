/*
 * Checks how a text selection becomes a saved reminder, from the split into title and notes
 * through permission and choice of list to the message shown. The text is read on a serial queue,
 * its result returns through the scheduler, and only then is the store asked for access, for its
 * lists and to save, each step starting from the answer to the one before. The fixture's queue
 * runs work inline and its scheduler runs posted work on demand, so a test decides when each stage
 * happens. Store, haptic and config are shared by all runs within a test.
 */
#include <gtest/gtest.h>

#include "app/executors/RemindersExecutor.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeRemindersStore.h"
#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using Auth = RemindersStore::Authorization;
using List = RemindersStore::List;

// A failure as the executor reports it: said in the bubble too, under the action's name.
ActionExecutionResult failed(std::string message, const char* title = "提醒事项") {
    return ActionExecutionResult::failure(std::move(message)).inBubble(title);
}

// Expected in three situations: access restricted, access denied, and a request the user answers
// with no.
const char* const permissionText =
    "未获得提醒事项权限，请在「系统设置 → 隐私与安全性 → 提醒事项」中授权 Glimmet";

class RemindersExecutorTest : public ::testing::Test {
  protected:
    // One writable list is enough for a save to succeed when no list name is configured, because
    // the choice then falls back to it.
    RemindersExecutorTest() {
        config.hapticFeedbackEnabled = true;
        store.storeLists = {{"w", "Work", true}};
    }

    // The store is a parameter so that a test can use a store of its own while haptic, queue and
    // scheduler stay those of the fixture.
    RemindersExecutor::Ports ports(RemindersStore& on) { return {on, haptic, queue, scheduler}; }
    // The executor lives only for this call, so the store must answer at once. If no result came,
    // value() throws and the test fails instead of reading an empty optional.
    ActionExecutionResult run(const std::string& text, RemindersStore& on) {
        std::optional<ActionExecutionResult> out;
        RemindersExecutor executor(ports(on));
        start(executor, text, out);
        return out.value();
    }
    // The text is read on the queue and its answer comes back through the scheduler.
    void start(RemindersExecutor& executor, const std::string& text,
               std::optional<ActionExecutionResult>& out) {
        ActionDescriptor action;
        action.kind = ActionKind::reminders;
        SelectionContext context;
        context.text = text;
        // The callback writes into the caller's out by reference, so that variable has to live as
        // long as an answer can still arrive.
        executor.execute(ActionExecutionRequest{action, context, {}, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        // Without this the parsed text would stay posted in the scheduler and the store would
        // never be asked.
        scheduler.runPosted();
    }
    ActionExecutionResult run(const std::string& text) { return run(text, store); }

    AppConfig config;
    FakeRemindersStore store;
    FakeHapticPerformer haptic;
    InlineSerialQueue queue;
    VirtualScheduler scheduler;
};

TEST_F(RemindersExecutorTest, Parsing) {
    using P = RemindersExecutor::ParsedReminder;
    // The first line that is not blank becomes the title, trimmed. The rest becomes the notes,
    // without the blank lines at either end.
    EXPECT_EQ(RemindersExecutor::parseReminderText("\r\n  Buy milk  \r\n\r\n2 litres"),
              (P{"Buy milk", "2 litres"}));
    EXPECT_EQ(RemindersExecutor::parseReminderText("\n\tBuy milk\n\n2 litres\n"),
              (P{"Buy milk", "2 litres"}));
    // A single line leaves the notes absent, which is not the same as an empty string.
    EXPECT_EQ(RemindersExecutor::parseReminderText("Call Anna"), (P{"Call Anna", std::nullopt}));
    // A lone carriage return ends a line too, and CRLF becomes a plain line feed in the notes. The
    // title is "a"; the notes keep the space before "c", since only their outer ends are trimmed.
    EXPECT_EQ(RemindersExecutor::parseReminderText("a\rb\r\n c \n"), (P{"a", "b\n c"}));
    EXPECT_EQ(RemindersExecutor::parseReminderText(" \n\t\r\n "), std::nullopt);
}

TEST_F(RemindersExecutorTest, PermissionSteps) {
    struct Case {
        Auth status;
        RemindersStore::AccessAnswer answer;
        std::string expected;
        int requests;
        int resets;
    };
    // Restricted and denied end without a request, even though the prepared answer would grant
    // access. The other states ask exactly once, full access included. A reset follows only when
    // the grant changes the state, from notDetermined or writeOnly; with fullAccess there is
    // nothing to refresh. An error text in the answer takes the place of the permission advice.
    const Case cases[] = {
        {Auth::restricted, {true, std::nullopt}, permissionText, 0, 0},
        {Auth::denied, {true, std::nullopt}, permissionText, 0, 0},
        {Auth::notDetermined, {false, std::nullopt}, permissionText, 1, 0},
        {Auth::notDetermined, {false, "XPC gone"}, "添加提醒事项失败：XPC gone", 1, 0},
        {Auth::notDetermined, {true, std::nullopt}, "已添加到「Work」", 1, 1},
        {Auth::writeOnly, {true, std::nullopt}, "已添加到「Work」", 1, 1},
        {Auth::fullAccess, {true, std::nullopt}, "已添加到「Work」", 1, 0},
    };
    for (const Case& c : cases) {
        // A new store for each row starts the request and reset counters at zero; only the lists
        // are taken over from the fixture.
        FakeRemindersStore fresh;
        fresh.storeLists = store.storeLists;
        fresh.status = c.status;
        fresh.answer = c.answer;
        EXPECT_EQ(run("Buy milk", fresh).message(), c.expected) << static_cast<int>(c.status);
        EXPECT_EQ(fresh.requests, c.requests);
        EXPECT_EQ(fresh.resets, c.resets);
    }
}

TEST_F(RemindersExecutorTest, BlankSelectionFailsBeforeAnyPermissionStep) {
    // Denied access would give the permission text, and a missing store the install advice.
    // Getting the message about the blank text in both cases shows that the text is checked first.
    store.status = Auth::denied;
    EXPECT_EQ(run(" \n "), failed("未选中可添加到提醒事项的文本"));
    FakeRemindersStore noStore;
    noStore.available = false;
    EXPECT_EQ(run(" \n ", noStore), failed("未选中可添加到提醒事项的文本"));
    EXPECT_EQ(store.requests, 0);
}

TEST_F(RemindersExecutorTest, ADesktopWithoutAStoreSaysWhatToInstall) {
    const ActionExecutionResult install =
        failed("未找到桌面任务列表服务，请安装 evolution-data-server 后重试");
    FakeRemindersStore known;
    known.available = false;
    EXPECT_EQ(run("Buy milk", known), install);
    // A store already known to be missing is not asked for access.
    EXPECT_EQ(known.requests, 0);
    // Learnt only when the request asks the desktop: still the install advice, not a permission text.
    FakeRemindersStore learnt;
    learnt.availableAfterRequest = false;
    // This answer alone would lead to the permission text, so availability has to be checked again
    // once the request has been answered.
    learnt.answer = {false, std::nullopt};
    EXPECT_EQ(run("Buy milk", learnt), install);
    EXPECT_TRUE(learnt.saved.empty());
    // The optional tells an empty answer from none: the settings must get an empty list rather
    // than wait for a callback that never comes.
    std::optional<std::vector<std::string>> names;
    RemindersExecutor::loadReminderListNames(known, [&names](std::vector<std::string> got) { names = got; });
    EXPECT_EQ(names, std::vector<std::string>{});
    EXPECT_EQ(haptic.count, 0);
}

TEST_F(RemindersExecutorTest, EachStepWaitsForTheStoresAnswer) {
    store.holdAnswers = true;
    config.reminders.defaultListName = "Work";
    std::optional<ActionExecutionResult> out;
    RemindersExecutor executor(ports(store));
    start(executor, "Buy milk\n2 litres", out);
    // Exactly one answer is held in each round, so no step starts early. Releasing it sets off the
    // next one, and the third release brings the result.
    for (int step = 0; step < 3; ++step) {  // access, lists, save
        EXPECT_FALSE(out.has_value()) << step;
        ASSERT_EQ(store.held.size(), 1u) << step;
        store.releaseHeld();
    }
    EXPECT_EQ(out, ActionExecutionResult::success("已添加到「Work」"));
    EXPECT_EQ(store.saved, (std::vector<RemindersStore::Reminder>{{"Buy milk", "2 litres", "w"}}));
}

// The selection is split and cut on the executor's queue: the call itself only hands it over, and
// nothing reaches the store before the queue's answer comes back through the scheduler.
TEST_F(RemindersExecutorTest, TheSelectionIsReadOnTheQueue) {
    // Unlike the fixture's inline queue, this one keeps its work until runAll(), which makes the
    // gap between handing over and reading visible.
    ManualSerialQueue held;
    RemindersExecutor executor({store, haptic, held, scheduler});
    std::optional<ActionExecutionResult> out;
    ActionDescriptor action;
    action.kind = ActionKind::reminders;
    SelectionContext context;
    context.text = "Buy milk\n2 litres";
    executor.execute(ActionExecutionRequest{action, context, {}, config},
                     [&out](ActionExecutionResult r) { out = std::move(r); });
    // Running the scheduler this early does nothing for the request, because the queue has not
    // produced an answer yet.
    scheduler.runPosted();
    EXPECT_EQ(held.pendingCount(), 1u);
    EXPECT_EQ(store.requests, 0);
    EXPECT_FALSE(out.has_value());
    held.runAll();
    EXPECT_EQ(store.requests, 0);  // the answer waits for the main thread
    scheduler.runPosted();
    EXPECT_EQ(out, ActionExecutionResult::success("已添加到「Work」"));
}

TEST_F(RemindersExecutorTest, AnAnswerAfterTheExecutorWentReachesNobody) {
    store.holdAnswers = true;
    // Declared outside the block below, since the callback refers to it and the store's answer is
    // released after the executor has gone.
    std::optional<ActionExecutionResult> out;
    {
        // The executor is destroyed at the end of this block while the store still holds its
        // access answer. Releasing that answer must neither reach the callback nor start the next
        // step, hence the empty held list.
        RemindersExecutor executor(ports(store));
        start(executor, "Buy milk", out);
    }
    store.releaseHeld();
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(store.held.empty());
}

TEST_F(RemindersExecutorTest, ListChoice) {
    struct Case {
        std::string name;
        std::vector<List> lists;
        std::optional<List> defaultList;
        std::string expectedId;
    };
    // Both names are equal once case is folded, so the rows tell the two apart by id.
    const List work{"W", "Work", true};
    const List workReadOnly{"w-ro", "work", false};
    // A list matching by name comes first, and even a read-only match beats a writable list of
    // another name. Without a match the store's default is taken, then the first writable list,
    // then whatever there is. "Missing" with the read-only list in front still gives "W", because
    // being writable counts for more than position. Names are compared trimmed and with full case
    // folding, under which "ß" equals "SS"; plain lower-casing would miss that.
    const Case cases[] = {
        {"work ", {work, workReadOnly}, std::nullopt, "W"},                    // b wins over c
        {"work", {workReadOnly, {"x", "Other", true}}, std::nullopt, "w-ro"},  // c
        {"WORK", {{"s", "straße", true}, work}, std::nullopt, "W"},            // case folded
        {"STRASSE", {{"s", "straße", true}, work}, std::nullopt, "s"},         // full case folding
        {"", {work}, List{"d", "Default", true}, "d"},
        {"Missing", {workReadOnly, work}, List{"d", "Default", true}, "d"},
        {"Missing", {workReadOnly, work}, std::nullopt, "W"},
        {"Missing", {workReadOnly}, std::nullopt, "w-ro"},
    };
    for (const Case& c : cases) {
        const std::optional<List> chosen =
            RemindersExecutor::resolveReminderList(RemindersStore::Lists{c.lists, c.defaultList}, c.name);
        ASSERT_TRUE(chosen.has_value()) << c.name;
        EXPECT_EQ(chosen->id, c.expectedId) << c.name;
    }
    // No lists and no default is the one situation here without a choice.
    EXPECT_EQ(RemindersExecutor::resolveReminderList({}, "x"), std::nullopt);
}

TEST_F(RemindersExecutorTest, SavingAndMessages) {
    store.status = Auth::fullAccess;
    // Still finds "Work" after trimming and case folding, and the message uses the store's
    // spelling rather than the configured one.
    config.reminders.defaultListName = " work\n";
    EXPECT_EQ(run("\n  Buy milk  \n\n2 litres"), ActionExecutionResult::success("已添加到「Work」"));
    EXPECT_EQ(store.saved, (std::vector<RemindersStore::Reminder>{{"Buy milk", "2 litres", "w"}}));
    EXPECT_EQ(haptic.count, 1);

    // The configured name no longer matches, so this writable list is the fallback. Its name is
    // blank, so the message leaves it out instead of showing empty quotes.
    store.storeLists = {{"b", "  ", true}};
    EXPECT_EQ(run("x"), ActionExecutionResult::success("已添加到提醒事项"));
    store.storeLists.clear();
    EXPECT_EQ(run("x"), failed("桌面任务列表服务中还没有任务列表，请先在 Evolution 或 GNOME 待办中创建一个"));
    store.storeLists = {{"w", "Work", true}};
    using Reason = RemindersStore::SaveFailure::Reason;
    // A refusal passes the store's own detail on to the user, while serviceGone comes without a
    // detail and gets a fixed text.
    store.saveError = RemindersStore::SaveFailure{Reason::refused, "disk full"};
    EXPECT_EQ(run("x"), failed("添加提醒事项失败：disk full"));
    store.saveError = RemindersStore::SaveFailure{Reason::serviceGone, {}};
    EXPECT_EQ(run("x"), failed("添加提醒事项失败：未找到桌面任务列表服务（evolution-data-server）"));
    // The config travels with each request, so the new language takes effect on the next run, for
    // the bubble's title as well as the message.
    config.language = "en";
    EXPECT_EQ(run("x"), failed("Could not add the reminder: the desktop's task list "
                               "service (evolution-data-server) does not answer",
                               "Reminders"));
    store.saveError.reset();
    EXPECT_EQ(run("x"), ActionExecutionResult::success("Added to \"Work\""));
    // Three saves succeeded: into "Work", into the list with the blank name, and the last one in
    // English.
    EXPECT_EQ(haptic.count, 3);
}

// A task list ends a text at its first NUL: such a selection is refused, never saved cut. A huge
// selection is cut to what a reminder keeps, and both the task and the message say so.
TEST_F(RemindersExecutorTest, ANulIsRefusedAndALongSelectionIsCutWithANote) {
    store.status = Auth::fullAccess;
    // The length is given explicitly, 6 + 1 + 5 characters, because a string built from the bare
    // literal would end at the NUL.
    EXPECT_EQ(run(std::string("before\0after", 12)), failed("选中的文本含有空字符，无法添加到提醒事项"));
    EXPECT_TRUE(store.saved.empty());

    const std::string longTitle(RemindersExecutor::maxTitleCharacters + 10, 'T');
    // One character over the limit, and the last two are Chinese, taking several bytes each in
    // UTF-8. The expected notes keep the first of them whole before the ellipsis, so the limit
    // counts characters, not bytes.
    const std::string longNotes = std::string(RemindersExecutor::maxNotesCharacters - 1, 'n') + "二三";
    const std::string chineseNote = "（选中的文本过长，其余部分未保存到这条提醒。）";
    struct Case {
        const char* name;
        std::string text;
        const char* language;
        std::string title;
        std::optional<std::string> notes;
        bool shortened;
    };
    // A cut part ends in an ellipsis that comes on top of the limit. The note about the cut
    // follows existing notes after a blank line, or forms the notes by itself when there were
    // none, as in the English row. A text exactly at both limits is stored unchanged and gets no
    // note.
    const Case cases[] = {
        {"long title", longTitle + "\nshort notes", "zh-Hans",
         std::string(RemindersExecutor::maxTitleCharacters, 'T') + "…", "short notes\n\n" + chineseNote,
         true},
        {"long notes", "Title\n" + longNotes, "zh-Hans", "Title",
         std::string(RemindersExecutor::maxNotesCharacters - 1, 'n') + "二…\n\n" + chineseNote, true},
        {"long title, English", longTitle, "en",
         std::string(RemindersExecutor::maxTitleCharacters, 'T') + "…",
         "(The selection was too long; the rest was not saved in this reminder.)", true},
        {"at the limits",
         std::string(RemindersExecutor::maxTitleCharacters, 'T') + "\n" +
             std::string(RemindersExecutor::maxNotesCharacters, 'n'),
         "zh-Hans", std::string(RemindersExecutor::maxTitleCharacters, 'T'),
         std::string(RemindersExecutor::maxNotesCharacters, 'n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that saved[0] below is the reminder of this row.
        store.saved.clear();
        config.language = c.language;
        const ActionExecutionResult result = run(c.text);
        const bool chinese = std::string_view(c.language) != "en";
        const std::string added = chinese ? "已添加到「Work」" : "Added to \"Work\"";
        const std::string cut = chinese ? "（文本过长，只保存了开头部分）"
                                        : " (the text was too long; only its beginning was saved)";
        EXPECT_EQ(result, ActionExecutionResult::success(c.shortened ? added + cut : added));
        // Must stop the test when it fails, since the next lines index the first element.
        ASSERT_EQ(store.saved.size(), 1u);
        EXPECT_EQ(store.saved[0].title, c.title);
        EXPECT_EQ(store.saved[0].notes, c.notes);
    }
}

TEST_F(RemindersExecutorTest, ListNamesForTheSettings) {
    // Lists 1 and 3 have the same name once trimmed, and list 2 has none; the settings get "Work"
    // once and then "Home", in the store's order.
    store.storeLists = {{"1", " Work ", true}, {"2", "", true}, {"3", "Work", false}, {"4", "Home", true}};
    const auto names = [this] {
        std::optional<std::vector<std::string>> got;
        RemindersExecutor::loadReminderListNames(store, [&got](std::vector<std::string> n) { got = n; });
        return got.value();
    };
    // Without full access the answer is empty and the lists are not even loaded, as the load count
    // shows.
    for (const Auth status : {Auth::notDetermined, Auth::writeOnly, Auth::denied}) {
        store.status = status;
        EXPECT_TRUE(names().empty());
    }
    EXPECT_EQ(store.loads, 0);
    store.status = Auth::fullAccess;
    EXPECT_EQ(names(), (std::vector<std::string>{"Work", "Home"}));
    // Asking for the names must never bring up a permission request.
    EXPECT_EQ(store.requests, 0);
}

}  // namespace
}  // namespace glimmet

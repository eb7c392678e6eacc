// The reminders store on a stand-in for its helper program: what each answer of the helper means
// for the service, the lists and a saved reminder. The helper on a real Evolution Data Server is
// the reminders desktop test's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "app/platform/SerialQueue.h"
#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/EdsRemindersStore.h"
#include "tests/app/platform/HandOverScheduler.h"

namespace glimmet {
namespace {

using testing_support::HandOverScheduler;
using Service = EdsRemindersStore::Service;

// Runs the store against a shell script in a temporary folder. The store's answers come back
// through `scheduler`, so a test sees them only when it runs the scheduler itself, and `service()`
// can be checked before and after. The script's logs show which commands the store ran and what it
// wrote to them.
class EdsRemindersStoreTest : public ::testing::Test {
  protected:
    // A helper that logs each run's arguments and standard input, then answers with `script`.
    void helperAnswers(const std::string& script) {
        // Can be called again in mid-test to change the answer; the logs are appended to and so
        // cover all runs of a test. `cat` reads standard input to its end, so the script answers
        // only once the store has closed it. The stream is a temporary and is closed by the end of
        // the statement, before the script can be run.
        std::ofstream(helper) << "#!/bin/sh\necho \"$@\" >> " << runs << "\ncat >> " << inputs << "\n"
                              << script;
        ::chmod(helper.c_str(), 0755);
    }
    std::unique_ptr<EdsRemindersStore> makeStore(
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        auto made = std::make_unique<EdsRemindersStore>(
            helper, scheduler, [] { return std::make_shared<ThreadSerialQueue>("test.tasks"); }, timeout);
        made->setServiceObserver([this] { ++serviceChanges; });
        return made;
    }
    // Runs what was handed over until the answer is in `slot`, and stops when nothing more comes.
    // Without an answer the test fails but goes on with an empty T, as reading the empty optional
    // would be undefined.
    template <typename T>
    T wait(std::optional<T>& slot) {
        while (!slot && scheduler.runNext()) {
        }
        EXPECT_TRUE(slot.has_value());
        return slot.value_or(T{});
    }
    RemindersStore::Lists loadLists(RemindersStore& on) {
        std::optional<RemindersStore::Lists> lists;
        on.loadLists([&lists](RemindersStore::Lists got) { lists = got; });
        return wait(lists);
    }
    std::optional<RemindersStore::SaveFailure> save(RemindersStore& on,
                                                    const RemindersStore::Reminder& reminder) {
        // The outer optional tells whether the store answered at all, the inner one whether saving
        // failed; an inner nullopt is success.
        std::optional<std::optional<RemindersStore::SaveFailure>> error;
        on.save(reminder, [&error](std::optional<RemindersStore::SaveFailure> got) { error = got; });
        return wait(error);
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The process id a helper wrote to `path`, once it did (within 10 s).
    static std::optional<pid_t> writtenPID(const std::string& path) {
        for (int tries = 0; tries < 1000; ++tries) {
            const std::string text = contents(path);
            // The newline is written last, so a number without it may still be incomplete. 1000
            // tries of 10 ms make the 10 s.
            if (!text.empty() && text.back() == '\n') {
                return static_cast<pid_t>(std::stol(text));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // Whether the process ended (within 10 s); one left unreaped by whoever inherited it counts.
    static bool ends(pid_t pid) {
        for (int tries = 0; tries < 1000; ++tries) {
            // An ended process that nobody has reaped still answers kill(pid, 0), so its state is
            // read as well. In "1234 (sleep) Z 1" the state follows the closing parenthesis; the
            // last one is searched for because the name may hold one itself.
            const std::string stat = contents("/proc/" + std::to_string(pid) + "/stat");
            const std::size_t close = stat.rfind(')');
            if ((::kill(pid, 0) != 0 && errno == ESRCH) ||
                (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Declared before the paths, which are built from it in order of declaration, and removed
    // after them. The stores are locals of the tests, so they go before the scheduler they use.
    QTemporaryDir folder;
    const std::string helper = folder.filePath(QStringLiteral("glimmet-tasks")).toStdString();
    const std::string runs = folder.filePath(QStringLiteral("runs")).toStdString();
    const std::string inputs = folder.filePath(QStringLiteral("inputs")).toStdString();
    HandOverScheduler scheduler;
    int serviceChanges = 0;
};

TEST_F(EdsRemindersStoreTest, NothingIsAskedUntilSomethingNeedsToKnow) {
    helperAnswers("echo '{\"lists\":[],\"default\":null}'\n");
    const auto store = makeStore();
    EXPECT_EQ(store->service(), Service::unknown);
    EXPECT_TRUE(store->isAvailable());
    EXPECT_EQ(store->authorization(), RemindersStore::Authorization::notDetermined);
    // Making the store and asking for its state hands nothing over and starts no helper; before
    // the first look it counts as available.
    EXPECT_FALSE(scheduler.runNext(std::chrono::milliseconds(100)));
    EXPECT_EQ(contents(runs), "");
    // Asked twice while the first look runs: one look.
    store->checkOnce();
    store->checkOnce();
    ASSERT_TRUE(scheduler.runNext());
    EXPECT_EQ(store->service(), Service::answering);
    // Once the service has answered, checkOnce does nothing, so three calls leave one "lists" in
    // the log and one change for the observer.
    store->checkOnce();
    EXPECT_FALSE(scheduler.runNext(std::chrono::milliseconds(100)));
    EXPECT_EQ(contents(runs), "lists\n");
    EXPECT_EQ(serviceChanges, 1);
}

TEST_F(EdsRemindersStoreTest, AnAnsweringServiceGrantsAccessAndGivesItsLists) {
    helperAnswers(
        "echo '{\"lists\":[{\"id\":\"system-task-list\",\"title\":\"Personal\",\"writable\":true},"
        "{\"id\":\"ro\",\"title\":\"Holidays\",\"writable\":false}],\"default\":\"system-task-list\"}'\n");
    const auto store = makeStore();
    std::optional<RemindersStore::AccessAnswer> access;
    store->requestFullAccess([&access](RemindersStore::AccessAnswer got) { access = got; });
    EXPECT_TRUE(wait(access).granted);
    EXPECT_EQ(store->authorization(), RemindersStore::Authorization::fullAccess);
    const RemindersStore::Lists lists = loadLists(*store);
    EXPECT_EQ(lists.lists, (std::vector<RemindersStore::List>{{"system-task-list", "Personal", true},
                                                              {"ro", "Holidays", false}}));
    // The helper names the default by its id alone; the store gives back the whole list of that
    // id.
    EXPECT_EQ(lists.defaultList, (RemindersStore::List{"system-task-list", "Personal", true}));
    // Granted once, a later request asks nothing.
    access.reset();
    store->requestFullAccess([&access](RemindersStore::AccessAnswer got) { access = got; });
    EXPECT_TRUE(wait(access).granted);
    // One run for the first request and one for loadLists; the second request added none.
    EXPECT_EQ(contents(runs), "lists\nlists\n");
}

TEST_F(EdsRemindersStoreTest, NoServiceOnTheBusMeansNoStore) {
    struct Case {
        std::string name;
        std::string script;
        std::chrono::milliseconds timeout;
    };
    // Three ways to get no usable answer: exit status 2, output that isn't JSON with a status of
    // 0, and a helper slower than its 300 ms. All must leave the same state. `exec` puts sleep in
    // place of the shell, so the process that runs out of time is the helper itself.
    const Case cases[] = {
        {"unreachable", "echo 'no task list service' >&2; exit 2\n", std::chrono::seconds(10)},
        {"unreadable answer", "echo 'not json'\n", std::chrono::seconds(10)},
        {"too slow", "exec sleep 30\n", std::chrono::milliseconds(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        helperAnswers(c.script);
        // The fixture is shared by all cases, so the count starts anew for each store.
        serviceChanges = 0;
        const auto store = makeStore(c.timeout);
        std::optional<RemindersStore::AccessAnswer> access;
        store->requestFullAccess([&access](RemindersStore::AccessAnswer got) { access = got; });
        EXPECT_FALSE(wait(access).granted);
        EXPECT_EQ(store->service(), Service::absent);
        EXPECT_FALSE(store->isAvailable());
        EXPECT_EQ(store->authorization(), RemindersStore::Authorization::denied);
        EXPECT_EQ(serviceChanges, 1);
        // Loading lists still calls back, with none in them, so a caller waiting for lists isn't
        // left hanging.
        EXPECT_TRUE(loadLists(*store).lists.empty());
    }
}

// The service answers, but without a single task list: it is there (a reminder says to make a
// list, not to install it), yet nothing can be written, so nothing offers a reminder.
TEST_F(EdsRemindersStoreTest, AServiceWithoutListsIsThereButHasNothingToWriteTo) {
    // Status 3 together with a readable answer sets this apart from status 2, where there is no
    // service at all.
    helperAnswers("echo '{\"lists\":[],\"default\":null}'; echo 'no task list' >&2; exit 3\n");
    const auto store = makeStore();
    std::optional<RemindersStore::AccessAnswer> access;
    store->requestFullAccess([&access](RemindersStore::AccessAnswer got) { access = got; });
    EXPECT_TRUE(wait(access).granted);
    EXPECT_EQ(store->service(), Service::answeringWithoutLists);
    EXPECT_TRUE(store->isAvailable());
    EXPECT_FALSE(store->hasLists());
    EXPECT_EQ(store->authorization(), RemindersStore::Authorization::fullAccess);
    EXPECT_TRUE(loadLists(*store).lists.empty());
    EXPECT_EQ(serviceChanges, 1);
    // A list made meanwhile is found by the next look.
    helperAnswers("echo '{\"lists\":[{\"id\":\"a\",\"title\":\"A\",\"writable\":true}]}'\n");
    // This answer has no `default` and is read all the same. Loading asks the helper again, which
    // moves the service on from its earlier state.
    EXPECT_EQ(loadLists(*store).lists.size(), 1u);
    EXPECT_EQ(store->service(), Service::answering);
    EXPECT_TRUE(store->hasLists());
}

TEST_F(EdsRemindersStoreTest, AMissingHelperIsNoService) {
    // Built by hand because makeStore takes the fixture's script. The failed start is reported
    // through the scheduler like any other answer.
    const auto store = std::make_unique<EdsRemindersStore>(
        folder.filePath(QStringLiteral("nowhere")).toStdString(), scheduler,
        [] { return std::make_shared<ThreadSerialQueue>("test.tasks"); });
    store->checkOnce();
    ASSERT_TRUE(scheduler.runNext());
    EXPECT_EQ(store->service(), Service::absent);
}

TEST_F(EdsRemindersStoreTest, SavingHandsTheReminderOverOnStandardInput) {
    // Answers by command: an add gets a uid, anything else a set of lists.
    helperAnswers("case \"$1\" in add) echo '{\"uid\":\"1\"}';; *) echo '{\"lists\":[]}';; esac\n");
    const auto store = makeStore();
    // Text that a shell would act on stays data, and broken UTF-8 is repaired, not refused.
    const std::string title = "$(touch pwned) `id`; rm -rf ~ \xff";
    EXPECT_EQ(save(*store, {title, "line one\nline two", "list-1"}), std::nullopt);
    // No look came first: a saved reminder is itself proof that the service answers, so the log
    // holds only "add".
    EXPECT_EQ(store->service(), Service::answering);
    EXPECT_EQ(contents(runs), "add\n");
    const nlohmann::json sent = nlohmann::json::parse(contents(inputs));
    EXPECT_EQ(sent["list"], "list-1");
    // The stray byte became U+FFFD, which is EF BF BD in UTF-8. Without that repair the text could
    // not be put into JSON.
    EXPECT_EQ(sent["title"], "$(touch pwned) `id`; rm -rf ~ \xef\xbf\xbd");
    EXPECT_EQ(sent["notes"], "line one\nline two");
    // Had a shell run the title, `touch` would have left this file in the working directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(sent.contains("due"));

    using Reason = RemindersStore::SaveFailure::Reason;
    struct Case {
        std::string script;
        RemindersStore::SaveFailure error;
        Service after;
    };
    // Status 1 is a refusal: its reason is what the helper wrote to its error output, or the
    // status itself when it wrote nothing, and the service still counts as answering. Status 2
    // means that the service is gone, which the store notes from a save just as from a look.
    const Case cases[] = {
        {"echo 'the list is read-only' >&2; exit 1\n",
         {Reason::refused, "the list is read-only"},
         Service::answering},
        {"exit 1\n", {Reason::refused, "exit status 1"}, Service::answering},
        {"exit 2\n", {Reason::serviceGone, ""}, Service::absent},
    };
    // One store goes through all the cases, so the last one also shows an answering service
    // turning absent.
    for (const Case& c : cases) {
        helperAnswers(c.script);
        EXPECT_EQ(save(*store, {"Buy milk", std::nullopt, "list-1"}), c.error);
        EXPECT_EQ(store->service(), c.after);
    }
}

// A helper that hangs after starting a child of its own: however its look ends (the store's end
// as the program quits, the quit's deadline, the look's time-out), neither outlives it.
TEST_F(EdsRemindersStoreTest, AHangingHelpersOwnChildEndsWithIt) {
    const std::string helperFile = folder.filePath(QStringLiteral("helper-pid")).toStdString();
    const std::string childFile = folder.filePath(QStringLiteral("child-pid")).toStdString();
    // `$!` is the id of the child and `$$` that of the shell; exec keeps the latter, so the id
    // written stays true for the sleep that replaces the shell. Both would run for 300 s if left
    // alone.
    helperAnswers("sleep 300 &\necho $! > " + childFile + "\necho $$ > " + helperFile + "\nexec sleep 300\n");
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        std::function<void(EdsRemindersStore&)> end;
    };
    // In the first two cases the look may take 60 s while `ends` waits 10 s for a process, so only
    // the call in the case can have ended them. The last case does nothing and leaves it to the
    // 300 ms.
    const Case cases[] = {
        {"the program quits in order", std::chrono::seconds(60),
         [](EdsRemindersStore& store) { store.shutDown(); }},
        {"the quit's deadline ends the program", std::chrono::seconds(60),
         [](EdsRemindersStore&) { ChildProcess::endGroupsAtProgramEnd(); }},
        {"the look runs out of time", std::chrono::milliseconds(300), [](EdsRemindersStore&) {}},
    };
    for (const Case& c : cases) {
        // Ids left from the case before would be taken at once for those of the new helper.
        std::remove(helperFile.c_str());
        std::remove(childFile.c_str());
        // Lives to the end of the round, so the checks below run before its destructor and can't
        // owe their result to it.
        const auto store = makeStore(c.timeout);
        store->checkOnce();
        // Waits until both processes are known to run; ending the look sooner could stop the
        // script before it had started its child.
        const std::optional<pid_t> helperProcess = writtenPID(helperFile);
        const std::optional<pid_t> child = writtenPID(childFile);
        ASSERT_TRUE(helperProcess && child) << c.name << ": the helper did not start";
        c.end(*store);
        EXPECT_TRUE(ends(*helperProcess)) << c.name << ": the helper";
        EXPECT_TRUE(ends(*child)) << c.name << ": the helper's child";
    }
}

}  // namespace
}  // namespace glimmet

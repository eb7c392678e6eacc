/*
 * Checks how a running clipboard manager is recognised and how the answer reaches the caller. The
 * identification tests feed bus names, processes and selection ownership to a pure function. The
 * others drive the asynchronous path: an ask puts a read of the desktop on a queue, and the answer
 * is posted back to the main thread, so a test must run the queue first and the scheduler second.
 * The rule carries over the last bus names, the callers waiting for a read and whether the notice
 * was given.
 */
#include <gtest/gtest.h>

#include "app/capture/ClipboardManagerRule.h"
#include "app/platform/fake/FakeClipboardManagerProbe.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using Names = std::vector<std::string>;

// Each manager is known by what it is: its process on this display, or its bus name where the
// desktop runs it inside another process (Klipper in plasmashell, GPaste's bus-started daemon).
TEST(ClipboardManagerRuleIdentify, EachManagerIsKnownByItsBusNameOrProcess) {
    struct Case {
        const char* name;
        Names busNames;
        Names processes;
        // Whether someone owns the CLIPBOARD_MANAGER selection. It decides only when no name
        // matches, so "parcellite" with this set still gives "Parcellite".
        bool selectionOwned;
        std::optional<std::string> manager;
    };
    // Names found on an ordinary desktop. They are mixed into several rows to show that their
    // presence neither matches a manager nor hides one.
    const Names desktop = {"org.freedesktop.Notifications", "org.kde.kwin", "org.gnome.Shell",
                           "org.a11y.Bus"};
    const Case cases[] = {
        {"CopyQ", desktop, {"copyq"}, false, "CopyQ"},
        {"Klipper on its own", desktop, {"klipper"}, false, "Klipper"},
        {"Klipper inside plasmashell", {"org.kde.plasmashell", "org.kde.klipper"}, {}, false, "Klipper"},
        {"GPaste's daemon", desktop, {"gpaste-daemon"}, false, "GPaste"},
        {"GPaste by its bus name", {"org.gnome.GPaste"}, {}, false, "GPaste"},
        {"GPaste 2 by its bus name", {"org.gnome.GPaste2"}, {}, false, "GPaste"},
        {"Diodon", {}, {"diodon"}, false, "Diodon"},
        {"Parcellite", {}, {"parcellite"}, false, "Parcellite"},
        {"ClipIt", {}, {"clipit"}, false, "ClipIt"},
        {"xfce4-clipman", {}, {"xfce4-clipman"}, false, "xfce4-clipman"},
        {"an unnamed owner of CLIPBOARD_MANAGER", desktop, {}, true, "the owner of CLIPBOARD_MANAGER"},
        {"a known manager is named before the selection's owner", {}, {"parcellite"}, true, "Parcellite"},
        {"none: an ordinary desktop", desktop, {"plasmashell", "gnome-shell", "xterm"}, false, std::nullopt},
        {"none: names that only begin alike",
         {"org.kde.klipperx", "org.gnome.GPast"},
         {"copyqx"},
         false,
         std::nullopt},
        {"none: nothing at all", {}, {}, false, std::nullopt},
    };
    // Names must match whole: "org.kde.klipperx" is longer than a known name and "org.gnome.GPast"
    // shorter, and neither identifies anything.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(ClipboardManagerRule::identify(item.busNames, item.processes, item.selectionOwned),
                  item.manager);
    }
}

TEST(ClipboardManagerRuleIdentify, TheProcessesLookedForAreTheKnownManagers) {
    // The vectors are compared in order, so reordering the known managers fails here as well as
    // adding or removing one.
    EXPECT_EQ(ClipboardManagerRule::processNames(), (Names{"copyq", "klipper", "gpaste-daemon", "diodon",
                                                           "parcellite", "clipit", "xfce4-clipman"}));
}

class ClipboardManagerRuleTest : public ::testing::Test {
  protected:
    // Asks and lets the queue and the main thread run; the answer, or "unanswered".
    std::optional<std::string> askAndSettle() {
        // The outer optional says whether the callback ran, the inner one what it reported; "no
        // manager" is a real answer and must not look like silence.
        std::optional<std::optional<std::string>> answer;
        rule.ask([&](std::optional<std::string> manager) { answer = std::move(manager); });
        // The three checks pin the thread of the answer: not inside the ask, not on the queue,
        // only once the posted work runs. A caller may therefore rely on its callback running on
        // the main thread after ask has returned.
        EXPECT_FALSE(answer) << "answered from inside the ask";
        queue.runAll();
        EXPECT_FALSE(answer) << "answered on the queue";
        scheduler.runPosted();
        EXPECT_TRUE(answer);
        // A missing answer turns into a text, so it cannot pass for nullopt in a test that expects
        // no manager.
        return answer.value_or("unanswered");
    }

    FakeClipboardManagerProbe probe;
    ManualSerialQueue queue;
    VirtualScheduler scheduler;
    // Declared last, so it is built after the probe, queue and scheduler it is given and destroyed
    // before them.
    ClipboardManagerRule rule{probe, queue, scheduler};
};

// The desktop is read off the main thread at every ask: a manager that started or quit since the
// last ask is seen at the next.
TEST_F(ClipboardManagerRuleTest, EachAskReadsTheDesktopAfreshOffTheMainThread) {
    EXPECT_EQ(askAndSettle(), std::nullopt) << "none: every road is allowed";
    probe.processes = {"copyq"};
    EXPECT_EQ(askAndSettle(), "CopyQ");
    probe.processes.clear();
    EXPECT_EQ(askAndSettle(), std::nullopt);
    // The process list was cleared above, so the selection's owner is all that is left to report.
    probe.selectionOwned = true;
    EXPECT_EQ(askAndSettle(), "the owner of CLIPBOARD_MANAGER");
    // Four asks, four reads: a finished answer is not reused.
    EXPECT_EQ(probe.reads, 4);
}

TEST_F(ClipboardManagerRuleTest, AsksWhileAReadIsOutShareItsAnswer) {
    probe.names = Names{"org.kde.klipper"};
    std::vector<std::optional<std::string>> answers;
    for (int i = 0; i < 3; ++i) {
        rule.ask([&](std::optional<std::string> manager) { answers.push_back(std::move(manager)); });
    }
    // The second and third ask join the read that is already waiting and add no job. All three
    // callbacks are still called, each with the same answer.
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.runAll();
    scheduler.runPosted();
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>(3, "Klipper")));
    EXPECT_EQ(probe.reads, 1);
}

// A bus that does not answer in time does not hide a manager it named before.
TEST_F(ClipboardManagerRuleTest, ABusThatDoesNotAnswerKeepsItsLastNames) {
    probe.names = Names{"org.gnome.GPaste"};
    EXPECT_EQ(askAndSettle(), "GPaste");
    // No value means that the bus did not answer, so its last names stay in force. The empty list
    // below is an answer, and it clears them.
    probe.names = std::nullopt;
    EXPECT_EQ(askAndSettle(), "GPaste");
    probe.names = Names{};
    EXPECT_EQ(askAndSettle(), std::nullopt) << "the bus said it went";
}

TEST_F(ClipboardManagerRuleTest, AnAnswerAfterTheRuleWentReachesNobody) {
    bool answered = false;
    {
        // The rule is destroyed at the end of the block while its read is still queued. The job
        // must cope with that and drop the callback, whose captured variable could be gone in real
        // use.
        auto gone = std::make_unique<ClipboardManagerRule>(probe, queue, scheduler);
        gone->ask([&](std::optional<std::string>) { answered = true; });
    }
    queue.runAll();
    scheduler.runPosted();
    EXPECT_FALSE(answered);
}

TEST_F(ClipboardManagerRuleTest, ThePersonIsToldOnceASession) {
    // The first call takes the notice and later ones find it taken. The flag lives in the rule, so
    // each test starts with a new one.
    EXPECT_TRUE(rule.takeNotice());
    EXPECT_FALSE(rule.takeNotice());
    EXPECT_FALSE(rule.takeNotice());
}

}  // namespace
}  // namespace glimmet

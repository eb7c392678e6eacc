/*
 * Checks how focus goes back to another application, with one table for the choice of the process
 * and one for its activation. The choice is a plain lookup in a list of processes. The activation
 * runs against a workspace made of lambdas and a virtual clock, so waits are measured exactly and
 * nothing sleeps. The lambdas share the activated process and a check counter with the test body,
 * which declares both anew for each case.
 */
#include <gtest/gtest.h>

#include "app/coordinator/FocusReturn.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using FocusReturn::RunningApplication;

constexpr std::int32_t ownPID = 100;

TEST(FocusReturnTest, TargetIsTheRunningProcessElseAnotherInstanceOfTheSameBundle) {
    // The last field marks a process that has quit. Order counts: 200 and 201 come first with the
    // same bundle, so the expected 202 shows that quit entries are passed over and that the first
    // live one wins over 203.
    const std::vector<RunningApplication> running{
        {100, "app.harbisle.glimmet", false},
        {200, "org.editor", true},  // the target, since quit
        {201, "org.editor", true},
        {202, "org.editor", false},  // first live instance
        {203, "org.editor", false},
        {300, "org.browser", false},
    };
    struct Case {
        const char* name;
        std::optional<std::int32_t> pid;
        std::optional<std::string_view> bundleID;
        std::optional<std::int32_t> expected;
    };
    // A live process wins over the bundle: 300 is taken although org.editor is asked for as well.
    // The bundle decides only when the process has quit, is unknown or is not given, and this
    // program is no target by either way.
    const Case cases[] = {
        {"running process", 300, "org.editor", 300},
        {"quit process, same bundle", 200, "org.editor", 202},
        {"unknown process, same bundle", 999, "org.editor", 202},
        {"no process", std::nullopt, "org.browser", 300},
        {"own process", ownPID, std::nullopt, std::nullopt},
        {"own bundle", std::nullopt, "app.harbisle.glimmet", std::nullopt},
        {"quit process, no bundle", 200, std::nullopt, std::nullopt},
        {"empty bundle", 999, "", std::nullopt},
        {"bundle differs in case", std::nullopt, "ORG.EDITOR", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto target = FocusReturn::runningTargetApplication(c.pid, ownPID, c.bundleID, running);
        // Mapped to the process number, so that finding no target compares equal to an expected
        // nullopt.
        EXPECT_EQ(target ? std::optional(target->processIdentifier) : std::nullopt, c.expected) << c.name;
    }
}

TEST(FocusReturnTest, ActivatesOnlyWhenThisProgramOrNothingIsInFrontAndWaitsForIt) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> frontBefore;
        std::optional<std::int32_t> pid;
        int inFrontAtCheck;  // 0: never
        std::optional<std::int32_t> activated;
        // Virtual time until the completion runs. It grows by 10ms a check: 1 check gives 20ms, 3
        // give 40ms and 10 give 110ms, while giving up after 10 takes 120ms.
        std::chrono::milliseconds duration;
        int checks;
    };
    const Case cases[] = {
        {"another program in front", 300, 200, 1, std::nullopt, 0ms, 0},
        {"target gone", ownPID, 999, 1, std::nullopt, 0ms, 0},
        {"in front at once", ownPID, 200, 1, 200, 20ms, 1},
        {"nothing in front", std::nullopt, 200, 1, 200, 20ms, 1},
        {"in front at the third check", ownPID, 200, 3, 200, 40ms, 3},
        {"in front at the last check", ownPID, 200, 10, 200, 110ms, 10},
        {"never in front", ownPID, 200, 0, 200, 120ms, 10},
    };
    for (const auto& c : cases) {
        auto scheduler = std::make_shared<VirtualScheduler>();
        std::optional<std::int32_t> activated;
        int checks = 0;
        FocusReturn::Workspace workspace{
            .ownProcessIdentifier = ownPID,
            .frontmostProcessIdentifier = [&]() -> std::optional<std::int32_t> {
                // A question asked before the activation is not counted; each one after it is a
                // check. The cases that activate nothing therefore end with 0 checks.
                if (!activated) {
                    return c.frontBefore;
                }
                ++checks;
                // With inFrontAtCheck 3, two checks still see the program that was in front before
                // and the third sees 200. Zero needs its own test, because checks >= 0 would hold
                // at once.
                return c.inFrontAtCheck != 0 && checks >= c.inFrontAtCheck ? activated : c.frontBefore;
            },
            .runningApplications =
                [] {
                    return std::vector<RunningApplication>{{200, "org.editor", false}};
                },
            .activate = [&](std::int32_t pid) { activated = pid; },
        };
        const auto start = scheduler->now();
        std::optional<std::chrono::nanoseconds> finishedAfter;
        // No bundle is given, so the missing process 999 has no other instance to fall back on.
        FocusReturn::refocusTargetApplication(scheduler, workspace, c.pid, std::nullopt,
                                              [&] { finishedAfter = scheduler->now() - start; });
        // Far longer than the slowest case of 120ms, so an empty scheduler afterwards shows that
        // the checking ended by itself.
        scheduler->advance(1s);
        EXPECT_EQ(activated, c.activated) << c.name;
        // The completion has to run even when nothing was activated, and the next line
        // dereferences its time.
        ASSERT_TRUE(finishedAfter.has_value()) << c.name;
        EXPECT_EQ(*finishedAfter, c.duration) << c.name;
        EXPECT_EQ(checks, c.checks) << c.name;
        EXPECT_EQ(scheduler->pendingCount(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace glimmet

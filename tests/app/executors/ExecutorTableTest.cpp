/*
 * Checks which executor a table hands out for a kind of action, which claims it turns down and
 * which kinds it leaves uncovered, and that haptic feedback obeys its switch. The stub executors
 * answer with a fixed word, so the message that run() brings back tells which of them the table
 * chose.
 */
#include <gtest/gtest.h>

#include "app/executors/ExecutorTable.h"
#include "app/executors/HapticFeedback.h"
#include "app/platform/fake/FakeHapticPerformer.h"

namespace glimmet {
namespace {

// Claims the kinds it is given and answers every request with the same success, without looking at
// the kind. The completion is called before execute() returns, which run() relies on.
class StubExecutor final : public ActionExecutor {
  public:
    explicit StubExecutor(std::vector<ActionKind> kinds, std::string answer)
        : kinds_(std::move(kinds)), answer_(std::move(answer)) {}
    std::vector<ActionKind> supportedKinds() const override { return kinds_; }
    void execute(const ActionExecutionRequest&, Completion completion) override {
        completion(ActionExecutionResult::success(answer_));
    }

  private:
    std::vector<ActionKind> kinds_;
    std::string answer_;
};

// Reads the answer straight after execute(), so it suits only executors that answer at once;
// otherwise out would still be empty when it is dereferenced.
ActionExecutionResult run(ActionExecutor& executor, ActionKind kind) {
    ActionDescriptor action;
    action.kind = kind;
    std::optional<ActionExecutionResult> out;
    executor.execute(ActionExecutionRequest{action, {}, {}, {}},
                     [&out](ActionExecutionResult result) { out = std::move(result); });
    return *out;
}

TEST(ExecutorTableTest, RoutesEachKindToTheFirstExecutorThatDeclaredIt) {
    ExecutorTable table;
    EXPECT_TRUE(table
                    .add(std::make_unique<StubExecutor>(
                        std::vector{ActionKind::copy, ActionKind::cut, ActionKind::paste}, "clipboard"))
                    .empty());
    // Both executors claim paste. The later claim is returned as refused, while search from the
    // same executor is still accepted, so one conflict does not cost an executor its other kinds.
    const auto refused = table.add(
        std::make_unique<StubExecutor>(std::vector{ActionKind::paste, ActionKind::search}, "search"));
    EXPECT_EQ(refused, std::vector{ActionKind::paste});

    EXPECT_EQ(run(*table.executorFor(ActionKind::cut), ActionKind::cut).message(), "clipboard");
    EXPECT_EQ(run(*table.executorFor(ActionKind::paste), ActionKind::paste).message(), "clipboard");
    EXPECT_EQ(run(*table.executorFor(ActionKind::search), ActionKind::search).message(), "search");
    EXPECT_EQ(table.executorFor(ActionKind::math), nullptr);
    // Adding null is allowed and reports no refused kinds.
    EXPECT_EQ(table.add(nullptr), std::vector<ActionKind>{});
}

TEST(ExecutorTableTest, UncoveredKindsAndTheirWarning) {
    ExecutorTable table;
    EXPECT_EQ(table.uncoveredKinds().size(), allCases<ActionKind>().size());
    std::vector<ActionKind> all(allCases<ActionKind>().begin(), allCases<ActionKind>().end());
    // Leaves askAI as the one kind nobody claims, so the table must name exactly that one below.
    all.erase(std::find(all.begin(), all.end(), ActionKind::askAI));
    // A kind declared twice by the same executor is one claim, not a conflict.
    all.push_back(ActionKind::copy);
    EXPECT_TRUE(table.add(std::make_unique<StubExecutor>(all, "all")).empty());
    EXPECT_EQ(table.uncoveredKinds(), std::vector{ActionKind::askAI});
    EXPECT_EQ(ExecutorTable::missingExecutorWarning(ActionKind::askAI), "No executor registered for askAI");
}

TEST(HapticFeedbackTest, PlaysOnlyWhenEnabled) {
    FakeHapticPerformer performer;
    HapticFeedback::performIfEnabled(performer, false);
    EXPECT_EQ(performer.count, 0);
    HapticFeedback::performIfEnabled(performer, true);
    EXPECT_EQ(performer.count, 1);
}

}  // namespace
}  // namespace glimmet

/*
 * Checks how a plan made of a visible and an overflow list answers questions about the two
 * together: whether it is empty, whether anything overflows and the combined order. Equality is
 * checked as well, which looks at the split and not only at the combined list.
 */
#include <gtest/gtest.h>

#include "core/actions/ActionBarPlan.h"

namespace glimmet {
namespace {

ActionDescriptor action(ActionKind kind) {
    return ActionDescriptor(std::string(rawValue(kind)), kind, "t");
}

TEST(ActionBarPlanTest, EmptinessOverflowAndFullOrder) {
    const auto a = action(ActionKind::copy);
    const auto b = action(ActionKind::search);
    const auto c = action(ActionKind::translate);
    struct Case {
        ActionBarPlan plan;
        bool isEmpty;
        bool hasOverflow;
        std::vector<ActionDescriptor> all;
    };
    // The second row has nothing visible but one overflow action, so it is not empty: both lists
    // count. The last row shows the order, visible actions first and then the overflow.
    const Case cases[] = {
        {{}, true, false, {}},
        {{{}, {c}}, false, true, {c}},
        {{{a, b}, {}}, false, false, {a, b}},
        {{{a, b}, {c}}, false, true, {a, b, c}},
    };
    for (const auto& cs : cases) {
        EXPECT_EQ(cs.plan.isEmpty(), cs.isEmpty);
        EXPECT_EQ(cs.plan.hasOverflow(), cs.hasOverflow);
        EXPECT_EQ(cs.plan.allActions(), cs.all);
    }
}

TEST(ActionBarPlanTest, SameActionsSplitDifferentlyAreDifferentPlans) {
    const auto a = action(ActionKind::copy);
    const auto b = action(ActionKind::search);
    const ActionBarPlan one{{a}, {b}};
    const ActionBarPlan two{{a, b}, {}};
    // Both list copy and then search, so only the place of the split, after one or after two, can
    // make the plans differ.
    EXPECT_EQ(one.allActions(), two.allActions());
    EXPECT_NE(one, two);
    EXPECT_EQ(one, (ActionBarPlan{{a}, {b}}));
}

}  // namespace
}  // namespace glimmet

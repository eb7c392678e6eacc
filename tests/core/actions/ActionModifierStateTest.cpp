/*
 * Checks the set of modifier keys as a bit mask: the fixed bit of each key, union and
 * intersection, adding and removing, and building a set from four key flags. The expected numbers
 * are written out because the bits are stored values and must not be renumbered.
 */
#include <gtest/gtest.h>

#include "core/actions/ActionModifierState.h"

namespace glimmet {
namespace {

using M = ActionModifierState;

TEST(ActionModifierStateTest, MembersKeepTheirStoredBits) {
    EXPECT_EQ(M::shift.rawValue, 1u);
    EXPECT_EQ(M::option.rawValue, 2u);
    EXPECT_EQ(M::command.rawValue, 4u);
    EXPECT_EQ(M::control.rawValue, 8u);
    EXPECT_TRUE(M().isEmpty());
}

TEST(ActionModifierStateTest, ListOfMembersIsTheirUnion) {
    const M both{M::shift, M::command};
    // 1 for shift and 4 for command give 5.
    EXPECT_EQ(both.rawValue, 5u);
    EXPECT_TRUE(both.contains(M::shift));
    EXPECT_TRUE(both.contains(M::command));
    EXPECT_FALSE(both.contains(M::option));
    EXPECT_FALSE(both.contains(M{M::shift, M::option}));  // every member of the argument must be held
    EXPECT_EQ(both, M::shift | M::command);
    EXPECT_EQ(both & M::command, M::command);
}

TEST(ActionModifierStateTest, InsertAndRemoveTouchOnlyTheirMember) {
    M state(M::control);
    // The second insert changes nothing: 8 | 2 is 10 however often it is done, while adding the
    // bit again would give 12.
    state.insert(M::option);
    state.insert(M::option);
    EXPECT_EQ(state.rawValue, 10u);
    state.remove(M::control);
    state.remove(M::shift);  // not held: nothing happens
    EXPECT_EQ(state, M::option);
}

TEST(ActionModifierStateTest, FromKeysMapsEachKeyToItsBit) {
    struct Case {
        bool shift, option, command, control;
        unsigned raw;
    };
    // One key at a time shows that no two flags are mixed up, and all four together give 1 + 2 + 4
    // + 8 = 15.
    for (const Case c : {Case{false, false, false, false, 0}, Case{true, false, false, false, 1},
                         Case{false, true, false, false, 2}, Case{false, false, true, false, 4},
                         Case{false, false, false, true, 8}, Case{true, true, true, true, 15}}) {
        EXPECT_EQ(M::fromKeys(c.shift, c.option, c.command, c.control).rawValue, c.raw);
    }
}

}  // namespace
}  // namespace glimmet

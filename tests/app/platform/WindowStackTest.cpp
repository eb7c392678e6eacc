#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/platform/linux/WindowStack.h"

namespace glimmet {
namespace {

using Shape = WindowStack::Shape;

WindowStack::Child child(unsigned long id, int x, int y, int width, int height, int border = 0,
                         Shape shape = Shape::plain) {
    return WindowStack::Child{id, x, y, width, height, border, true, shape};
}

// Window 1 at the bottom (0,0 100x100), 2 over it (50,50 100x100, a 5 px border), 3 on top with
// an empty input shape over both, 4 on top of all with a shape of its own (200,0 50x50).
WindowStack sample() {
    return WindowStack({child(1, 0, 0, 100, 100), child(2, 50, 50, 100, 100, 5),
                        child(3, 0, 0, 300, 300, 0, Shape::noInput),
                        child(4, 200, 0, 50, 50, 0, Shape::unknown)});
}

TEST(WindowStackTest, FindsTheChildThePointerFindsAtEachPoint) {
    struct Case {
        const char* what;
        int x;
        int y;
        std::optional<unsigned long> expected;
    };
    const std::vector<Case> cases = {
        {"the bottom window alone", 10, 10, 1},
        {"its far edge is outside", 100, 10, 0},
        {"where two overlap, the upper", 60, 60, 2},
        {"the border's outer corner", 50, 50, 2},
        {"the border's far edge, inside", 159, 159, 2},
        {"past the border", 160, 160, 0},
        {"a window with a shape of its own: not told", 210, 10, std::nullopt},
        {"no window", 280, 280, 0},
    };
    const WindowStack stack = sample();
    for (const auto& c : cases) {
        EXPECT_EQ(stack.childAt(c.x, c.y), c.expected) << c.what;
    }
    ASSERT_NE(stack.unsureAt(210, 10), nullptr);
    EXPECT_EQ(stack.unsureAt(210, 10)->id, 4UL);
    EXPECT_EQ(stack.unsureAt(60, 60), nullptr);
}

TEST(WindowStackTest, FollowsTheNoticesAndRefusesWhatItCannotFollow) {
    WindowStack stack = sample();
    // Moved under the bottom window, then over it again.
    EXPECT_TRUE(stack.configured(2, 50, 50, 100, 100, 5, 0));
    EXPECT_EQ(stack.childAt(60, 60), 1UL);
    EXPECT_TRUE(stack.configured(2, 50, 50, 100, 100, 5, 1));
    EXPECT_EQ(stack.childAt(60, 60), 2UL);
    EXPECT_TRUE(stack.placed(1, true));
    EXPECT_EQ(stack.childAt(60, 60), 1UL);
    EXPECT_TRUE(stack.shown(1, false));
    EXPECT_EQ(stack.childAt(60, 60), 2UL);
    EXPECT_TRUE(stack.moved(2, 400, 400));
    EXPECT_EQ(stack.childAt(60, 60), 0UL);
    // A new window is not shown until it is mapped; its shape is read later.
    EXPECT_TRUE(stack.created(child(5, 0, 0, 50, 50, 0, Shape::unknown)));
    EXPECT_EQ(stack.childAt(10, 10), 0UL);
    EXPECT_TRUE(stack.shown(5, true));
    EXPECT_EQ(stack.childAt(10, 10), std::nullopt);
    EXPECT_TRUE(stack.reshaped(5, Shape::plain));
    EXPECT_EQ(stack.childAt(10, 10), 5UL);
    EXPECT_TRUE(stack.destroyed(5));
    EXPECT_EQ(stack.childAt(10, 10), 0UL);

    EXPECT_FALSE(stack.shown(9, true)) << "a window it does not know";
    EXPECT_FALSE(stack.configured(1, 0, 0, 10, 10, 0, 9)) << "above a window it does not know";
    EXPECT_FALSE(stack.created(child(1, 0, 0, 10, 10))) << "made twice";
}

}  // namespace
}  // namespace glimmet

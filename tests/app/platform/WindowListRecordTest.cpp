#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/platform/linux/WindowListRecord.h"

namespace glimmet {
// Named: the folder's tests compile in batches, where another file's sample() is seen.
namespace window_list_record_test {

using RecordNotice = WindowListRecord::Notice;
using NoticeKind = RecordNotice::Kind;

constexpr unsigned long rootWindow = 1;
// Window 10 in frame 11; window 20 in a wrapper 22 in frame 21; 30 listed but not shown, unframed.
constexpr unsigned long stacking = 100;
constexpr unsigned long activeWindow = 101;
constexpr unsigned long state = 200;
constexpr unsigned long opacity = 201;
constexpr unsigned long title = 300;

WindowDescription shown(std::int64_t number) {
    WindowDescription window;
    window.number = number;
    window.ownerPID = static_cast<std::int32_t>(number) + 1000;
    window.layer = 0;
    window.bounds = AtSpiRect{10, 20, 300, 200};
    return window;
}

WindowListRecord sample() {
    WindowListRecord record(rootWindow, stacking, {state, opacity});
    record.keep(std::vector<WindowDescription>{shown(20), shown(10)}, {10, 20, 30}, {11, 22, 21});
    return record;
}

TEST(WindowListRecordTest, KeepsTheListUntilANoticeCanChangeIt) {
    struct Case {
        const char* what;
        RecordNotice notice;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"another window became active", {NoticeKind::property, rootWindow, rootWindow, activeWindow}, true},
        {"a window's state (hidden, above)", {NoticeKind::property, 10, 10, state}, false},
        {"a window's opacity", {NoticeKind::property, 20, 20, opacity}, false},
        {"the state of a listed window not shown", {NoticeKind::property, 30, 30, state}, false},
        {"a window's title", {NoticeKind::property, 10, 10, title}, true},
        {"a frame's own property", {NoticeKind::property, 11, 11, state}, true},
        {"a window moved by its frame", {NoticeKind::configure, rootWindow, 11, 0}, false},
        {"the window manager's synthetic move", {NoticeKind::configure, 10, 10, 0}, false},
        {"a wrapper inside a frame resized", {NoticeKind::configure, 22, 22, 0}, false},
        {"a frame restacked by a circulation", {NoticeKind::circulate, rootWindow, 21, 0}, false},
        {"a frame hidden", {NoticeKind::unmap, rootWindow, 21, 0}, false},
        {"a frame shown", {NoticeKind::map, rootWindow, 11, 0}, false},
        {"a window hidden", {NoticeKind::unmap, 20, 20, 0}, false},
        {"a window destroyed", {NoticeKind::destroy, 10, 10, 0}, false},
        {"a frame destroyed", {NoticeKind::destroy, rootWindow, 11, 0}, false},
        {"a window moved by gravity", {NoticeKind::gravity, 20, 20, 0}, false},
        {"a window put in another frame", {NoticeKind::reparent, 10, 10, 0}, false},
        {"a window unframed", {NoticeKind::reparent, rootWindow, 10, 0}, false},
        {"a menu shown", {NoticeKind::map, rootWindow, 50, 0}, true},
        {"a menu moved", {NoticeKind::configure, rootWindow, 50, 0}, true},
        {"a menu gone", {NoticeKind::destroy, rootWindow, 50, 0}, true},
        {"a new window", {NoticeKind::create, rootWindow, 51, 0}, true},
        {"a window it does not know", {NoticeKind::configure, 60, 60, 0}, false},
        {"a window it does not know, destroyed", {NoticeKind::destroy, 60, 60, 0}, false},
        {"an error", {NoticeKind::error, 0, 0, 0}, false},
        {"a message to the rootWindow", {NoticeKind::other, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        WindowListRecord record = sample();
        EXPECT_EQ(record.follow(c.notice), c.holds) << c.what;
        EXPECT_EQ(record.holds(), c.holds) << c.what;
        if (c.holds) {
            ASSERT_TRUE(record.list()) << c.what;
            EXPECT_EQ(*record.list(), (std::vector<WindowDescription>{shown(20), shown(10)})) << c.what;
        }
    }
}

// The window manager writes the stacking list on every raise, mostly as it was: the record then
// waits for the list read after the notice, and holds again only if it is the one it was read with.
TEST(WindowListRecordTest, ANewStackingListIsConfirmedBeforeTheRecordAnswersAgain) {
    struct Case {
        const char* what;
        std::vector<unsigned long> now;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"written again as it was", {10, 20, 30}, true},
        {"restacked", {20, 10, 30}, false},
        {"a window more", {10, 20, 30, 40}, false},
        {"a window less", {10, 20}, false},
        {"no list any more", {}, false},
    };
    for (const auto& c : cases) {
        WindowListRecord record = sample();
        EXPECT_TRUE(record.follow({NoticeKind::property, rootWindow, rootWindow, stacking})) << c.what;
        EXPECT_FALSE(record.holds()) << c.what;
        EXPECT_TRUE(record.awaitsStacking()) << c.what;
        record.confirmStacking(c.now);
        EXPECT_EQ(record.holds(), c.holds) << c.what;
        EXPECT_FALSE(record.awaitsStacking()) << c.what;
        EXPECT_EQ(record.list().has_value(), c.holds) << c.what;
    }
    // What comes while it waits still counts: a frame moved meanwhile drops it whatever the list.
    WindowListRecord record = sample();
    record.follow({NoticeKind::property, rootWindow, rootWindow, stacking});
    EXPECT_FALSE(record.follow({NoticeKind::configure, rootWindow, 11, 0}));
    record.confirmStacking({10, 20, 30});
    EXPECT_FALSE(record.holds());
}

TEST(WindowListRecordTest, HoldsNothingOnceDroppedUntilTheNextRead) {
    WindowListRecord record(rootWindow, stacking, {state});
    EXPECT_FALSE(record.holds());
    EXPECT_FALSE(record.follow({NoticeKind::other, 0, 0, 0}));

    // No stacking list is an answer too: the window manager has none yet.
    record.keep(std::nullopt, {}, {});
    EXPECT_TRUE(record.holds());
    EXPECT_FALSE(record.list());

    record.keep(std::vector<WindowDescription>{shown(10)}, {10}, {11});
    EXPECT_FALSE(record.follow({NoticeKind::configure, rootWindow, 11, 0}));
    // Dropped, it follows nothing more, even what it would have kept.
    EXPECT_FALSE(record.follow({NoticeKind::property, 10, 10, title}));
    EXPECT_FALSE(record.list());

    // A new read watches its own windows: the old frame is another program's window now.
    record.keep(std::vector<WindowDescription>{shown(40)}, {40}, {41});
    EXPECT_TRUE(record.follow({NoticeKind::configure, rootWindow, 11, 0}));
    EXPECT_FALSE(record.follow({NoticeKind::configure, rootWindow, 41, 0}));
}

}  // namespace window_list_record_test
}  // namespace glimmet

/*
 * Exercises ActionsPageModel: reordering by move, arrow and drag, the action switches, the single
 * open drawer, the preview with its info row, and the timed feedback line. Tests write their
 * starting state straight into surface.configValue, call the model, then compare the config and
 * the calls the surface recorded. Time passes only through clock, the virtual scheduler that the
 * model also receives, so no test waits. Orders are spelled with the short constants below, where
 * Y is the one kind that orderOf leaves disabled and U is the custom kind that the visible list
 * leaves out.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/models/ActionsPageModel.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using testing_support::FakeControlSurface;
using namespace std::chrono_literals;

constexpr ActionKind A = ActionKind::translate;
constexpr ActionKind B = ActionKind::search;
constexpr ActionKind C = ActionKind::copy;
constexpr ActionKind X = ActionKind::cut;
constexpr ActionKind Y = ActionKind::paste;
constexpr ActionKind Z = ActionKind::math;
constexpr ActionKind U = ActionKind::custom;

// Enables every kind but Y. The single disabled flag works as a marker that shows whether flags
// stay with their entries when the order changes.
std::vector<ActionPreference> orderOf(std::initializer_list<ActionKind> kinds) {
    std::vector<ActionPreference> order;
    for (const ActionKind kind : kinds) {
        order.push_back({kind, kind != Y});
    }
    return order;
}

// Drops the flags, so that two orders can be compared by sequence alone.
std::vector<ActionKind> kindsOf(const std::vector<ActionPreference>& order) {
    std::vector<ActionKind> kinds;
    for (const auto& entry : order) {
        kinds.push_back(entry.id);
    }
    return kinds;
}

class ActionsPageModelTest : public ::testing::Test {
  protected:
    ActionsPageModelTest() {
        // Direct assignment is not recorded in surface.calls, so a count of "updateConfig" covers
        // only what the model writes. The tests rely on this whenever they set configValue
        // themselves.
        surface.configValue = AppConfig::defaultConfig();
        surface.configValue.language = "en";
        model.onStateChanged = [this] { ++stateChanges; };
    }

    std::size_t countCalls(const std::string& name) const {
        return static_cast<std::size_t>(std::ranges::count(surface.calls, name));
    }

    // Must come before clock and model: clock refers to its scheduler and model is constructed
    // from both.
    FakeControlSurface surface;
    VirtualScheduler& clock = surface.virtualScheduler;
    ActionsPageModel model{surface, surface.virtualScheduler};
    int stateChanges = 0;
};

// movedOrder takes an order and returns a new one, so these cases need neither the config nor the
// surface.
TEST_F(ActionsPageModelTest, MovedOrderPutsTheEntryAtTheTargetsIndex) {
    struct Case {
        std::vector<ActionPreference> order;
        ActionKind from;
        ActionKind to;
        std::vector<ActionKind> expected;
    };
    // The target index is the one before the entry is removed. In the first case A moves from 1 to
    // 3: removing it leaves X, Y, B, Z, and inserting at 3 gives X, Y, B, A, Z. So an entry moved
    // down lands after the target and one moved up lands before it. In the second case A goes from
    // 3 to 1, ahead of B.
    const std::vector<Case> cases{
        {orderOf({X, A, Y, B, Z}), A, B, {X, Y, B, A, Z}},
        {orderOf({X, B, Y, A, Z}), A, B, {X, A, B, Y, Z}},
        {orderOf({A, B, C}), A, C, {B, C, A}},
        {orderOf({A, B, C}), C, A, {C, A, B}},
        // A custom entry between the two indices shifts by one like any other.
        {orderOf({A, U, B, C}), A, B, {U, B, A, C}},
        {orderOf({A, B, U, C}), C, B, {A, C, B, U}},
        // A custom entry outside keeps its place.
        {orderOf({U, A, B}), B, A, {U, B, A}},
        // A kind listed twice moves its first entry only.
        {orderOf({A, B, A, C}), A, C, {B, A, C, A}},
    };
    for (const Case& c : cases) {
        const auto moved = ActionsPageModel::movedOrder(c.order, c.from, c.to);
        ASSERT_TRUE(moved.has_value());
        EXPECT_EQ(kindsOf(*moved), c.expected);
        // Flags travel with their entries.
        for (const auto& entry : *moved) {
            // Wherever paste ends up it must still be the disabled entry, and the rest must still
            // be enabled.
            EXPECT_EQ(entry.enabled, entry.id != Y);
        }
    }
    // No order is returned when source and target are the same kind or when either is absent,
    // which lets a caller tell that there is nothing to write.
    EXPECT_FALSE(ActionsPageModel::movedOrder(orderOf({A, B}), A, A));
    EXPECT_FALSE(ActionsPageModel::movedOrder(orderOf({A, B}), A, C));
    EXPECT_FALSE(ActionsPageModel::movedOrder(orderOf({A, B}), C, A));
}

TEST_F(ActionsPageModelTest, MoveActionWritesOnceAndOnlyWhenSomethingMoves) {
    surface.configValue.actionOrder = orderOf({A, B, C});
    model.moveAction(A, A);
    // qrCode is not in this three-entry order, so the move has no target and must not touch the
    // config.
    model.moveAction(A, ActionKind::qrCode);
    EXPECT_EQ(countCalls("updateConfig"), 0u);
    model.moveAction(A, C);
    EXPECT_EQ(kindsOf(surface.configValue.actionOrder), (std::vector{B, C, A}));
    EXPECT_EQ(countCalls("updateConfig"), 1u);
}

// This overload takes a step of -1 or +1 instead of a target kind, and counts its steps over
// visible entries only.
TEST_F(ActionsPageModelTest, ArrowsSwapWithTheVisibleNeighbourAcrossACustomEntry) {
    struct Case {
        std::vector<ActionPreference> order;
        ActionKind kind;
        int delta;
        std::vector<ActionKind> expected;
    };
    // With A, U, B, C, moving B by -1 skips the custom U and puts B at A's index, giving B, A, U,
    // C. Moving A by +1 puts it at B's old index 2, giving U, B, A, C. A step past either end, or
    // a kind that is not in the order, changes nothing.
    const std::vector<Case> cases{
        {orderOf({A, B, C}), B, -1, {B, A, C}},       {orderOf({A, B, C}), C, +1, {A, B, C}},
        {orderOf({A, B, C}), A, -1, {A, B, C}},       {orderOf({A, U, B, C}), B, -1, {B, A, U, C}},
        {orderOf({A, U, B, C}), A, +1, {U, B, A, C}}, {orderOf({A, B}), C, +1, {A, B}},
    };
    for (const Case& c : cases) {
        surface.configValue.actionOrder = c.order;
        model.moveAction(c.kind, c.delta);
        EXPECT_EQ(kindsOf(surface.configValue.actionOrder), c.expected);
    }
}

TEST_F(ActionsPageModelTest, RestoringTheDefaultOrderKeepsFlagsAndNotifiesOnce) {
    // A reference to the live vector, so the later checks read what the model has written into the
    // config.
    auto& order = surface.configValue.actionOrder;
    EXPECT_TRUE(model.isDefaultOrder());
    // Flags alone do not make the order differ.
    order[0].enabled = !order[0].enabled;
    EXPECT_TRUE(model.isDefaultOrder());

    model.moveAction(ActionKind::search, ActionKind::spelling);
    model.setActionEnabled(ActionKind::ruvoRule, true);
    model.setActionEnabled(ActionKind::search, false);
    // Stands for a stored order that lacks a kind, which restoring has to add back.
    order.erase(std::ranges::find(order, ActionKind::qrCode, &ActionPreference::id));
    EXPECT_FALSE(model.isDefaultOrder());
    // This flag was flipped above, so it differs from the default, and finding it again after the
    // restore shows that flags are carried over and not reset.
    const bool firstFlag = order[1].enabled;  // spelling, shifted down by one

    // Emptied so that the exact comparison below covers the restore alone: one config write, then
    // one notice, in that order.
    surface.calls.clear();
    model.restoreDefaultOrder();
    EXPECT_TRUE(model.isDefaultOrder());
    EXPECT_EQ(kindsOf(order), kindsOf(ActionPreference::defaultOrder()));
    EXPECT_TRUE(surface.configValue.isActionEnabled(ActionKind::ruvoRule));
    EXPECT_FALSE(surface.configValue.isActionEnabled(ActionKind::search));
    EXPECT_EQ(surface.configValue.isActionEnabled(ActionKind::spelling), firstFlag);
    // A kind missing from the stored order comes back with its default flag.
    EXPECT_TRUE(surface.configValue.isActionEnabled(ActionKind::qrCode));
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"updateConfig", "showNotice:Restored default action order"}));

    surface.configValue.language = "ZH-hant";
    surface.calls.clear();
    // The order is already the default here, yet the notice is still shown. The mixed-case
    // language code selects the Chinese text.
    model.restoreDefaultOrder();
    EXPECT_EQ(countCalls("showNotice:已恢复默认动作排序"), 1u);
}

TEST_F(ActionsPageModelTest, OrderedPreferencesLeaveOutCustomEntries) {
    surface.configValue.actionOrder = orderOf({A, U, Y, B});
    EXPECT_EQ(kindsOf(model.orderedPreferences()), (std::vector{A, Y, B}));
    // Only A and B count. Y is disabled, and U is enabled but custom, so it is left out of the
    // count as well as the list.
    EXPECT_EQ(model.enabledActionCount(), 2);
}

TEST_F(ActionsPageModelTest, EcosystemSwitchesWriteTheirFlagInTheSameEdit) {
    auto& config = surface.configValue;
    model.setActionEnabled(ActionKind::ruvoRule, true);
    EXPECT_TRUE(config.isActionEnabled(ActionKind::ruvoRule));
    EXPECT_TRUE(config.ecosystem.enableRuvoAction);
    model.setActionEnabled(ActionKind::ruvoRule, false);
    EXPECT_FALSE(config.isActionEnabled(ActionKind::ruvoRule));
    EXPECT_FALSE(config.ecosystem.enableRuvoAction);
    // Two switches made two writes, so the entry's flag and the ecosystem flag change within a
    // single edit and cannot be published apart.
    EXPECT_EQ(countCalls("updateConfig"), 2u);
    // Switching ruvoRule on opens no drawer, unlike pallidoSearch with a blank address below.
    EXPECT_EQ(model.expandedKind(), std::nullopt);

    // Switched on with a blank address, the media library opens its drawer in place of another.
    model.toggleExpanded(ActionKind::terminal);
    // Whitespace alone counts as a blank address.
    config.ecosystem.pallidoBaseURL = "  \n";
    model.setActionEnabled(ActionKind::pallidoSearch, true);
    EXPECT_TRUE(config.isActionEnabled(ActionKind::pallidoSearch));
    EXPECT_TRUE(config.ecosystem.enablePallidoAction);
    EXPECT_EQ(model.expandedKind(), ActionKind::pallidoSearch);

    // With an address, or switched off, the open drawer stays as it is.
    model.toggleExpanded(ActionKind::terminal);
    config.ecosystem.pallidoBaseURL = "http://nas.local";
    model.setActionEnabled(ActionKind::pallidoSearch, true);
    model.setActionEnabled(ActionKind::pallidoSearch, false);
    EXPECT_EQ(model.expandedKind(), ActionKind::terminal);
    EXPECT_FALSE(config.ecosystem.enablePallidoAction);
}

// Like a move, the switch acts on the first match when a kind is listed twice; the later entry
// keeps its flag.
TEST_F(ActionsPageModelTest, TheSwitchChangesTheFirstEntryOfAKindOnly) {
    surface.configValue.actionOrder = orderOf({A, B, A});
    model.setActionEnabled(A, false);
    EXPECT_FALSE(surface.configValue.actionOrder[0].enabled);
    EXPECT_TRUE(surface.configValue.actionOrder[2].enabled);
}

TEST_F(ActionsPageModelTest, OnlyKindsWithOptionsExpandAndOneDrawerIsOpenAtATime) {
    // Spelling and cut have no options, so toggling them leaves every drawer closed.
    model.toggleExpanded(ActionKind::spelling);
    model.toggleExpanded(ActionKind::cut);
    EXPECT_EQ(model.expandedKind(), std::nullopt);
    model.toggleExpanded(ActionKind::search);
    model.toggleExpanded(ActionKind::polish);
    EXPECT_EQ(model.expandedKind(), ActionKind::polish);
    // The row of the open drawer is highlighted. The drag test below covers the other cause, a row
    // hovered during a drag.
    EXPECT_TRUE(model.isRowHighlighted(ActionKind::polish));
    model.toggleExpanded(ActionKind::polish);
    EXPECT_EQ(model.expandedKind(), std::nullopt);
}

TEST_F(ActionsPageModelTest, PreviewPlanSplitsAfterAtLeastThreeAndTheInfoRowCounts) {
    auto& config = surface.configValue;
    // Sets each flag by membership in the list and keeps all entries in place, so the total in the
    // count tag stays at 19.
    const auto enabledOnly = [&config](std::initializer_list<ActionKind> kinds) {
        for (auto& entry : config.actionOrder) {
            entry.enabled = std::ranges::find(kinds, entry.id) != kinds.end();
        }
    };

    auto info = model.previewInfo();
    EXPECT_EQ(info.countTag, "17 / 19 Enabled");
    // The two parts add up to the enabled count: 5 + 12 = 17.
    EXPECT_EQ(info.splitTag, "5 Primary · 12 Overflow");
    EXPECT_EQ(info.sizeText, "Size: Standard");
    EXPECT_FALSE(info.countMuted);
    config.language = "zh-Hans";
    info = model.previewInfo();
    EXPECT_EQ(info.countTag, "已启用 17 / 19");
    EXPECT_EQ(info.splitTag, "主行 5 项 · 折叠 12 项");
    EXPECT_EQ(info.sizeText, "尺寸：标准");
    config.language = "en";

    struct Case {
        std::int64_t maxVisible;
        std::size_t primary;
        std::size_t overflow;
    };
    enabledOnly({ActionKind::cut, ActionKind::copy, ActionKind::paste, ActionKind::dictionary});
    // Four actions are enabled. Limits of 0, 1 and 2 are raised to 3, leaving 3 primary and 1
    // overflow; limits of 4 and 9 fit all four, so there is no overflow and the split tag
    // disappears.
    for (const Case& c : std::vector<Case>{{0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {4, 4, 0}, {9, 4, 0}}) {
        config.maxVisibleActions = c.maxVisible;
        const ActionBarPlan plan = model.previewPlan();
        EXPECT_EQ(plan.primaryActions.size(), c.primary) << c.maxVisible;
        EXPECT_EQ(plan.overflowActions.size(), c.overflow) << c.maxVisible;
        EXPECT_EQ(model.previewInfo().splitTag.has_value(), c.overflow > 0);
    }

    // Nothing enabled: an empty plan, a muted count and no split.
    enabledOnly({});
    EXPECT_TRUE(model.previewPlan().isEmpty());
    info = model.previewInfo();
    EXPECT_EQ(info.countTag, "0 / 19 Enabled");
    EXPECT_TRUE(info.countMuted);
    EXPECT_FALSE(info.splitTag);
}

TEST_F(ActionsPageModelTest, AutomaticSkinsAreNamedInTheInfoRow) {
    // The fixed skin gives no tag. The two automatic ones are named in the interface language,
    // where plain "zh" is enough to select Chinese.
    const std::vector<std::tuple<CapsuleSkin, std::string, std::optional<std::string>>> cases{
        {CapsuleSkin::deepNavy, "en", std::nullopt},
        {CapsuleSkin::autoFollowSystem, "en", "Skin: Follow System"},
        {CapsuleSkin::autoHighContrast, "en", "Skin: Auto High Contrast"},
        {CapsuleSkin::autoFollowSystem, "zh", "当前材质：跟随系统"},
        {CapsuleSkin::autoHighContrast, "zh", "当前材质：自动反色高对比"},
    };
    for (const auto& [skin, language, expected] : cases) {
        surface.configValue.capsuleSkin = skin;
        surface.configValue.language = language;
        EXPECT_EQ(model.previewInfo().skinTag, expected);
    }
    model.setSkin(CapsuleSkin::liquidGlass);
    model.setDisplayMode(CapsuleDisplayMode::textOnly);
    EXPECT_EQ(surface.configValue.capsuleSkin, CapsuleSkin::liquidGlass);
    EXPECT_EQ(surface.configValue.capsuleDisplayMode, CapsuleDisplayMode::textOnly);
}

// The clicks come at 0 s and 1 s, so the clear moves from 2 s to 3 s.
TEST_F(ActionsPageModelTest, FeedbackLineClearsTwoSecondsAfterTheLastClick) {
    ActionDescriptor first;
    first.title = "Copy";
    ActionDescriptor second;
    second.title = "拷贝";

    model.handlePreviewAction(first);
    EXPECT_EQ(model.previewFeedbackText(), "✓ Simulated \"Copy\" — runs without stealing focus");
    clock.advance(1s);
    // Switched between the clicks, so the second message must pick its language when it is made.
    surface.configValue.language = "zh-Hans";
    model.handlePreviewAction(second);
    EXPECT_EQ(model.previewFeedbackText(), "✓ 预览触发「拷贝」—— 真实划词时零焦点抢占执行");
    // Now at 2.5 s, past the first click's deadline of 2 s. The text would be gone here if the
    // second click had not replaced the earlier clear.
    clock.advance(1500ms);
    EXPECT_TRUE(model.previewFeedbackText().has_value());
    // Reaches 3 s, two seconds after the second click.
    clock.advance(500ms);
    EXPECT_FALSE(model.previewFeedbackText().has_value());
    EXPECT_FALSE(model.isFeedbackClearPending());
}

TEST_F(ActionsPageModelTest, LeavingThePageCancelsTheFeedbackClear) {
    ActionDescriptor action;
    action.title = "Copy";
    model.handlePreviewAction(action);
    model.pageRemoved();
    EXPECT_FALSE(model.isFeedbackClearPending());
    clock.advance(5s);
    // The text is left as it was; only the clearing is gone.
    EXPECT_TRUE(model.previewFeedbackText().has_value());
    // Nothing may stay queued in the scheduler once the page has left, or a callback could run for
    // a page that is no longer shown.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ActionsPageModelTest, DragMovesOnEnterAndEveryEndClearsTheState) {
    surface.configValue.actionOrder = orderOf({A, B, C});
    // Entering without a drag from the list, or entering the dragged row, changes nothing.
    model.dragEntered(B);
    model.beginDrag(A);
    model.dragEntered(A);
    EXPECT_EQ(countCalls("updateConfig"), 0u);

    // The order changes on entering a row, before any drop: A moves to C's index, giving B, C, A.
    model.dragEntered(C);
    EXPECT_EQ(kindsOf(surface.configValue.actionOrder), (std::vector{B, C, A}));
    EXPECT_EQ(model.hoveredDropKind(), C);
    EXPECT_TRUE(model.isRowHighlighted(C));
    EXPECT_FALSE(model.isRowHighlighted(A));
    // Leaving a row that is not the hovered one is ignored, so an exit from the previous row that
    // arrives late cannot wipe the hover of the next.
    model.dragExited(B);
    EXPECT_EQ(model.hoveredDropKind(), C);
    model.dragExited(C);
    EXPECT_EQ(model.hoveredDropKind(), std::nullopt);

    // Released outside every row: the end of the drag still clears it.
    model.dragEntered(B);
    model.endDrag();
    EXPECT_EQ(model.draggingKind(), std::nullopt);
    EXPECT_EQ(model.hoveredDropKind(), std::nullopt);

    // A later drag from elsewhere crossing the rows moves nothing.
    const auto before = surface.configValue.actionOrder;
    // draggingKind is empty by now, and it is what separates a drag begun in this list from a
    // foreign one.
    model.dragEntered(C);
    model.dragEntered(A);
    EXPECT_EQ(surface.configValue.actionOrder, before);

    model.beginDrag(B);
    model.dragEntered(A);
    // The drop clears the same two fields as endDrag; the reordering belongs to dragEntered.
    model.performDrop();
    EXPECT_EQ(model.draggingKind(), std::nullopt);
    EXPECT_EQ(model.hoveredDropKind(), std::nullopt);
}

TEST_F(ActionsPageModelTest, LeavingThePageForgetsTheDrag) {
    model.beginDrag(A);
    model.dragEntered(B);
    // The same call that cancels the pending feedback clear also drops both drag fields, so a
    // returning page does not start in the middle of a drag.
    model.pageRemoved();
    EXPECT_EQ(model.draggingKind(), std::nullopt);
    EXPECT_EQ(model.hoveredDropKind(), std::nullopt);
}

}  // namespace
}  // namespace glimmet

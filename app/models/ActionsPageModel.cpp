/*
 * Drives the actions page: the order and switches of the actions, the open drawer, the preview
 * with its feedback text, and dragging rows. The order is read from the surface's config each time
 * and changed through updateConfig(), so no copy is kept that could go stale. Members hold only
 * passing page state, and a change to them is reported through onStateChanged or, for the preview
 * text, onFeedbackChanged. Rows are shown without the custom entry, while moves work on the full
 * order, so the two are matched by kind and not by index.
 */
#include "app/models/ActionsPageModel.h"

#include <algorithm>
#include <map>

#include "app/models/ActionsPageTexts.h"
#include "core/actions/ActionRegistry.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

ActionsPageModel::ActionsPageModel(ControlSurface& surface, Scheduler& scheduler)
    : surface_(surface), scheduler_(scheduler), drawers_(surface) {
    // Drawer changes take the same route as the page's own, so one listener covers both.
    drawers_.onStateChanged = [this] { changed(); };
}

ActionsPageModel::~ActionsPageModel() = default;

void ActionsPageModel::changed() {
    if (onStateChanged) {
        onStateChanged();
    }
}

// Without a dedicated listener the text change falls back to the general notification, so it is
// still announced.
void ActionsPageModel::feedbackChanged() {
    if (onFeedbackChanged) {
        onFeedbackChanged();
        return;
    }
    changed();
}

bool ActionsPageModel::isChineseUI() const {
    return ActionsPageTexts::isChineseUI(config().language);
}

// Positions in this list can differ from those in config().actionOrder, because custom entries are
// left out.
std::vector<ActionPreference> ActionsPageModel::orderedPreferences() const {
    std::vector<ActionPreference> rows;
    std::ranges::copy_if(config().actionOrder, std::back_inserter(rows),
                         [](const ActionPreference& entry) { return entry.id != ActionKind::custom; });
    return rows;
}

int ActionsPageModel::enabledActionCount() const {
    return static_cast<int>(std::ranges::count_if(orderedPreferences(), &ActionPreference::enabled));
}

// Only the sequence of kinds counts: a switched-off action does not make the order custom, but a
// missing or extra row does, since the lengths then differ.
bool ActionsPageModel::isDefaultOrder() const {
    const auto rows = orderedPreferences();
    const auto& defaults = ActionPreference::defaultOrder();
    return std::ranges::equal(
        rows, defaults, [](const ActionPreference& a, const ActionPreference& b) { return a.id == b.id; });
}

ActionBarPlan ActionsPageModel::previewPlan() const {
    std::vector<ActionDescriptor> actions =
        ActionRegistry::previewActions(config(), isChineseUI(), surface_.actionAvailability());
    // At least three actions go to the main row. The maximum is taken while the value is still
    // signed; a negative setting cast first would become a huge count. With six actions, a setting
    // of 4 gives 4 and 2, and a setting of 1 gives 3 and 3.
    const auto primaryCount = static_cast<std::size_t>(std::max<std::int64_t>(config().maxVisibleActions, 3));
    ActionBarPlan plan;
    if (actions.size() <= primaryCount) {
        plan.primaryActions = std::move(actions);
        return plan;
    }
    plan.primaryActions.assign(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(primaryCount));
    plan.overflowActions.assign(actions.begin() + static_cast<std::ptrdiff_t>(primaryCount), actions.end());
    return plan;
}

// The counts cover the visible rows, so five enabled out of eight reads "5 / 8 Enabled". The split
// tag is filled only when the preview plan overflows, and the skin tag only for the two automatic
// skins.
ActionsPageModel::PreviewInfo ActionsPageModel::previewInfo() const {
    const bool chinese = isChineseUI();
    const std::string enabled = std::to_string(enabledActionCount());
    const std::string total = std::to_string(orderedPreferences().size());
    PreviewInfo info;
    info.countTag = chinese ? "已启用 " + enabled + " / " + total : enabled + " / " + total + " Enabled";
    info.countMuted = enabledActionCount() == 0;
    if (const ActionBarPlan plan = previewPlan(); plan.hasOverflow()) {
        const std::string primary = std::to_string(plan.primaryActions.size());
        const std::string overflow = std::to_string(plan.overflowActions.size());
        info.splitTag = chinese ? "主行 " + primary + " 项 · 折叠 " + overflow + " 项"
                                : primary + " Primary · " + overflow + " Overflow";
    }
    if (config().capsuleSkin == CapsuleSkin::autoFollowSystem) {
        info.skinTag = chinese ? "当前材质：跟随系统" : "Skin: Follow System";
    } else if (config().capsuleSkin == CapsuleSkin::autoHighContrast) {
        info.skinTag = chinese ? "当前材质：自动反色高对比" : "Skin: Auto High Contrast";
    }
    info.sizeText =
        (chinese ? "尺寸：" : "Size: ") + ActionsPageTexts::sizeTitle(config().capsuleSize, chinese);
    return info;
}

// toggleExpanded() relies on this to ignore rows that have nothing to open.
bool ActionsPageModel::hasDrawer(ActionKind kind) {
    switch (kind) {
        case ActionKind::askAI:
        case ActionKind::polish:
        case ActionKind::search:
        case ActionKind::terminal:
        case ActionKind::reminders:
        case ActionKind::ruvoRule:
        case ActionKind::pallidoSearch:
            return true;
        default:
            return false;
    }
}

bool ActionsPageModel::isFeedbackClearPending() const {
    // The handle is null until the first preview click.
    return previewFeedbackTask_ != nullptr && previewFeedbackTask_->isPending();
}

bool ActionsPageModel::isRowHighlighted(ActionKind kind) const {
    // A row lights up when its drawer is open or a drag is over it; the dragged row itself never
    // counts as a drop target.
    return expandedKind_ == kind || (hoveredDropKind_ == kind && draggingKind_ != kind);
}

// Takes the sequence from the defaults and the switches from the given order: with defaults A, B
// and an order of B off, A on, the result is A on, B off. Kinds absent from the order keep their
// default switch, and kinds absent from the defaults are dropped.
std::vector<ActionPreference> ActionsPageModel::restoredOrder(const std::vector<ActionPreference>& order) {
    std::map<ActionKind, bool> flags;
    for (const ActionPreference& entry : order) {
        // try_emplace keeps the first entry when a kind occurs twice, which matches the
        // std::ranges::find lookups elsewhere.
        flags.try_emplace(entry.id, entry.enabled);
    }
    std::vector<ActionPreference> restored = ActionPreference::defaultOrder();
    for (ActionPreference& entry : restored) {
        if (const auto found = flags.find(entry.id); found != flags.end()) {
            entry.enabled = found->second;
        }
    }
    return restored;
}

void ActionsPageModel::restoreDefaultOrder() {
    const auto restored = restoredOrder(config().actionOrder);
    surface_.updateConfig([&restored](AppConfig& edited) { edited.actionOrder = restored; });
    surface_.showNotice(isChineseUI() ? "已恢复默认动作排序" : "Restored default action order");
}

// An empty result means there is nothing to do: both kinds are the same, or one is not in the
// order.
std::optional<std::vector<ActionPreference>> ActionsPageModel::movedOrder(
    const std::vector<ActionPreference>& order, ActionKind from, ActionKind to) {
    if (from == to) {
        return std::nullopt;
    }
    // Yields order.size() for a kind that is not found, which the check below tests for.
    const auto byKind = [&order](ActionKind kind) {
        return std::ranges::find(order, kind, &ActionPreference::id) - order.begin();
    };
    const auto i = byKind(from);
    const auto j = byKind(to);
    const auto size = static_cast<std::ptrdiff_t>(order.size());
    if (i == size || j == size) {
        return std::nullopt;
    }
    std::vector<ActionPreference> moved = order;
    // The moved entry ends at the target's former index; those in between shift towards the gap.
    if (i < j) {
        // Moving A onto C in A, B, C, D gives B, C, A, D.
        std::rotate(moved.begin() + i, moved.begin() + i + 1, moved.begin() + j + 1);
    } else {
        // Moving D onto B in A, B, C, D gives A, D, B, C.
        std::rotate(moved.begin() + j, moved.begin() + i, moved.begin() + i + 1);
    }
    return moved;
}

// Works on the full order, custom entries included, and leaves the config untouched when there is
// nothing to move.
void ActionsPageModel::moveAction(ActionKind from, ActionKind to) {
    auto moved = movedOrder(config().actionOrder, from, to);
    if (!moved) {
        return;
    }
    surface_.updateConfig([&moved](AppConfig& edited) { edited.actionOrder = std::move(*moved); });
}

// The step is counted in visible rows and then turned into a target kind, so a custom entry in
// between does not use up a step. In A, custom, B, moving A by 1 targets B and gives custom, B, A.
// Steps past either end are ignored and do not wrap.
void ActionsPageModel::moveAction(ActionKind kind, int delta) {
    const auto rows = orderedPreferences();
    const auto found = std::ranges::find(rows, kind, &ActionPreference::id);
    if (found == rows.end()) {
        return;
    }
    const auto target = (found - rows.begin()) + delta;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(rows.size())) {
        return;
    }
    moveAction(kind, rows[static_cast<std::size_t>(target)].id);
}

void ActionsPageModel::setActionEnabled(ActionKind kind, bool enabled) {
    surface_.updateConfig([kind, enabled](AppConfig& edited) {
        if (const auto entry = std::ranges::find(edited.actionOrder, kind, &ActionPreference::id);
            entry != edited.actionOrder.end()) {
            entry->enabled = enabled;
        }
        // These two kinds also have a switch in the ecosystem settings. Both are written in the
        // same edit, so no published config shows them apart.
        if (kind == ActionKind::pallidoSearch) {
            edited.ecosystem.enablePallidoAction = enabled;
        } else if (kind == ActionKind::ruvoRule) {
            edited.ecosystem.enableRuvoAction = enabled;
        }
    });
    // Without an address the media-library action does nothing: open its drawer to ask for one.
    if (kind == ActionKind::pallidoSearch && enabled &&
        unicode::trimWhitespaceAndNewlines(config().ecosystem.pallidoBaseURL).empty()) {
        setExpandedKind(ActionKind::pallidoSearch);
    }
}

void ActionsPageModel::setExpandedKind(std::optional<ActionKind> kind) {
    // The drawers are told only about a real change. Enabling the media-library action while its
    // drawer is already open comes through here too, and telling them again would replace the
    // address being typed with the saved one.
    const bool moved = expandedKind_ != kind;
    // Stored before the drawers are told, because they may call changed() at once and listeners
    // then read the open drawer.
    expandedKind_ = kind;
    if (moved) {
        drawers_.expandedKindChanged(kind);
    }
    changed();
}

void ActionsPageModel::toggleExpanded(ActionKind kind) {
    if (!hasDrawer(kind)) {
        return;
    }
    // There is a single open kind, so opening one drawer closes the one before it.
    setExpandedKind(expandedKind_ == kind ? std::nullopt : std::optional(kind));
}

void ActionsPageModel::setDisplayMode(CapsuleDisplayMode mode) {
    surface_.updateConfig([mode](AppConfig& edited) { edited.capsuleDisplayMode = mode; });
}

void ActionsPageModel::setSkin(CapsuleSkin skin) {
    surface_.updateConfig([skin](AppConfig& edited) { edited.capsuleSkin = skin; });
}

void ActionsPageModel::handlePreviewAction(const ActionDescriptor& action) {
    // The earlier clear is dropped first; left running, it would remove the new text too soon.
    // Every click therefore gets the full feedbackDuration.
    previewFeedbackTask_.reset();
    previewFeedbackText_ = isChineseUI()
                               ? "✓ 预览触发「" + action.title + "」—— 真实划词时零焦点抢占执行"
                               : "✓ Simulated \"" + action.title + "\" — runs without stealing focus";
    previewFeedbackTask_ = scheduler_.schedule(feedbackDuration, [this] {
        previewFeedbackText_.reset();
        feedbackChanged();
    });
    feedbackChanged();
}

// Also forgets a drop target left from an earlier drag, so no stale row stays highlighted.
void ActionsPageModel::beginDrag(ActionKind kind) {
    draggingKind_ = kind;
    hoveredDropKind_.reset();
    changed();
}

void ActionsPageModel::dragEntered(ActionKind target) {
    // Ignores rows entered when no drag began here, and the dragged row passing over itself.
    if (!draggingKind_ || *draggingKind_ == target) {
        return;
    }
    hoveredDropKind_ = target;
    changed();
    // The order is saved as the drag moves, not at the drop. Dragging A over B and then C in A, B,
    // C gives B, A, C and then B, C, A.
    moveAction(*draggingKind_, target);
}

void ActionsPageModel::dragExited(ActionKind target) {
    // Entering the next row may be reported before leaving the last one; the late exit must not
    // clear the newer target.
    if (hoveredDropKind_ == target) {
        hoveredDropKind_.reset();
        changed();
    }
}

// The order was already saved by dragEntered(), so only the drag state is left to clear.
void ActionsPageModel::performDrop() {
    endDrag();
}

void ActionsPageModel::endDrag() {
    // Makes a repeated end harmless: a drop followed by the end of the drag notifies once.
    if (!draggingKind_ && !hoveredDropKind_) {
        return;
    }
    draggingKind_.reset();
    hoveredDropKind_.reset();
    changed();
}

// Clears the drag without notifying, and cancels the scheduled clear so that it does not call the
// listeners after the page has been removed.
void ActionsPageModel::pageRemoved() {
    draggingKind_.reset();
    hoveredDropKind_.reset();
    if (previewFeedbackTask_) {
        previewFeedbackTask_->cancel();
    }
}

}  // namespace glimmet

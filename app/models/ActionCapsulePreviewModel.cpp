/*
 * Runs a sample action capsule whose buttons give feedback without carrying out the actions
 * themselves. The interaction object works on the view model and reports a chosen action to
 * performPreviewAction(), which tells the owner's callback, marks the action as successful and
 * schedules the return to idle. The setters pass changed settings to the same view model, so the
 * preview follows them without being rebuilt. View model, interaction and timed resets share one
 * scheduler.
 */
#include "app/models/ActionCapsulePreviewModel.h"

#include <chrono>

namespace glimmet {
namespace {

ActionDescriptor previewSample(std::string id, ActionKind kind, std::string title,
                               std::optional<std::string> shortTitle, std::string tooltip,
                               std::optional<ActionModifierHint> hint = std::nullopt) {
    return ActionDescriptor(std::move(id), kind, std::move(title), std::move(shortTitle), std::nullopt, false,
                            std::move(tooltip), std::move(hint));
}

// Builds the sample bar in one language, with five primary actions and three in the overflow, so
// the preview can show both parts. The ids must differ from one another, because feedback states
// are set and read by id.
ActionBarPlan buildSamplePlan(bool zh) {
    // Returns an owned string, as the descriptors take their texts by value or as optional
    // strings.
    const auto pick = [zh](const char* chinese, const char* english) {
        return std::string(zh ? chinese : english);
    };
    ActionBarPlan plan;
    plan.primaryActions = {
        previewSample("preview.copy", ActionKind::copy, pick("拷贝", "Copy"), std::nullopt,
                      pick("拷贝选中文本", "Copy selected text"),
                      ActionModifierHint{"⇧", pick("纯文本拷贝", "Copy Plain Text")}),
        previewSample("preview.search", ActionKind::search, pick("搜索", "Search"), std::nullopt,
                      pick("使用 Google 网页搜索", "Search the web with Google")),
        previewSample("preview.translate", ActionKind::translate, pick("译为中文", "To Chinese"),
                      std::nullopt, pick("划词即译并就地展示译文", "Translate selected text inline"),
                      ActionModifierHint{"⇧", pick("直接复制译文", "Copy Translation")}),
        previewSample("preview.askAI", ActionKind::askAI, pick("问 AI · ChatGPT", "Ask AI · ChatGPT"),
                      pick("问AI", "Ask AI"),
                      pick("唤醒已配置 AI 并带入选中文本", "Open the configured AI with the selected text"),
                      ActionModifierHint{"⌥", pick("粘贴并直接发送", "Paste & Send")}),
        previewSample("preview.reminders", ActionKind::reminders, pick("提醒", "Remind"), std::nullopt,
                      pick("添加到提醒事项", "Add selected text to Reminders")),
    };
    plan.overflowActions = {
        previewSample("preview.polish", ActionKind::polish, pick("文本润色", "Polish Text"),
                      pick("润色", "Polish"),
                      pick("调用 AI 模型自动润色（流畅自然）", "Polish text with AI (Natural)"),
                      ActionModifierHint{"⇧", pick("直接复制润色", "Copy Polished")}),
        previewSample("preview.dictionary", ActionKind::dictionary, pick("词典", "Dictionary"), std::nullopt,
                      pick("查询词典", "Look up in the Dictionary")),
        previewSample("preview.terminal", ActionKind::terminal, pick("终端", "Terminal"), std::nullopt,
                      pick("在终端中执行命令", "Run the command in the terminal")),
    };
    return plan;
}

}  // namespace

// Both languages are built on the first call, whichever is asked for, and live until the program
// ends. Callers can therefore keep the reference, and switching language costs no rebuild.
const ActionBarPlan& ActionCapsulePreviewModel::defaultSamplePlan(bool isChineseUI) {
    static const ActionBarPlan chinese = buildSamplePlan(true);
    static const ActionBarPlan english = buildSamplePlan(false);
    return isChineseUI ? chinese : english;
}

// Makes the view model without an interaction or success timers; the constructor below uses it and
// adds both. The state table starts empty.
std::unique_ptr<ActionCapsuleViewModel> ActionCapsulePreviewModel::makePreviewViewModel(
    Scheduler& scheduler, const ActionBarPlan& plan, CapsuleSkin skin, CapsuleSize size,
    CapsuleDisplayMode displayMode, CapsuleArrowDirection arrowDirection) {
    return std::make_unique<ActionCapsuleViewModel>(scheduler, plan, skin, size, displayMode, arrowDirection,
                                                    0.0, ActionCapsuleViewModel::StateTable{}, false,
                                                    std::nullopt, true);
}

// The interaction takes a reference to *model_, so model_ has to be declared before interaction_
// in the class: members are initialised in declaration order, not in the order written here.
ActionCapsulePreviewModel::ActionCapsulePreviewModel(Scheduler& scheduler, const ActionBarPlan& plan,
                                                     CapsuleSkin skin, CapsuleSize size,
                                                     CapsuleDisplayMode displayMode,
                                                     CapsuleArrowDirection arrowDirection,
                                                     PreviewActionCallback onAction)
    : scheduler_(scheduler),
      model_(makePreviewViewModel(scheduler, plan, skin, size, displayMode, arrowDirection)),
      interaction_(*model_, scheduler),
      onAction_(std::move(onAction)) {
    // The modifier state is dropped, so a press with a modifier held is handled like a plain one
    // even though the samples carry modifier hints. The handler captures this, which ties it to
    // the object's address.
    interaction_.setOnAction(
        [this](const ActionDescriptor& action, ActionModifierState) { performPreviewAction(action); });
}

ActionCapsulePreviewModel::~ActionCapsulePreviewModel() = default;

void ActionCapsulePreviewModel::performPreviewAction(const ActionDescriptor& action) {
    // The callback is optional; the success mark below appears with or without it.
    if (onAction_) {
        onAction_(action);
    }
    model_->setState(CapsuleActionFeedbackState::success, action.id);
    // Handles of resets that have already run are removed first, so the list does not grow with
    // every press. Those still pending stay, as other actions may be waiting for their marks to
    // end.
    std::erase_if(successResets_, [](const auto& call) { return !call->isPending(); });
    // Fractional seconds do not convert implicitly to a duration counted in whole ticks, hence the
    // explicit cast.
    const auto delay =
        std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(successMarkSeconds));
    // The id is copied into the closure, because the action reference need not last until the
    // timer fires.
    successResets_.push_back(scheduler_.schedule(delay, [this, id = action.id] {
        // The state may have changed in the meantime, so only a success mark is taken back. After
        // two quick presses of one action, the later timer finds it idle and does nothing.
        if (model_->state(id) == CapsuleActionFeedbackState::success) {
            model_->setState(CapsuleActionFeedbackState::idle, id);
        }
    }));
}

void ActionCapsulePreviewModel::setPlan(const ActionBarPlan& plan) {
    model_->setPlan(plan);
    // An open tooltip may describe an action that the new plan no longer has.
    model_->tooltipState().clear();
    // Without overflow actions an opened overflow would have nothing to show, so it is closed. If
    // the new plan has some, its open or closed state is kept.
    if (!plan.hasOverflow()) {
        model_->setShowingOverflow(false);
    }
}

void ActionCapsulePreviewModel::setSkin(CapsuleSkin skin) {
    model_->setSkin(skin);
}

void ActionCapsulePreviewModel::setSize(CapsuleSize size) {
    model_->setSize(size);
}

void ActionCapsulePreviewModel::setDisplayMode(CapsuleDisplayMode mode) {
    // The tooltip goes first, so one opened under the old display mode is not carried into the new
    // layout.
    model_->tooltipState().clear();
    model_->setDisplayMode(mode);
}

void ActionCapsulePreviewModel::setArrowDirection(CapsuleArrowDirection direction) {
    // updateArrow() takes direction and offset together, so the current offset is passed back to
    // change the direction alone.
    model_->updateArrow(direction, model_->arrowOffsetX());
}

}  // namespace glimmet

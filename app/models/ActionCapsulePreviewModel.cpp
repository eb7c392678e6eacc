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

ActionBarPlan buildSamplePlan() {
    ActionBarPlan plan;
    plan.primaryActions = {
        previewSample("preview.copy", ActionKind::copy, "拷贝", std::nullopt, "拷贝选中文本",
                      ActionModifierHint{"⇧", "纯文本拷贝"}),
        previewSample("preview.search", ActionKind::search, "搜索", std::nullopt, "使用 Google 网页搜索"),
        previewSample("preview.translate", ActionKind::translate, "译为中文", std::nullopt,
                      "划词即译并就地展示译文", ActionModifierHint{"⇧", "直接复制译文"}),
        previewSample("preview.askAI", ActionKind::askAI, "问 AI · ChatGPT", "问AI",
                      "唤醒已配置 AI 并带入选中文本", ActionModifierHint{"⌥", "粘贴并直接发送"}),
        previewSample("preview.reminders", ActionKind::reminders, "提醒", std::nullopt,
                      "添加到 Apple 提醒事项"),
    };
    plan.overflowActions = {
        previewSample("preview.polish", ActionKind::polish, "文本润色", "润色",
                      "调用 AI 模型自动润色（流畅自然）", ActionModifierHint{"⇧", "直接复制润色"}),
        previewSample("preview.dictionary", ActionKind::dictionary, "词典", std::nullopt,
                      "查询 macOS 系统词典"),
        previewSample("preview.terminal", ActionKind::terminal, "终端", std::nullopt, "在 iTerm2 中执行命令"),
    };
    return plan;
}

}  // namespace

const ActionBarPlan& ActionCapsulePreviewModel::defaultSamplePlan() {
    static const ActionBarPlan plan = buildSamplePlan();
    return plan;
}

std::unique_ptr<ActionCapsuleViewModel> ActionCapsulePreviewModel::makePreviewViewModel(
    Scheduler& scheduler, const ActionBarPlan& plan, CapsuleSkin skin, CapsuleSize size,
    CapsuleDisplayMode displayMode, CapsuleArrowDirection arrowDirection) {
    return std::make_unique<ActionCapsuleViewModel>(scheduler, plan, skin, size, displayMode, arrowDirection,
                                                    0.0, ActionCapsuleViewModel::StateTable{}, false,
                                                    std::nullopt, true);
}

ActionCapsulePreviewModel::ActionCapsulePreviewModel(Scheduler& scheduler, const ActionBarPlan& plan,
                                                     CapsuleSkin skin, CapsuleSize size,
                                                     CapsuleDisplayMode displayMode,
                                                     CapsuleArrowDirection arrowDirection,
                                                     PreviewActionCallback onAction)
    : scheduler_(scheduler),
      model_(makePreviewViewModel(scheduler, plan, skin, size, displayMode, arrowDirection)),
      interaction_(*model_, scheduler),
      onAction_(std::move(onAction)) {
    interaction_.setOnAction(
        [this](const ActionDescriptor& action, ActionModifierState) { performPreviewAction(action); });
}

ActionCapsulePreviewModel::~ActionCapsulePreviewModel() = default;

void ActionCapsulePreviewModel::performPreviewAction(const ActionDescriptor& action) {
    if (onAction_) {
        onAction_(action);
    }
    model_->setState(CapsuleActionFeedbackState::success, action.id);
    std::erase_if(successResets_, [](const auto& call) { return !call->isPending(); });
    const auto delay =
        std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(successMarkSeconds));
    successResets_.push_back(scheduler_.schedule(delay, [this, id = action.id] {
        if (model_->state(id) == CapsuleActionFeedbackState::success) {
            model_->setState(CapsuleActionFeedbackState::idle, id);
        }
    }));
}

void ActionCapsulePreviewModel::setPlan(const ActionBarPlan& plan) {
    model_->setPlan(plan);
    model_->tooltipState().clear();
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
    model_->tooltipState().clear();
    model_->setDisplayMode(mode);
}

void ActionCapsulePreviewModel::setArrowDirection(CapsuleArrowDirection direction) {
    model_->updateArrow(direction, model_->arrowOffsetX());
}

}  // namespace glimmet

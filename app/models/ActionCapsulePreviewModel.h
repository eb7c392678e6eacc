#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/models/CapsuleInteraction.h"

namespace glimmet {

// The logic of the live capsule in the settings pages: a private model that follows the chosen
// look and mimics a successful run on every click.
class ActionCapsulePreviewModel {
  public:
    using PreviewActionCallback = std::function<void(const ActionDescriptor&)>;

    static constexpr double successMarkSeconds = 0.8;

    // The sample buttons of the preview, also used to pre-build the capsule at start. No default
    // language: a sample in another script than the person's loads fonts their capsule never uses.
    static const ActionBarPlan& defaultSamplePlan(bool isChineseUI);
    static std::unique_ptr<ActionCapsuleViewModel> makePreviewViewModel(Scheduler& scheduler,
                                                                        const ActionBarPlan& plan,
                                                                        CapsuleSkin skin, CapsuleSize size,
                                                                        CapsuleDisplayMode displayMode,
                                                                        CapsuleArrowDirection arrowDirection);

    ActionCapsulePreviewModel(Scheduler& scheduler, const ActionBarPlan& plan, CapsuleSkin skin,
                              CapsuleSize size, CapsuleDisplayMode displayMode,
                              CapsuleArrowDirection arrowDirection, PreviewActionCallback onAction = {});
    ~ActionCapsulePreviewModel();

    ActionCapsuleViewModel& model() { return *model_; }
    CapsuleInteraction& interaction() { return interaction_; }

    // Changed inputs; the model is never rebuilt, so overflow, marks and hover survive.
    void setPlan(const ActionBarPlan& plan);
    void setSkin(CapsuleSkin skin);
    void setSize(CapsuleSize size);
    void setDisplayMode(CapsuleDisplayMode mode);
    void setArrowDirection(CapsuleArrowDirection direction);

  private:
    void performPreviewAction(const ActionDescriptor& action);

    Scheduler& scheduler_;
    const std::unique_ptr<ActionCapsuleViewModel> model_;
    CapsuleInteraction interaction_;
    PreviewActionCallback onAction_;
    std::vector<std::unique_ptr<ScheduledCall>> successResets_;
};

}  // namespace glimmet

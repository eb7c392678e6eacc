#include "app/panels/ActionCapsulePreview.h"

namespace glimmet {

ActionCapsulePreview::ActionCapsulePreview(Scheduler& scheduler, const ActionBarPlan& plan, CapsuleSkin skin,
                                           CapsuleSize size, CapsuleDisplayMode displayMode,
                                           CapsuleArrowDirection arrowDirection,
                                           ActionCapsulePreviewModel::PreviewActionCallback onAction,
                                           QWidget* parent)
    : QWidget(parent),
      preview_(scheduler, plan, skin, size, displayMode, arrowDirection, std::move(onAction)),
      view_(std::make_unique<ActionCapsuleView>(preview_.model(), preview_.interaction(), this)) {
    view_->fittingSize();
    setMinimumSize(view_->sizeHint());
}

ActionCapsulePreview::~ActionCapsulePreview() = default;

}  // namespace glimmet

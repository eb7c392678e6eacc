/*
 * Hosts a working capsule inside a settings page: it owns a preview model, hands its model and
 * interaction rules to the real view, and keeps its own minimum size at what that view wants.
 * Model signals mark the view stale, then run the follow step here, which measures the view and
 * informs the page's layout.
 */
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
    const auto follow = [this] {
        // Applies the pending model change first, since sizeHint alone reports the geometry of the
        // last sync. The view connected earlier, in its constructor, so it is already dirty here.
        view_->fittingSize();
        setMinimumSize(view_->sizeHint());
        updateGeometry();
    };
    // A new plan, size or display mode changes the capsule's size; the page's layout follows.
    ActionCapsuleViewModel& model = preview_.model();
    connect(&model, &ActionCapsuleViewModel::planChanged, this, follow);
    connect(&model, &ActionCapsuleViewModel::sizeChanged, this, follow);
    connect(&model, &ActionCapsuleViewModel::displayModeChanged, this, follow);
    connect(&model, &ActionCapsuleViewModel::showingOverflowChanged, this, follow);
    connect(&model, &ActionCapsuleViewModel::actionStatesChanged, this, follow);
    follow();
}

ActionCapsulePreview::~ActionCapsulePreview() = default;

}  // namespace glimmet

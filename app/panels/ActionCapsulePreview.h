/*
 * Pairs a private preview model with the view that draws it and passes the view's size on to the
 * surrounding layout.
 */
#pragma once

#include <QWidget>
#include <memory>

#include "app/models/ActionCapsulePreviewModel.h"
#include "app/panels/ActionCapsuleView.h"

namespace glimmet {

// The live, clickable capsule of the settings pages: the real capsule view on a private model.
class ActionCapsulePreview final : public QWidget {
    Q_OBJECT

  public:
    ActionCapsulePreview(Scheduler& scheduler, const ActionBarPlan& plan, CapsuleSkin skin, CapsuleSize size,
                         CapsuleDisplayMode displayMode, CapsuleArrowDirection arrowDirection,
                         ActionCapsulePreviewModel::PreviewActionCallback onAction = {},
                         QWidget* parent = nullptr);
    ~ActionCapsulePreview() override;

    ActionCapsulePreviewModel& preview() { return preview_; }
    ActionCapsuleView& view() { return *view_; }
    void setDarkAppearance(bool dark) { view_->setDarkAppearance(dark); }

    QSize sizeHint() const override { return view_->sizeHint(); }

  private:
    // Declared before view_, which refers to its model and interaction: members are destroyed in
    // reverse order, so the view goes first. As a Qt child the view leaves this widget's child
    // list then, and is not deleted twice.
    ActionCapsulePreviewModel preview_;
    const std::unique_ptr<ActionCapsuleView> view_;
};

}  // namespace glimmet

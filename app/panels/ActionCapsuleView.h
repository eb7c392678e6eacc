#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/models/CapsuleInteraction.h"
#include "app/panels/CapsuleArrowView.h"
#include "app/panels/CapsuleButtonBarView.h"
#include "app/panels/CapsuleLook.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/CapsuleStackGeometry.h"
#include "app/panels/CapsuleTooltipView.h"

class QPainter;
class QVariantAnimation;

namespace glimmet {

// The capsule drawn from its model: the bar with its arrow and shadow, the tooltip slot, and
// transparent margins. Taps and hovers go through the capsule's interaction rules.
class ActionCapsuleView final : public QWidget {
    Q_OBJECT

  public:
    static constexpr double presentSeconds = 0.14;
    static constexpr double hiddenOffset = 4;

    // Taps and hovers go to `interaction`, which must outlive the view.
    ActionCapsuleView(ActionCapsuleViewModel& model, CapsuleInteraction& interaction,
                      QWidget* parent = nullptr);
    ~ActionCapsuleView() override;
    // The system appearance the automatic skins follow.
    void setDarkAppearance(bool dark);
    // Without a compositor the capsule casts no shadow, does not slide in, and its edge lies on an
    // opaque ground: its window is cut to the body.
    void setCompositing(bool compositing);
    bool isCompositing() const { return compositing_; }
    // The bar, its arrow and a shown tooltip's plate, in the view's coordinates.
    QPainterPath bodyShape() const;

    // Brings every child up to date with the model and returns the size the capsule wants.
    QSizeF fittingSize();
    QSize sizeHint() const override;

    // 0 hidden, 1 presented; animated when the model's presented flag changes.
    double presentationProgress() const { return progress_; }

    CapsuleButtonBarView& bar() { return *bar_; }
    CapsuleTooltipView& tooltip() { return *tooltip_; }
    CapsuleArrowView& arrow() { return *arrow_; }
    const CapsuleStackGeometry& stackGeometry() const { return geometry_; }
    bool isPlaceholder() const { return placeholder_; }

  signals:
    void presentationProgressChanged(double progress);
    void bodyShapeChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void syncFromModel();
    void placeChildren();
    void animatePresentation();
    void setProgress(double progress);
    double slideOffset() const;
    void paintGround(QPainter& painter, const CapsuleLook& look);

    ActionCapsuleViewModel& model_;
    CapsuleInteraction& interaction_;
    const std::unique_ptr<CapsuleButtonBarView> bar_;
    const std::unique_ptr<CapsuleTooltipView> tooltip_;
    const std::unique_ptr<CapsuleArrowView> arrow_;
    std::unique_ptr<QVariantAnimation> presentation_;
    CapsuleStackGeometry geometry_;
    bool dark_ = false;
    bool compositing_ = true;
    bool placeholder_ = false;
    bool dirty_ = true;
    double progress_ = 0;
    QPixmap shadow_;
    QString shadowKey_;
};

}  // namespace glimmet

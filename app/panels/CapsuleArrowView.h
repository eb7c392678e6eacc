#pragma once

#include <QWidget>

#include "app/panels/CapsuleLook.h"

namespace glimmet {

// The small pointer on the capsule's edge; takes no clicks.
class CapsuleArrowView final : public QWidget {
    Q_OBJECT

  public:
    explicit CapsuleArrowView(QWidget* parent = nullptr);

    void setLook(CapsuleArrowDirection direction, CapsuleSkin skin, bool darkAppearance);
    // The arrow's frame in the parent's coordinates; the widget takes a point more on each side.
    void setArrowFrame(const QRectF& frame);
    QRectF arrowFrame() const { return frame_.translated(pos()); }

    static QPainterPath fillPath(const QRectF& frame, CapsuleArrowDirection direction);
    static QPainterPath outlinePath(const QRectF& frame, CapsuleArrowDirection direction);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CapsuleArrowDirection direction_ = CapsuleArrowDirection::down;
    CapsuleSkin skin_ = CapsuleSkin::deepNavy;
    bool dark_ = false;
    QRectF frame_;  // in this widget
};

}  // namespace glimmet

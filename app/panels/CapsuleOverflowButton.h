/*
 * Declares a button with two roles whose whole look comes from one comparable set of inputs, and
 * which reports taps and hover changes through callbacks.
 */
#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/panels/CapsuleLook.h"

namespace glimmet {

struct CapsuleOverflowInputs {
    bool isBack = false;
    CapsuleDisplayMode displayMode = CapsuleDisplayMode::iconAndText;
    CapsuleSize size = CapsuleSize::standard;
    CapsuleSkin skin = CapsuleSkin::deepNavy;
    bool darkAppearance = false;

    // Being defaulted, it takes in any field added later, so setInputs notices a change there as
    // well.
    bool operator==(const CapsuleOverflowInputs&) const = default;
};

// The "more" toggle of the capsule, or "back" while the overflow actions show.
class CapsuleOverflowButton final : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CapsuleOverflowButton(QWidget* parent = nullptr);

    const CapsuleOverflowInputs& inputs() const { return inputs_; }
    void setInputs(const CapsuleOverflowInputs& inputs);
    bool isHovered() const { return hovered_; }

    // Either callback may stay empty; both are checked before the call. A tap is reported on
    // clicked, not on the press.
    std::function<void()> onTap;
    std::function<void(bool)> onHoverChange;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void setHovered(bool hovered);
    void updateTexts();

    CapsuleOverflowInputs inputs_;
    bool hovered_ = false;
};

}  // namespace glimmet

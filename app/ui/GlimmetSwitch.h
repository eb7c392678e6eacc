#pragma once

#include <QAbstractButton>

#include "app/ui/GlimmetStateAnimation.h"

namespace glimmet {

// A compact on-off switch; a click flips its checked state (QAbstractButton::toggled reports it).
class GlimmetSwitch final : public QAbstractButton {
  public:
    static constexpr QSize trackSize{34, 19};
    static constexpr double knobSize = 15;

    explicit GlimmetSwitch(bool isOn = false, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool isOn) { setChecked(isOn); }
    bool isAnimating() const { return knob_.isRunning(); }
    // "On" or "Off" in the stored interface language.
    QString accessibilityValue() const;

    QSize sizeHint() const override { return trackSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    GlimmetStateAnimation knob_;
};

}  // namespace glimmet

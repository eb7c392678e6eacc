/*
 * A checkable button drawn as a sliding knob on a capsule track. The checked state belongs to the
 * base class; its toggled signal moves the animated knob value and renews the accessible
 * description, and paintEvent() derives both track colour and knob position from that value.
 */
#include "app/ui/GlimmetSwitch.h"

#include <QPainter>

#include "app/localization/Localization.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr std::chrono::milliseconds switchDuration{180};
constexpr double switchKnobInset = 2;

}  // namespace

GlimmetSwitch::GlimmetSwitch(bool isOn, QWidget* parent)
    : QAbstractButton(parent), knob_(*this, switchDuration, isOn ? 1 : 0) {
    setCheckable(true);
    setChecked(isOn);
    setFixedSize(trackSize);
    setCursor(Qt::PointingHandCursor);
    // Only the keyboard focuses it, so a ring shows whenever it has the focus.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(accessibilityValue());
    // Connected after setChecked(), so the initial state starts no animation. Later changes arrive
    // here whether they come from a click or from code.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        knob_.moveTo(on ? 1 : 0);
        setAccessibleDescription(accessibilityValue());
    });
}

QString GlimmetSwitch::accessibilityValue() const {
    return QString::fromStdString(L(isChecked() ? "开启" : "关闭"));
}

bool GlimmetSwitch::hitButton(const QPoint& position) const {
    // Clicks in the corners outside the capsule do not count.
    return capsulePath(QRectF(rect())).contains(position);
}

void GlimmetSwitch::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const double on = knob_.value();
    const QRectF track(QPointF(0, 0), QSizeF(trackSize));
    paintWidgetLayer(*this, isEnabled() ? 1.0 : 0.45, [&](QPainter& painter) {
        painter.fillPath(capsulePath(track), mixColors(theme.switchTrackOff(), theme.tealBright(), on));
        // The inset is kept at both ends: the knob starts at 2 when off and stops 2 before the
        // right edge when on.
        const double travel = track.width() - knobSize - 2 * switchKnobInset;
        const QRectF knob(switchKnobInset + travel * on, switchKnobInset, knobSize, knobSize);
        QPainterPath knobShape;
        knobShape.addEllipse(knob);
        // Painted before the knob, so only the part that shows beneath it remains visible.
        paintSoftShadow(painter, knobShape, QColor(0, 0, 0, 56), 1, QPointF(0, 1));
        painter.fillPath(knobShape, Qt::white);
        if (hasFocus()) {
            paintFocusRing(painter, capsulePath(track), theme.inkStrong());
        }
    });
}

}  // namespace glimmet

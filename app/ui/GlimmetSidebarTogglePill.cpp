/*
 * A clickable row whose colours follow an animated value between off and on. A click only runs the
 * stored action; setOn() is what changes the state, starts the animation and renews the accessible
 * description. Each animation step repaints the widget, and paintEvent() blends plate, dot and
 * text colours from the same progress value, so they change together. Hover and focus are drawn on
 * top without animation.
 */
#include "app/ui/GlimmetSidebarTogglePill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"

namespace glimmet {
namespace {

constexpr std::chrono::milliseconds togglePillDuration{140};
constexpr double togglePillPadding = 9;
constexpr double togglePillSpacing = 6;
constexpr double togglePillDotSize = 6;
constexpr double togglePillRadius = 8;

QFont togglePillFont() {
    return glimmetSystemFont(11, QFont::DemiBold);
}

}  // namespace

GlimmetSidebarTogglePill::GlimmetSidebarTogglePill(const QString& title, bool isOn,
                                                   std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      isOn_(isOn),
      action_(std::move(action)),
      onProgress_(*this, togglePillDuration, isOn ? 1 : 0) {
    // The text must be set before updateAccessibility() below, which uses it as the accessible
    // name.
    setText(title);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Only the keyboard focuses it, so a ring shows whenever it has the focus.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a pill without an action ignores the
        // click.
        if (action_) {
            action_();
        }
    });
    updateAccessibility();
}

void GlimmetSidebarTogglePill::setOn(bool isOn) {
    // An unchanged state leaves a running animation and the accessible texts alone.
    if (isOn_ == isOn) {
        return;
    }
    isOn_ = isOn;
    onProgress_.moveTo(isOn ? 1 : 0);
    // Comes after isOn_ is assigned, because the description is built from it.
    updateAccessibility();
}

QString GlimmetSidebarTogglePill::accessibilityValue() const {
    return QString::fromStdString(L(isOn_ ? "开启" : "关闭"));
}

void GlimmetSidebarTogglePill::updateAccessibility() {
    setAccessibleName(text());
    setAccessibleDescription(accessibilityValue());
}

QSize GlimmetSidebarTogglePill::sizeHint() const {
    const QFontMetricsF metrics(togglePillFont());
    // The fixed parts add up to 9 + 6 + 6 + 9 = 30, so a title 52.4 wide asks for 82.4, rounded up
    // to 83.
    const double width =
        2 * togglePillPadding + togglePillDotSize + togglePillSpacing + metrics.horizontalAdvance(text());
    return {static_cast<int>(std::ceil(width)), height};
}

void GlimmetSidebarTogglePill::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    isHovered_ = true;
    update();
}

void GlimmetSidebarTogglePill::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    isHovered_ = false;
    update();
}

void GlimmetSidebarTogglePill::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const double on = onProgress_.value();
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = roundedPath(bounds, togglePillRadius);
    // Disabled, the whole pill is composed first and then faded to 0.45, so the plate does not
    // show through the dot or the text.
    paintWidgetLayer(*this, isEnabled() ? 1.0 : 0.45, [&](QPainter& painter) {
        painter.fillPath(shape, mixColors(theme.surfaceSubtle(), theme.tint(), on));
        if (isHovered_) {
            strokeInside(painter, shape, withOpacity(theme.tealBright(), 0.35), 1);
        }
        GlimmetStatusDot::paint(painter,
                                QPointF(togglePillPadding + togglePillDotSize / 2, bounds.center().y()),
                                togglePillDotSize, mixColors(theme.subtle(), theme.teal(), on));
        const double textX = togglePillPadding + togglePillDotSize + togglePillSpacing;
        painter.setFont(togglePillFont());
        painter.setPen(mixColors(theme.muted(), theme.tealInk(), on));
        // The text starts at 9 + 6 + 6 = 21 and stops 9 before the right edge: a pill 200 wide
        // leaves 170.
        const QRectF textRect(textX, 0, bounds.width() - textX - togglePillPadding, bounds.height());
        // The layout may give less width than sizeHint() asks for, so a long title ends in an
        // ellipsis instead of being cut off.
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(togglePillFont()).elidedText(text(), Qt::ElideRight, textRect.width()));
        if (hasFocus()) {
            paintFocusRing(painter, shape, theme.inkStrong());
        }
    });
}

}  // namespace glimmet

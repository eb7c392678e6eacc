/*
 * Draws a row of titled segments and turns clicks into choices. Segment positions are computed
 * from the titles on demand, and painting, hit-testing and the size hint share the same width
 * calculation, so they agree. A completed click goes to the virtual choose; the capsule moves only
 * when showSelectedIndex is then called. An index of -1 stands for no selection, or for no pressed
 * segment.
 */
#include "app/ui/GlimmetModePill.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr std::chrono::milliseconds modePillSlideDuration{150};
constexpr double modePillFontSize = 12;
// A disabled pill is drawn at half strength, as a switched-off setting reads.
constexpr double disabledOpacity = 0.5;

QRectF interpolatedRect(const QRectF& from, const QRectF& to, double t) {
    // Without a starting rectangle the capsule appears in its place at once. Otherwise a quarter
    // of the way from x 4 to x 72 gives 4 + 68 * 0.25 = 21.
    if (from.isNull()) {
        return to;
    }
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return {lerp(from.x(), to.x()), lerp(from.y(), to.y()), lerp(from.width(), to.width()),
            lerp(from.height(), to.height())};
}

}  // namespace

GlimmetModePillBase::GlimmetModePillBase(QWidget* parent)
    : QWidget(parent), slide_(*this, modePillSlideDuration, 1.0) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlimmetModePillBase::setTitles(std::vector<QString> titles) {
    titles_ = std::move(titles);
    // Segment widths follow the titles, so the size hint changes with them.
    updateGeometry();
    update();
}

void GlimmetModePillBase::showSelectedIndex(int index) {
    if (index == selectedIndex_) {
        return;
    }
    const double t = slide_.value();
    // The capsule's present position must be worked out while selectedIndex_ still names the old
    // target. Interrupted halfway between x 4 and x 72, the next slide starts at 38 instead of
    // jumping. With no earlier selection the rectangle stays null.
    const QRectF current =
        selectedIndex_ >= 0 ? interpolatedRect(slideFrom_, segmentRect(selectedIndex_), t) : QRectF();
    selectedIndex_ = index;
    slideFrom_ = current;
    // The slide starts over from where the capsule is now.
    slide_.run(0.0, 1.0);
    update();
}

// The index must lie within titles_, as the lookup is unchecked.
double GlimmetModePillBase::segmentWidth(int index) const {
    // Measured in the selected weight so a segment keeps its width when it is chosen.
    const QFontMetricsF metrics(glimmetSystemFont(modePillFontSize, QFont::DemiBold));
    const double text = metrics.horizontalAdvance(titles_[static_cast<std::size_t>(index)]);
    // A title 30 wide needs 54 and gets the minimum of 66; one 50.3 wide needs 74.3 and gets 75.
    return std::max(segmentMinWidth, std::ceil(text + 2 * segmentHorizontalPadding));
}

// Segments can differ in width, so the position is summed over those before it. With minimum
// widths the third one starts at 4 + 68 + 68 = 140.
QRectF GlimmetModePillBase::segmentRect(int index) const {
    double x = trackPadding;
    for (int i = 0; i < index; ++i) {
        x += segmentWidth(i) + segmentSpacing;
    }
    return {x, trackPadding, segmentWidth(index), segmentHeight};
}

QSize GlimmetModePillBase::sizeHint() const {
    double width = 2 * trackPadding;
    for (int i = 0; i < static_cast<int>(titles_.size()); ++i) {
        // The spacing counts only between segments. Two of minimum width give 8 + 66 + 2 + 66 =
        // 142.
        width += segmentWidth(i) + (i > 0 ? segmentSpacing : 0);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(segmentHeight + 2 * trackPadding)};
}

int GlimmetModePillBase::segmentAt(QPointF point) const {
    for (int i = 0; i < static_cast<int>(titles_.size()); ++i) {
        if (segmentRect(i).contains(point)) {
            return i;
        }
    }
    // Points in the track's padding or in the gaps between segments belong to no segment.
    return -1;
}

void GlimmetModePillBase::mousePressEvent(QMouseEvent* event) {
    pressedIndex_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    event->accept();
}

void GlimmetModePillBase::mouseReleaseEvent(QMouseEvent* event) {
    // The press is cleared before choose runs, so it cannot carry over into a later release.
    // Releasing on another segment or outside the segments cancels the click.
    const int pressed = std::exchange(pressedIndex_, -1);
    if (event->button() != Qt::LeftButton || !isEnabled() || pressed < 0 ||
        segmentAt(event->position()) != pressed) {
        return;
    }
    if (pressed != selectedIndex_ || reportsReselection_) {
        choose(pressed);
    }
    event->accept();
}

void GlimmetModePillBase::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    // The track takes the hinted size, not the widget's rectangle, so it still fits the segments
    // if the widget is given more space.
    const QRectF track(QPointF(0, 0), QSizeF(sizeHint()));
    const QPainterPath trackShape = capsulePath(track);
    paintWidgetLayer(*this, isEnabled() ? 1.0 : disabledOpacity, [&](QPainter& painter) {
        painter.fillPath(trackShape, theme.sidebar());
        strokeInside(painter, trackShape, theme.lineSoft(), 1);

        if (selectedIndex_ >= 0) {
            // While the slide runs this lies between the two segments; at 1 it is exactly the
            // selected one.
            const QRectF selected = interpolatedRect(slideFrom_, segmentRect(selectedIndex_), slide_.value());
            const QPainterPath capsule = capsulePath(selected);
            paintSoftShadow(painter, capsule, theme.shadowSm(), 4, QPointF(0, 1.5));
            painter.fillPath(capsule, theme.surface());
        }
        for (int i = 0; i < static_cast<int>(titles_.size()); ++i) {
            // Titles stay in their segments and take the selected weight and colour at once,
            // without waiting for the capsule to arrive.
            const bool isSelected = i == selectedIndex_;
            painter.setFont(
                glimmetSystemFont(modePillFontSize, isSelected ? QFont::DemiBold : QFont::Medium));
            painter.setPen(isSelected ? theme.tealInk() : theme.muted());
            painter.drawText(segmentRect(i), Qt::AlignCenter, titles_[static_cast<std::size_t>(i)]);
        }
    });
}

}  // namespace glimmet

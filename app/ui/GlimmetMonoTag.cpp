/*
 * Draws a short text on a rounded plate sized to fit it. sizeHint() and paintEvent() share one
 * font helper and the same side padding, so the measured width is the width the text gets when
 * painted. The muted flag only picks the plate and ink colours, so changing it repaints, while a
 * new text also changes the layout.
 */
#include "app/ui/GlimmetMonoTag.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double monoTagHorizontalPadding = 9;
constexpr double monoTagVerticalPadding = 3;
constexpr double monoTagRadius = 6;

QFont monoTagFont() {
    return glimmetMonospacedFont(11, QFont::Medium);
}

}  // namespace

GlimmetMonoTag::GlimmetMonoTag(QString text, bool muted, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), muted_(muted) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void GlimmetMonoTag::setMuted(bool muted) {
    muted_ = muted;
    update();
}

void GlimmetMonoTag::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    // The size policy is fixed to sizeHint(), so the layout has to ask for the new width.
    updateGeometry();
    update();
}

QSize GlimmetMonoTag::sizeHint() const {
    const QFontMetricsF metrics(monoTagFont());
    // A text 40.3 wide gives 40.3 + 18 = 58.3, rounded up to 59 so that no glyph is cut.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * monoTagHorizontalPadding)),
            static_cast<int>(std::ceil(metrics.height() + 2 * monoTagVerticalPadding))};
}

void GlimmetMonoTag::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    painter.fillPath(roundedPath(bounds, monoTagRadius), muted_ ? theme.surfaceSubtle() : theme.tint());
    painter.setFont(monoTagFont());
    painter.setPen(muted_ ? theme.muted() : theme.tealInk());
    painter.drawText(bounds.adjusted(monoTagHorizontalPadding, 0, -monoTagHorizontalPadding, 0),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

}  // namespace glimmet

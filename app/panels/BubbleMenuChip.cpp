/*
 * Draws a compact one-row label, a symbol, the button's text and a downward chevron, over a
 * rounded fill with a hairline edge. The size hint and the painting add up the same constants and
 * measure with the same font, so the room asked for matches the room drawn in. Colours and symbol
 * come from the stored look, while the text is the base button's own and is read afresh each time.
 */
#include "app/panels/BubbleMenuChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

constexpr double chipSymbolSize = 10;
constexpr double chipChevronSize = 8.5;
constexpr double chipSpacing = 3;
constexpr double chipHorizontalPadding = 7;
constexpr double chipVerticalPadding = 3;

QFont chipFont() {
    return glimmetSystemFont(10.5, QFont::DemiBold);
}

}  // namespace

BubbleMenuChip::BubbleMenuChip(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void BubbleMenuChip::setLook(const Look& look) {
    // An equal look costs no repaint. The size does not depend on the look, so a changed one needs
    // a repaint but no new layout.
    if (!(look == look_)) {
        look_ = look;
        update();
    }
}

QSize BubbleMenuChip::sizeHint() const {
    const QFontMetricsF metrics(chipFont());
    // The terms follow the painting from left to right: a text 40 wide gives 10 + 3 + 40 + 3 + 8.5
    // + 14 = 78.5, rounded up to 79 so that the chevron's side keeps its padding.
    const double width = chipSymbolSize + chipSpacing + metrics.horizontalAdvance(text()) + chipSpacing +
                         chipChevronSize + 2 * chipHorizontalPadding;
    const double height = std::max(metrics.height(), chipSymbolSize) + 2 * chipVerticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void BubbleMenuChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath path = roundedPath(bounds, 6);
    painter.fillPath(path, look_.background);
    strokeInside(painter, path, look_.hairline, 0.8);
    double x = chipHorizontalPadding;
    const double midY = bounds.center().y();
    painter.drawPixmap(QPointF(x, midY - chipSymbolSize / 2),
                       SymbolIcons::pixmap(look_.symbol, SymbolWeight::semibold, chipSymbolSize,
                                           look_.foreground, devicePixelRatioF()));
    x += chipSymbolSize + chipSpacing;
    const QFontMetricsF metrics(chipFont());
    const double textWidth = metrics.horizontalAdvance(text());
    painter.setFont(chipFont());
    painter.setPen(look_.foreground);
    painter.drawText(QRectF(x, bounds.top(), textWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth + chipSpacing;
    painter.drawPixmap(QPointF(x, midY - chipChevronSize / 2),
                       SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, chipChevronSize,
                                           look_.foreground, devicePixelRatioF()));
}

}  // namespace glimmet

/*
 * Splits a drawn picture into four border strips and a single middle colour, and puts it together
 * again when painting. The constructor decides from the pixels whether the split is possible;
 * painting and the byte count then work from whichever form was kept. Cutting is done in device
 * pixels and painting in logical units, with the stored ratio between them.
 */
#include "app/panels/EdgeKeptBackground.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <optional>

namespace glimmet {

namespace {

// The one colour of `area`, premultiplied; none when it holds more than one.
std::optional<QRgb> oneColour(const QImage& image, const QRect& area) {
    // Read before the loops, so the area must be non-empty and inside a 32-bit image.
    const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(area.top()))[area.left()];
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (row[x] != first) {
                return std::nullopt;
            }
        }
    }
    return first;
}

QPixmap part(const QPixmap& whole, const QRect& area, double ratio) {
    QPixmap piece = whole.copy(area);
    piece.setDevicePixelRatio(ratio);
    return piece;
}

qsizetype bytesOf(const QPixmap& pixmap) {
    return static_cast<qsizetype>(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

}  // namespace

EdgeKeptBackground::EdgeKeptBackground(const QPixmap& whole, int edge) : ratio_(whole.devicePixelRatio()) {
    const int width = whole.width();
    const int height = whole.height();
    // With an edge of 10 at ratio 2, a 200 by 100 pixel picture gets a side of 20 and a middle of
    // 160 by 60, kept as the logical rectangle (10, 10, 80, 30). Rounding up keeps a partly
    // covered pixel in the strips: 5 at ratio 1.5 gives 8, not 7.
    const int side = static_cast<int>(std::ceil(edge * ratio_));
    const QRect middle(side, side, width - 2 * side, height - 2 * side);
    std::optional<QRgb> colour;
    if (middle.width() > 0 && middle.height() > 0) {
        colour = oneColour(whole.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), middle);
    }
    // Also taken when the strips would meet and leave no middle.
    if (!colour) {
        whole_ = whole;
        return;
    }
    top_ = part(whole, QRect(0, 0, width, side), ratio_);
    bottom_ = part(whole, QRect(0, height - side, width, side), ratio_);
    left_ = part(whole, QRect(0, side, side, middle.height()), ratio_);
    right_ = part(whole, QRect(width - side, side, side, middle.height()), ratio_);
    // Through 16 bits a channel, so the fill premultiplies back to the very bytes read.
    middle_ = QColor::fromRgba64(qUnpremultiply(QRgba64::fromArgb32(*colour)));
    middleRect_ =
        QRectF(middle.x() / ratio_, middle.y() / ratio_, middle.width() / ratio_, middle.height() / ratio_);
}

qsizetype EdgeKeptBackground::byteCount() const {
    return bytesOf(whole_) + bytesOf(top_) + bytesOf(bottom_) + bytesOf(left_) + bytesOf(right_);
}

void EdgeKeptBackground::paint(QPainter& painter) const {
    if (keptWhole()) {
        painter.drawPixmap(QPointF(0, 0), whole_);
        return;
    }
    painter.drawPixmap(QPointF(0, 0), top_);
    painter.drawPixmap(QPointF(0, middleRect_.bottom()), bottom_);
    painter.drawPixmap(QPointF(0, middleRect_.top()), left_);
    painter.drawPixmap(QPointF(middleRect_.right(), middleRect_.top()), right_);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(middleRect_, middle_);
    painter.restore();
}

}  // namespace glimmet

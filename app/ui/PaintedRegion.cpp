#include "app/ui/PaintedRegion.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace glimmet {

QRegion paintedRegion(const QPainterPath& body) {
    // The pixels the painter itself fills for the outline (without antialiasing): a polygon cut
    // of the curves would leave their edge pixels out.
    const QRect bounds = body.boundingRect().toAlignedRect();
    if (bounds.isEmpty()) {
        return {};
    }
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-bounds.topLeft());
    painter.fillPath(body, Qt::black);
    painter.end();
    return QRegion(QBitmap::fromImage(image.createAlphaMask())).translated(bounds.topLeft());
}

}  // namespace glimmet

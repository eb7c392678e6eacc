#include "app/ui/PaintedRegion.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <optional>
#include <utility>

namespace glimmet {

namespace {

// The pixels the painter itself fills for the outline (without antialiasing): a polygon cut of the
// curves would leave their edge pixels out.
QRegion filledRegion(const QPainterPath& body) {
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

}  // namespace

QRegion paintedRegion(const QPainterPath& body) {
    // The same body is asked for by the window's cut and by each frame that clips to it, and
    // filling it is the dear part: the last one is kept (by the thread that draws).
    thread_local std::optional<std::pair<QPainterPath, QRegion>> last;
    if (last && last->first == body) {
        return last->second;
    }
    last.emplace(body, filledRegion(body));
    return last->second;
}

}  // namespace glimmet

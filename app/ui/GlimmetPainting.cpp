#include "app/ui/GlimmetPainting.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace glimmet {
namespace {

// One pass of a running-sum box blur over the rows (or, transposed, the columns) of a
// premultiplied image.
void boxBlurPass(QImage& image, int radius, bool horizontal) {
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb& {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        };
        for (int i = 0; i < length; ++i) {
            line[static_cast<std::size_t>(i)] = pixel(i);
        }
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            if (i < 0 || i >= length) {
                return;
            }
            const QRgb p = line[static_cast<std::size_t>(i)];
            sums[0] += sign * qAlpha(p);
            sums[1] += sign * qRed(p);
            sums[2] += sign * qGreen(p);
            sums[3] += sign * qBlue(p);
        };
        for (int i = -radius; i <= radius; ++i) {
            add(i, 1);
        }
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(i - radius, -1);
            add(i + radius + 1, 1);
        }
    }
}

}  // namespace

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor mixColors(const QColor& from, const QColor& to, double t) {
    const double k = std::clamp(t, 0.0, 1.0);
    auto lerp = [k](float a, float b) { return static_cast<float>(a + (b - a) * k); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QPainterPath capsulePath(const QRectF& rect) {
    return roundedPath(rect, std::min(rect.width(), rect.height()) / 2.0);
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintSoftShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double radius,
                     QPointF offset) {
    if (color.alpha() == 0) {
        return;
    }
    if (radius <= 0) {
        painter.fillPath(path.translated(offset), color);
        return;
    }
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF area =
        path.boundingRect().translated(offset).adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    const QSize size(static_cast<int>(std::ceil(area.width() * scale)),
                     static_cast<int>(std::ceil(area.height() * scale)));
    if (size.isEmpty()) {
        return;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter shape(&image);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.scale(scale, scale);
        shape.translate(-area.topLeft() + offset);
        shape.fillPath(path, color);
    }
    // Three box passes approach a Gaussian whose deviation is about half the radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius * scale / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, box, true);
        boxBlurPass(image, box, false);
    }
    image.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), image);
}

void paintWidgetLayer(QWidget& widget, double opacity, const std::function<void(QPainter&)>& paint) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opacity >= 1.0) {
        paint(painter);
        return;
    }
    const double scale = widget.devicePixelRatioF();
    QImage layer(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setFont(widget.font());
        paint(layerPainter);
    }
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
}

void paintFocusRing(QPainter& painter, const QPainterPath& path, const QColor& ink) {
    strokeInside(painter, path, withOpacity(ink, 0.6), 1.5);
}

void strokeInside(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
    if (color.alpha() == 0 || width <= 0) {
        return;
    }
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width * 2));
    painter.drawPath(path);
    painter.restore();
}

}  // namespace glimmet

/*
 * Shared drawing helpers for colours, rounded shapes, blurred shadows, faded widget layers and
 * inner strokes. A soft shadow is drawn into an off-screen image at device resolution, box-blurred
 * there and laid back in logical coordinates. For large rounded rectangles that work is done once
 * on a small tile, which is cached and drawn as nine pieces. Shapes that fade as a whole go
 * through an image layer too. The tile cache is a static map without a lock, so shadow calls
 * belong on one thread.
 */
#include "app/ui/GlimmetPainting.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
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
        // The pass writes back into the image, so it reads from a copy of the line; otherwise the
        // window would pick up pixels that are already blurred.
        for (int i = 0; i < length; ++i) {
            line[static_cast<std::size_t>(i)] = pixel(i);
        }
        int sums[4] = {0, 0, 0, 0};
        // Positions outside the line add nothing, which treats the surroundings as transparent.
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
        // Fills the window around pixel 0; after that each step drops one pixel and takes in one,
        // so the cost does not grow with the radius.
        for (int i = -radius; i <= radius; ++i) {
            add(i, 1);
        }
        for (int i = 0; i < length; ++i) {
            // Divides by the full window even at the ends. With radius 1 the values 90, 0, 0
            // become 30, 30, 0. Colour sums never exceed the alpha sum, so the result stays
            // validly premultiplied.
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
    // Limits the radius to half of each side, so an oversized one such as 999 on a 100 by 30
    // rectangle becomes 15 and yields a capsule.
    const double r = std::min({radius, rect.width() / 2.0, rect.height() / 2.0});
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintSoftShadow(QPainter& painter, const QPainterPath& path, const QColor& color, double radius,
                     QPointF offset) {
    if (color.alpha() == 0) {
        return;
    }
    // Without a blur radius the shadow is just the moved shape, with no image needed.
    if (radius <= 0) {
        painter.fillPath(path.translated(offset), color);
        return;
    }
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Leaves room for the blur to spread. At radius 8 and scale 1 the margin is 16 pixels, and
    // three passes of box radius 4 reach 12.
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
        // Moves the offset path so that the top left of the area falls on the image origin; the
        // scale set before it turns logical units into device pixels.
        shape.translate(-area.topLeft() + offset);
        shape.fillPath(path, color);
    }
    // Three box passes approach a Gaussian whose deviation is about half the radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius * scale / 2.0)));
    // Rows and columns are blurred separately, which equals a square box at far less cost.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, box, true);
        boxBlurPass(image, box, false);
    }
    // Set only after blurring, so the image covers the area in logical units when drawn.
    image.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), image);
}

void paintSoftRoundedRectShadow(QPainter& painter, const QRectF& rect, double cornerRadius,
                                const QColor& color, double radius, QPointF offset) {
    // These cases need no blur, so the plain routine handles them without touching the cache.
    if (color.alpha() == 0 || radius <= 0) {
        paintSoftShadow(painter, roundedPath(rect, cornerRadius), color, radius, offset);
        return;
    }
    const double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Past `reach` from a corner the blur sees a straight edge only: every line there is the same.
    const int pad = static_cast<int>(std::ceil(radius * 2 * scale));
    // With corner radius 12, blur radius 8 and scale 1, pad is 16, reach is 28 and corner is 44.
    const int reach = static_cast<int>(std::ceil((cornerRadius + radius * 2) * scale));
    const int corner = pad + reach;
    const QRectF area = rect.translated(offset).adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    const QRectF device(area.topLeft() * scale, area.size() * scale);
    // Two corners and a middle must fit along each side. In the example that takes 90 device
    // pixels, so a rectangle under 58 wide is blurred directly.
    if (device.width() < 2 * corner + 2 || device.height() < 2 * corner + 2) {
        paintSoftShadow(painter, roundedPath(rect, cornerRadius), color, radius, offset);
        return;
    }
    // The shadow of a square of 2 * reach + 1 device pixels, kept per look.
    using Key = std::tuple<QRgb, double, double, double>;
    static std::map<Key, QImage> tiles;
    // Offset and rectangle size are left out, since they only move or stretch the finished tile.
    const Key key{color.rgba(), cornerRadius, radius, scale};
    auto found = tiles.find(key);
    if (found == tiles.end()) {
        // Keeps the cache bounded: once it holds more than 16 looks, the next new one empties it
        // first.
        if (tiles.size() > 16) {
            tiles.clear();
        }
        // One pixel more than two corners. In the example 89 pixels hold the 57 pixel square with
        // 16 on both sides.
        const int side = 2 * corner + 1;
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        {
            QPainter shape(&tile);
            const double square = 2 * reach + 1;
            // The tile has a pixel ratio of 1, so the radii are scaled here to blur in device
            // pixels.
            paintSoftShadow(shape, roundedPath(QRectF(pad, pad, square, square), cornerRadius * scale), color,
                            radius * scale, QPointF(0, 0));
        }
        found = tiles.emplace(key, std::move(tile)).first;
    }
    const QImage& tile = found->second;
    // Tile pixels converted back to logical units, so corners keep their device size while the
    // middle takes up the rest.
    const double c = corner / scale;
    const double middleWidth = area.width() - 2 * c;
    const double middleHeight = area.height() - 2 * c;
    const double xs[3] = {area.left(), area.left() + c, area.right() - c};
    const double ws[3] = {c, middleWidth, c};
    const double ys[3] = {area.top(), area.top() + c, area.bottom() - c};
    const double hs[3] = {c, middleHeight, c};
    const int sxs[3] = {0, corner, corner + 1};
    // The middle source strip is a single pixel, stretched over the whole straight side.
    const int sws[3] = {corner, 1, corner};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawImage(QRectF(xs[column], ys[row], ws[column], hs[row]), tile,
                              QRectF(sxs[column], sxs[row], sws[column], sws[row]));
        }
    }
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
        // A painter on an image does not start with the widget's font, so it is passed on to match
        // direct painting.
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
    // The clip removes the outer half of the stroke, so a pen of twice the width leaves `width`
    // inside the path.
    painter.setPen(QPen(color, width * 2));
    painter.drawPath(path);
    painter.restore();
}

}  // namespace glimmet

// What a floating window would put on the screen: its pixels drawn alone, read against the region
// its body covers.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace glimmet::testing_support {

struct PanelPixels {
    // Pixels more than a pixel outside the body that are not fully see-through: a shadow, a
    // margin. (The antialiased edge may reach a pixel beyond the cut, which hides it.)
    int paintedOutside = 0;
    // Pixels of the body that are not fully opaque: without a compositor they would show black.
    int seeThroughInside = 0;
};

// `content` fills its window from the top-left corner; drawn rather than its window, whose cut
// would only crop the picture.
inline PanelPixels panelPixels(QWidget& content, const QRegion& body) {
    QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    content.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const QRegion fringe =
        body.translated(1, 0) | body.translated(-1, 0) | body.translated(0, 1) | body.translated(0, -1);
    PanelPixels pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (body.contains(QPoint(x, y))) {
                pixels.seeThroughInside += alpha < 255 ? 1 : 0;
            } else if (!fringe.contains(QPoint(x, y))) {
                pixels.paintedOutside += alpha > 0 ? 1 : 0;
            }
        }
    }
    return pixels;
}

// The region less a band of `by` pixels along its edges: what lies inside an antialiased outline.
inline QRegion insetRegion(const QRegion& region, int by) {
    QRegion inner = region;
    for (const QPoint& step : {QPoint(by, 0), QPoint(-by, 0), QPoint(0, by), QPoint(0, -by)}) {
        inner &= region.translated(step);
    }
    return inner;
}

// Pixels of `region` that are not fully opaque: where the window behind would show through.
inline int seeThroughWithin(QWidget& content, const QRegion& region) {
    QImage image(content.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    content.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int count = 0;
    for (const QRect& rect : region) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                count += image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) < 255 ? 1 : 0;
            }
        }
    }
    return count;
}

}  // namespace glimmet::testing_support

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "app/ui/GlimmetPainting.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

QImage canvas(QSize size, double scale) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// The largest difference of one channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// The stretched shadow of a rounded card looks like the one blurred whole, whatever its size,
// scale, colour and offset; a card too small to stretch is blurred whole.
TEST(GlimmetPaintingTest, ARoundedShadowStretchedFromItsCornersMatchesTheOneBlurredWhole) {
    struct Case {
        QSize canvas;
        QRectF card;
        double cornerRadius;
        double radius;
        QPointF offset;
        QColor color;
        double scale;
    };
    const Case cases[] = {
        {{440, 640}, {16, 12, 408, 600}, 14, 12, {0, 5}, QColor(0, 0, 0, 60), 1},
        {{440, 200}, {16, 12, 408, 150}, 14, 12, {0, 5}, QColor(10, 40, 50, 120), 2},
        {{300, 120}, {20, 20, 260, 70}, 9, 6, {2, 3}, QColor(0, 0, 0, 200), 1},
        {{120, 120}, {20, 20, 60, 60}, 14, 12, {0, 5}, QColor(0, 0, 0, 90), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.card.width() << "x" << c.card.height() << " @" << c.scale);
        QImage whole = canvas(c.canvas, c.scale);
        QImage stretched = canvas(c.canvas, c.scale);
        {
            QPainter painter(&whole);
            paintSoftShadow(painter, roundedPath(c.card, c.cornerRadius), c.color, c.radius, c.offset);
        }
        {
            QPainter painter(&stretched);
            paintSoftRoundedRectShadow(painter, c.card, c.cornerRadius, c.color, c.radius, c.offset);
        }
        EXPECT_LE(largestDifference(whole, stretched), 2);
        // Drawn at all: the shadow is dark under the card's middle.
        const QPointF middle = c.card.center() * c.scale;
        EXPECT_GT(qAlpha(stretched.pixel(middle.toPoint())), 0);
    }
}

}  // namespace
}  // namespace glimmet

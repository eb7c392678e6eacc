/*
 * Checks that a panel background stored as its edges plus one middle colour paints exactly what
 * the full picture would. A sample panel is drawn into a pixmap, handed to EdgeKeptBackground, and
 * both are painted onto equal grounds whose images are compared pixel for pixel. Where the middle
 * is not a single colour, or there is no middle, the picture must be kept whole and still paint
 * the same.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "app/panels/EdgeKeptBackground.h"

namespace glimmet {
namespace {

// All four are logical units; the pixel ratio is applied when a pixmap or image is made. The body
// spans 14 to 286 across and 14 to 186 down.
constexpr int logicalWidth = 300;
constexpr int logicalHeight = 200;
constexpr int inset = 14;
constexpr int radius = 16;

// A panel as a floating window draws it: a soft shadow below, a rounded body of `material`, a
// border; `mark` draws a line across the middle.
QPixmap panel(double ratio, QColor material, bool mark) {
    QPixmap pixmap(static_cast<int>(std::ceil(logicalWidth * ratio)),
                   static_cast<int>(std::ceil(logicalHeight * ratio)));
    // Set before the painter starts, so that everything below is drawn in logical units at any
    // ratio.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF body(inset, inset, logicalWidth - 2 * inset, logicalHeight - 2 * inset);
    // Seven overlapping rounded rectangles, fainter as they grow: alpha 28 for the first, 4 for
    // the last. The last reaches 7 beyond the body and all are moved 7 down, so the shadow ends
    // exactly at the picture's top and bottom edges.
    for (int i = 1; i <= 7; ++i) {
        painter.setBrush(QColor(0, 0, 0, 4 * (8 - i)));
        painter.drawRoundedRect(body.adjusted(-i, -i + 7, i, i + 7), radius + i, radius + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    // Source mode replaces the shadow under the body instead of blending with it. Otherwise a
    // translucent material would let the shadow's steps show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillPath(shape, material);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(shape, QColor(255, 255, 255, 40));
    // The path is moved in by 0.6, half the pen's width of 1.2, so the border stays within the
    // body.
    painter.setPen(QPen(QColor(120, 120, 120, 90), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body.adjusted(0.6, 0.6, -0.6, -0.6), radius - 0.6, radius - 0.6);
    // Drawn with the border's pen from x 60 to 240, wholly inside the middle that an edge of 32
    // leaves (32 to 268), so the edges alone could not reproduce it.
    if (mark) {
        painter.drawLine(QPointF(60, 100), QPointF(240, 100));
    }
    return pixmap;
}

// What a painter of the window's ratio leaves on `ground` after drawing `draw`.
template <typename Draw>
QImage drawnOn(QColor ground, double ratio, Draw draw) {
    QImage image(static_cast<int>(std::ceil(logicalWidth * ratio)),
                 static_cast<int>(std::ceil(logicalHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

TEST(EdgeKeptBackgroundTest, TheEdgesAndTheMiddlesColourDrawTheWholePanelPixelForPixel) {
    struct Case {
        double ratio;
        QColor material;
        QColor ground;  // a see-through window's is cleared; an opaque one's is filled first
    };
    // The cases mix whole and fractional ratios, opaque and translucent materials, and cleared and
    // filled grounds, because rounding at the seams and blending could each go wrong on their own.
    const Case cases[] = {
        {1, QColor(246, 246, 248, 255), Qt::transparent},
        {2, QColor(246, 246, 248, 255), Qt::transparent},
        {1.25, QColor(30, 32, 40, 255), Qt::transparent},
        {1.5, QColor(30, 32, 40, 230), Qt::transparent},
        {1, QColor(250, 250, 250, 200), Qt::transparent},
        {2, QColor(250, 250, 250, 200), QColor(90, 90, 90)},
        {1.75, QColor(12, 80, 200, 140), QColor(200, 10, 10)},
    };
    for (const Case& c : cases) {
        const QPixmap whole = panel(c.ratio, c.material, false);
        // The edge is 14 + 16 + 2 = 32: past the shadow, the rounded corner and the border, so
        // what remains is plain material.
        const EdgeKeptBackground kept(whole, inset + radius + 2);
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", material alpha " << c.material.alpha());
        EXPECT_FALSE(kept.keptWhole());
        EXPECT_EQ(kept.devicePixelRatio(), c.ratio);
        // The edges and one colour: well under half of the whole picture.
        EXPECT_LT(kept.byteCount() * 2, static_cast<qsizetype>(whole.width()) * whole.height() * 4);
        const QImage expected =
            drawnOn(c.ground, c.ratio, [&](QPainter& p) { p.drawPixmap(QPointF(0, 0), whole); });
        const QImage drawn = drawnOn(c.ground, c.ratio, [&](QPainter& p) { kept.paint(p); });
        EXPECT_EQ(drawn, expected);
    }
}

TEST(EdgeKeptBackgroundTest, APictureWhoseMiddleIsNotOneColourIsKeptWhole) {
    for (const double ratio : {1.0, 2.0}) {
        const QPixmap marked = panel(ratio, QColor(246, 246, 248), true);
        // An edge wider than half the picture leaves no middle.
        for (const EdgeKeptBackground& kept : {EdgeKeptBackground(marked, inset + radius + 2),
                                               EdgeKeptBackground(panel(ratio, Qt::white, false), 100)}) {
            // Both pictures end the same way for different reasons: the line breaks the single
            // colour, and an edge of 100 at top and bottom uses up the height of 200.
            EXPECT_TRUE(kept.keptWhole());
            EXPECT_FALSE(kept.isNull());
        }
        const EdgeKeptBackground kept(marked, inset + radius + 2);
        EXPECT_EQ(drawnOn(Qt::transparent, ratio, [&](QPainter& p) { kept.paint(p); }),
                  drawnOn(Qt::transparent, ratio, [&](QPainter& p) { p.drawPixmap(QPointF(0, 0), marked); }));
    }
    EXPECT_TRUE(EdgeKeptBackground().isNull());
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "app/main/GlimmetProgram.h"
#include "app/ui/GlimmetFonts.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

QImage drawn(const QFont& font, const QString& text) {
    QImage image(320, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(4, 4, 312, 52), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

// Once the main window closed, the font engines and the glyphs they drew go: a font still held (the
// capsule's, the palette's) finds its engine again and draws and measures as before, and so does a
// font the program had not used yet.
TEST(ClosedWindowMemoryTest, FontsHeldAcrossTheReleaseDrawAndMeasureAsBefore) {
    const QString text = QStringLiteral("Translate 翻译 — selected");
    const QFont held = glimmetSystemFont(13, QFont::Medium);
    const QFont title = glimmetSystemFont(22, QFont::Bold);
    const QFontMetricsF metrics(held);
    const QImage before = drawn(held, text);
    const QImage titleBefore = drawn(title, text);
    const qreal width = metrics.horizontalAdvance(text);

    GlimmetProgram::releaseClosedWindowMemory();
    EXPECT_EQ(drawn(held, text), before);
    EXPECT_EQ(metrics.horizontalAdvance(text), width);
    GlimmetProgram::releaseClosedWindowMemory();
    EXPECT_EQ(drawn(title, text), titleBefore);

    const QFont unseen = glimmetSystemFont(17, QFont::DemiBold);
    GlimmetProgram::releaseClosedWindowMemory();
    const QImage unseenImage = drawn(unseen, text);
    EXPECT_NE(unseenImage, drawn(QFont(held), QString()));
    EXPECT_EQ(drawn(unseen, text), unseenImage);
}

}  // namespace
}  // namespace glimmet

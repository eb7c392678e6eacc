/*
 * Checks that installing a column in a card destroys the content before it, and that a card's side
 * room can be given up without touching the space above and below. The drawn edge is found by
 * scanning a rendered image, and is compared with the layout margins so that painting and content
 * are seen to move together.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>

#include "app/ui/GlimmetCard.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

TEST(GlimmetCardTest, AColumnContentHasNoMarginsItsSpacingAndReplacesTheContentBefore) {
    GlimmetCard card(false, 16, 12);
    QVBoxLayout& first = card.setColumnContent(10);
    ASSERT_NE(card.content(), nullptr);
    EXPECT_EQ(card.content()->layout(), &first);
    EXPECT_EQ(first.contentsMargins(), QMargins());
    EXPECT_EQ(first.spacing(), 10);
    // The layout gives the label to the content widget, which then owns and deletes it.
    first.addWidget(std::make_unique<QLabel>(QStringLiteral("a")).release());
    // A QPointer turns null when its object is destroyed, so this notices a deletion that is
    // merely put off. `first` dangles once the content is replaced.
    const QPointer<QWidget> before = card.content();

    QVBoxLayout& second = card.setColumnContent(4);
    EXPECT_TRUE(before.isNull()) << "the earlier content and its column are gone";
    EXPECT_EQ(card.content()->layout(), &second);
    EXPECT_EQ(second.spacing(), 4);
    EXPECT_EQ(second.count(), 0);
}

// The first column of pixels the card paints on, in a row through its middle.
int drawnLeftEdge(GlimmetCard& card) {
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out, since a filled background would make column 0 look like
    // the edge.
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, image.height() / 2)) > 0) {
            return x;
        }
    }
    return -1;
}

TEST(GlimmetCardTest, GivingUpTheSideRoomMovesTheDrawnEdgeAndTheContentToTheSides) {
    GlimmetCard card(false, 16, 12);
    card.setColumnContent(0).addWidget(std::make_unique<QLabel>(QStringLiteral("a")).release());
    card.resize(200, 80);
    EXPECT_EQ(drawnLeftEdge(card), 8) << "room for a shadow by default";
    // 24 is the 8 of side room plus the padding of 16; with no room, only the 16 remains.
    EXPECT_EQ(card.layout()->contentsMargins().left(), 24);

    card.setHorizontalRoom(0);
    EXPECT_EQ(card.horizontalRoom(), 0);
    EXPECT_EQ(drawnLeftEdge(card), 0);
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(16, 24, 16, 24)) << "above and below unchanged";

    card.setHorizontalRoom(40);
    EXPECT_EQ(card.horizontalRoom(), 8) << "never more than the shadow needs";
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>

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
    first.addWidget(std::make_unique<QLabel>(QStringLiteral("a")).release());
    const QPointer<QWidget> before = card.content();

    QVBoxLayout& second = card.setColumnContent(4);
    EXPECT_TRUE(before.isNull()) << "the earlier content and its column are gone";
    EXPECT_EQ(card.content()->layout(), &second);
    EXPECT_EQ(second.spacing(), 4);
    EXPECT_EQ(second.count(), 0);
}

}  // namespace
}  // namespace glimmet

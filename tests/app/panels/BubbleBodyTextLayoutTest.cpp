#include <gtest/gtest.h>

#include "../QtApplicationEnvironment.h"
#include "app/panels/BubbleBodyTextLayout.h"

namespace glimmet {
namespace {

TEST(BubbleBodyTextLayout, LinesAreSpacedAndWrappedAtTheBoxWidth) {
    const BubbleBodyTextLayout one(QStringLiteral("one line"), false, 372);
    const BubbleBodyTextLayout two(QStringLiteral("one line\nand another"), false, 372);
    const BubbleBodyTextLayout narrow(QStringLiteral("one line"), false, 20);
    ASSERT_GT(one.height(), 0);
    // A second line adds its height and 4.5 points between the two, rounded up.
    EXPECT_GE(two.height(), 2 * one.height() + 3);
    EXPECT_LE(two.height(), 2 * one.height() + 6);
    EXPECT_GT(narrow.height(), one.height());
    EXPECT_EQ(std::ceil(one.height()), one.height());
}

TEST(BubbleBodyTextLayout, MeasuresTheCursorWhileLoading) {
    // Exactly filling lines so the cursor must wrap onto a new one.
    QString filled;
    double loaded = 0;
    double finished = 0;
    for (int length = 1; length < 200 && loaded <= finished; ++length) {
        filled = QString(length, QLatin1Char('m'));
        loaded = BubbleBodyTextLayout(filled, true, 120).height();
        finished = BubbleBodyTextLayout(filled, false, 120).height();
    }
    EXPECT_GT(loaded, finished);
    EXPECT_EQ(BubbleBodyTextLayout::measure(filled.toStdString(), true, 120), loaded);
    EXPECT_EQ(BubbleBodyTextLayout::cursorSuffix(), QStringLiteral(" \u258D"));
}

TEST(BubbleBodyTextLayout, MeasuresTheTextAsDrawnWithoutEscapes) {
    EXPECT_EQ(BubbleBodyTextLayout::measure("\x1b[2J\x1b[1;1Hshort", false, 372),
              BubbleBodyTextLayout::measure("short", false, 372));
    // Carriage returns and escapes never add lines.
    EXPECT_EQ(BubbleBodyTextLayout::measure("a\r\x1b[B\x1b[Bb", false, 372),
              BubbleBodyTextLayout::measure("ab", false, 372));
}

// A body far taller than any bubble is measured only as far as its start: that it scrolls is all
// the panel needs, and the whole text is never laid out for it.
TEST(BubbleBodyTextLayout, ALongBodyIsMeasuredAsFarAsItsStart) {
    std::string body;
    while (body.size() < 1024 * 1024) {
        body += "A line of a very long answer.\n";
    }
    const double measured = BubbleBodyTextLayout::measure(body, false, 372);
    const QString start = QString::fromStdString(body).left(BubbleBodyTextLayout::measuredPrefix);
    EXPECT_EQ(measured, BubbleBodyTextLayout(start, false, 372, BubbleBodyTextLayout::measureLimit).height());
    EXPECT_GE(measured, BubbleBodyTextLayout::measureLimit);
    // Its lines are laid out up to the limit, not all of the start's.
    EXPECT_LT(measured, BubbleBodyTextLayout::measureLimit + 40);
    EXPECT_LT(measured, BubbleBodyTextLayout(start, false, 372).height());
    // The layout the card draws is still the whole text's.
    const auto whole = BubbleBodyTextLayout::shared(QString::fromStdString(body), false, 372);
    EXPECT_GT(whole->height(), measured);
    // A short body is measured whole, as before.
    EXPECT_EQ(BubbleBodyTextLayout::measure("short", false, 372),
              BubbleBodyTextLayout(QStringLiteral("short"), false, 372).height());
}

}  // namespace
}  // namespace glimmet

/*
 * Drives the color swatch view with synthesized mouse clicks and a virtual clock, and checks what
 * it copies, which row it marks and for how long. A click on a row hands that row's value to the
 * fixture's clipboard callback, which records it and answers with `clipboardTakes`, so a test
 * decides whether the copy succeeds. The view then marks the row as copied or failed, and the mark
 * goes only when the test advances the scheduler. The static helpers for the notations and the
 * darkness are checked without a click.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "../QtApplicationEnvironment.h"
#include "app/panels/BubbleColorSwatchView.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// The casts are needed because brace initialization refuses to narrow an int. Nothing here checks
// that `hex` and the three channels describe the same color, so a caller has to keep them in step.
DetectedColor swatchColor(const std::string& hex, int r, int g, int b) {
    return DetectedColor{hex, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                         static_cast<std::uint8_t>(b)};
}

// sendEvent delivers both events before it returns, so a caller can check the result at once. The
// release passes Qt::NoButton as the held buttons, since by then the left one is up.
void clickAt(QWidget& widget, QPointF point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// The view comes last because it is built with the scheduler and its callback uses the two members
// above it. It is also destroyed first, while they still exist.
class BubbleColorSwatchViewTest : public testing::Test {
  protected:
    void SetUp() override { view.resize(320, view.heightForWidth(320)); }
    void clickRow(int index) { clickAt(view, view.rowRect(index).center()); }

    VirtualScheduler scheduler;
    std::vector<std::string> copied;
    bool clipboardTakes = true;
    BubbleColorSwatchView view{swatchColor("#1a2b3c", 0x1A, 0x2B, 0x3C), false,
                               [this](const std::string& value) {
                                   copied.push_back(value);
                                   return clipboardTakes;
                               },
                               scheduler};
};

TEST_F(BubbleColorSwatchViewTest, RowsShowTheThreeNotations) {
    const auto opaque = BubbleColorSwatchView::rows(swatchColor("#1a2b3c", 0x1A, 0x2B, 0x3C));
    ASSERT_EQ(opaque.size(), 3u);
    EXPECT_EQ(opaque[0], (BubbleColorSwatchView::Row{"HEX", "#1A2B3C"}));
    EXPECT_EQ(opaque[1].label, "RGB");
    EXPECT_EQ(opaque[1].value, "rgb(26, 43, 60)");
    EXPECT_TRUE(opaque[2].value.starts_with("hsl("));

    // The alpha is passed only inside the hex string: 0x80 is 128 of 255, about 0.5. The checks
    // therefore stop at "0." and leave the rounding open.
    const auto translucent = BubbleColorSwatchView::rows(swatchColor("#ff000080", 255, 0, 0));
    EXPECT_EQ(translucent[0].value, "#FF000080");
    EXPECT_TRUE(translucent[1].value.starts_with("rgba(255, 0, 0, 0.")) << translucent[1].value;
    EXPECT_TRUE(translucent[2].value.starts_with("hsla(")) << translucent[2].value;
}

TEST_F(BubbleColorSwatchViewTest, DarknessFollowsTheLuminanceOnly) {
    EXPECT_TRUE(BubbleColorSwatchView::isDarkColor(swatchColor("#1A2B3C", 0x1A, 0x2B, 0x3C)));
    EXPECT_FALSE(BubbleColorSwatchView::isDarkColor(swatchColor("#F0F0F0", 0xF0, 0xF0, 0xF0)));
    // A grey of luminance just under and just over the limit.
    EXPECT_TRUE(BubbleColorSwatchView::isDarkColor(swatchColor("#AAAAAA", 0xAA, 0xAA, 0xAA)));   // 0.402
    // A grey's luminance is its linearized channel: 0xB0 is 176/255 = 0.690, and ((0.690 + 0.055)
    // / 1.055)^2.4 = 0.434.
    EXPECT_FALSE(BubbleColorSwatchView::isDarkColor(swatchColor("#B0B0B0", 0xB0, 0xB0, 0xB0)));  // 0.434
    // Alpha plays no part.
    EXPECT_TRUE(BubbleColorSwatchView::isDarkColor(swatchColor("#1A2B3C10", 0x1A, 0x2B, 0x3C)));
}

TEST_F(BubbleColorSwatchViewTest, ClickingARowCopiesItsValueAndMarksItFor1100ms) {
    clickRow(0);
    EXPECT_EQ(copied, std::vector<std::string>{"#1A2B3C"});
    EXPECT_EQ(view.copiedFormat(), "HEX");
    scheduler.advance(1099ms);
    EXPECT_EQ(view.copiedFormat(), "HEX");
    scheduler.advance(1ms);
    EXPECT_FALSE(view.copiedFormat());
}

// A value the clipboard refused is never marked copied: the row says the copy failed instead.
TEST_F(BubbleColorSwatchViewTest, ARefusedCopySaysSoOnItsRowAndNeverShowsTheCheckmark) {
    clipboardTakes = false;
    clickRow(1);
    EXPECT_EQ(copied, std::vector<std::string>{"rgb(26, 43, 60)"});
    EXPECT_FALSE(view.copiedFormat());
    EXPECT_EQ(view.failedFormat(), "RGB");
    // The next press that succeeds takes the mark over at once.
    clipboardTakes = true;
    // Both clicks fall at the same virtual instant, so 1100 ms later neither mark may be left.
    clickRow(0);
    EXPECT_EQ(view.copiedFormat(), "HEX");
    EXPECT_FALSE(view.failedFormat());
    scheduler.advance(1100ms);
    EXPECT_FALSE(view.copiedFormat());
    EXPECT_FALSE(view.failedFormat());
}

// The HEX reset is due at 1100 ms and the RGB one at 500 + 1100 = 1600 ms. The clock stops at
// both.
TEST_F(BubbleColorSwatchViewTest, TheMarkMovesToTheLatestRowAndTheOlderResetLeavesIt) {
    clickRow(0);
    scheduler.advance(500ms);
    clickRow(1);
    EXPECT_EQ(view.copiedFormat(), "RGB");
    scheduler.advance(600ms);  // the HEX reset finds RGB
    EXPECT_EQ(view.copiedFormat(), "RGB");
    scheduler.advance(500ms);
    EXPECT_FALSE(view.copiedFormat());
    EXPECT_EQ(copied, (std::vector<std::string>{"#1A2B3C", "rgb(26, 43, 60)"}));
}

// A reset clears the mark if it still finds its own format, whichever click set it. The first
// click's reset, due at 1100 ms, therefore ends the mark only 600 ms after the second click.
TEST_F(BubbleColorSwatchViewTest, TheSameRowTwiceEndsAtTheFirstReset) {
    clickRow(2);
    scheduler.advance(500ms);
    clickRow(2);
    scheduler.advance(600ms);
    EXPECT_FALSE(view.copiedFormat());
    EXPECT_EQ(copied.size(), 2u);
}

TEST_F(BubbleColorSwatchViewTest, ClicksOutsideTheRowsCopyNothing) {
    clickAt(view, view.swatchRect().center());
    const QRectF first = view.rowRect(0);
    const QRectF second = view.rowRect(1);
    // This point lies midway in the gap between two rows, so neither may claim it.
    clickAt(view, QPointF(first.center().x(), (first.bottom() + second.top()) / 2));
    EXPECT_TRUE(copied.empty());
    EXPECT_FALSE(view.copiedFormat());
}

TEST_F(BubbleColorSwatchViewTest, RowsStackBelowTheSwatch) {
    EXPECT_EQ(view.swatchRect().height(), 82);
    EXPECT_EQ(view.rowRect(0).top(), 92);
    EXPECT_EQ(view.rowRect(1).top() - view.rowRect(0).bottom(), 6);
    // The fixture took the height from heightForWidth(320), so this checks that the height asked
    // for holds the last row.
    EXPECT_LE(view.rowRect(2).bottom(), view.height());
    view.setDarkScheme(true);
    EXPECT_FALSE(view.badgeText().isEmpty());
}

}  // namespace
}  // namespace glimmet

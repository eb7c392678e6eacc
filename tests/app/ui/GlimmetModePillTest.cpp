/*
 * Exercises a segmented pill in its two forms: one reports a click and waits for its caller to set
 * the selection, the other changes its own selection and then reports it. Clicks are sent to the
 * middle of a segment, so the pill is first resized to its size hint. Segment sizes and the
 * reduce-motion rule are checked as well.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "app/platform/SystemAppearance.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetModePill.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// The order matters: tests address segments by index, so 1 is "hotkey" and 2 is "paused".
const std::vector<std::string> modes{"auto", "hotkey", "paused"};

QString modeTitle(const std::string& mode) {
    return QString::fromStdString(mode);
}

QPoint centreOf(const GlimmetModePillBase& pill, int index) {
    return pill.segmentRect(index).center().toPoint();
}

TEST(GlimmetModePillTest, TheReportingFormOnlyReportsAChoiceOfAnotherSegment) {
    std::vector<std::string> chosen;
    GlimmetModePill<std::string> pill(modes, "hotkey", modeTitle,
                                      [&](const std::string& mode) { chosen.push_back(mode); });
    pill.resize(pill.sizeHint());
    QTest::mouseClick(&pill, Qt::LeftButton, {}, centreOf(pill, 1));  // the selected segment
    EXPECT_TRUE(chosen.empty());

    QTest::mouseClick(&pill, Qt::LeftButton, {}, centreOf(pill, 2));
    EXPECT_EQ(chosen, std::vector<std::string>{"paused"});
    EXPECT_EQ(pill.selection(), "hotkey");  // shown only once the caller passes it back
    // Setting the selection from code plays the part of the caller accepting the choice.
    pill.setSelection("paused");
    EXPECT_EQ(pill.selectedIndex(), 2);
}

TEST(GlimmetModePillTest, TheBindingFormKeepsAndReportsItsSelection) {
    GlimmetModePill<std::string> pill(modes, "auto", modeTitle);
    std::vector<std::string> changes;
    pill.setOnChange([&](const std::string& mode) { changes.push_back(mode); });
    pill.resize(pill.sizeHint());
    QTest::mouseClick(&pill, Qt::LeftButton, {}, centreOf(pill, 1));
    EXPECT_EQ(pill.selection(), "hotkey");
    // A second click on what is now the selected segment adds no report, so the list holds one
    // entry.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, centreOf(pill, 1));
    EXPECT_EQ(changes, std::vector<std::string>{"hotkey"});
}

TEST(GlimmetModePillTest, SegmentsKeepTheirMinimumSizeAndOrder) {
    GlimmetModePill<std::string> pill({"a", "a much longer title"}, "a", modeTitle);
    EXPECT_EQ(pill.segmentRect(0).width(), 66);
    EXPECT_EQ(pill.segmentRect(0).height(), 26);
    EXPECT_GT(pill.segmentRect(1).width(), 66);
    // The rectangle has floating-point edges, so right() is the true edge and the gap is exactly
    // 2: a segment from 4 to 70 is followed by one at 72.
    EXPECT_EQ(pill.segmentRect(1).left(), pill.segmentRect(0).right() + 2);
    EXPECT_EQ(pill.sizeHint().height(), 34);
}

TEST(GlimmetModePillTest, ReduceMotionMovesTheSelectionWithoutAnimation) {
    QWidget window;
    GlimmetModePill<std::string> pill(modes, "auto", modeTitle, &window);
    window.show();
    pill.setSelection("paused");
    EXPECT_TRUE(pill.isAnimating());

    glimmetAppearance(window, AppearanceScheme::light, "en", SystemColorScheme::light, true);
    // The slide to "paused" may still be running here, so this call has to end it as well as start
    // none.
    pill.setSelection("hotkey");
    EXPECT_FALSE(pill.isAnimating());
}

}  // namespace
}  // namespace glimmet

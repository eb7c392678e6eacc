#include <gtest/gtest.h>

#include "app/platform/linux/AtspiRangeEnds.h"

namespace glimmet {
namespace {

// Only the bridges that measure a range character by character are asked for its ends; the names
// are case-sensitive, as GTK 3 ("gtk") and GTK 4 ("GTK") tell themselves apart by case alone.
TEST(AtspiRangeEndsTest, OnlyTheAtkBridgesOfGtkMeasureEachCharacter) {
    EXPECT_TRUE(AtspiRangeEnds::measuresEachCharacter(QStringLiteral("gtk")));
    EXPECT_TRUE(AtspiRangeEnds::measuresEachCharacter(QStringLiteral("GAIL")));
    for (const char* other : {"GTK", "Qt", "Chromium", "Gecko", "VCL", "", "gtk4"}) {
        EXPECT_FALSE(AtspiRangeEnds::measuresEachCharacter(QString::fromLatin1(other))) << other;
    }
}

// Boxes as the GTK 3 text view gives them: 17 px lines, characters 4 to 8 px wide, in a view 300 px
// wide from x = 100.
TEST(AtspiRangeEndsTest, TheBoxOfARangeComesFromItsEnds) {
    const AtSpiRect view{100, 50, 300, 200};
    struct Case {
        const char* what;
        std::optional<AtSpiRect> first;
        std::optional<AtSpiRect> last;
        std::optional<AtSpiRect> element;
        std::optional<AtSpiRect> box;
    };
    const Case cases[] = {
        {"one line: from the first character to the end of the last", AtSpiRect{106, 60, 4, 17},
         AtSpiRect{159, 60, 8, 17}, view, AtSpiRect{106, 60, 61, 17}},
        {"one character", AtSpiRect{106, 60, 4, 17}, AtSpiRect{106, 60, 4, 17}, view,
         AtSpiRect{106, 60, 4, 17}},
        {"lines of different heights that overlap are one line", AtSpiRect{106, 60, 4, 17},
         AtSpiRect{150, 55, 10, 24}, view, AtSpiRect{106, 55, 54, 24}},
        {"over lines: the element's width, the ends' lines", AtSpiRect{200, 60, 4, 17},
         AtSpiRect{120, 98, 8, 17}, view, AtSpiRect{100, 60, 300, 55}},
        {"over lines, the element unknown: the ends alone", AtSpiRect{200, 60, 4, 17},
         AtSpiRect{120, 98, 8, 17}, std::nullopt, AtSpiRect{120, 60, 84, 55}},
        {"over lines past the element's edge: both", AtSpiRect{90, 60, 4, 17}, AtSpiRect{420, 98, 8, 17},
         view, AtSpiRect{90, 60, 338, 55}},
        {"the first end without a box", AtSpiRect{0, 0, 0, 0}, AtSpiRect{159, 60, 8, 17}, view,
         AtSpiRect{159, 60, 8, 17}},
        {"the last end missing", AtSpiRect{106, 60, 4, 17}, std::nullopt, view, AtSpiRect{106, 60, 4, 17}},
        {"neither end", std::nullopt, AtSpiRect{1, 2, 3, 0}, view, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(AtspiRangeEnds::box(each.first, each.last, each.element), each.box) << each.what;
    }
}

}  // namespace
}  // namespace glimmet

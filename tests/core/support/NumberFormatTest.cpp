#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "core/support/NumberFormat.h"

namespace glimmet {
namespace {

TEST(NumberFormatTest, FormatsLikePrintfInTheCLocale) {
    EXPECT_EQ(number::formatFixed(0.5, 2), "0.50");
    EXPECT_EQ(number::formatFixed(-1.005, 1), "-1.0");
    EXPECT_EQ(number::formatGeneral(1e12, 10), "1e+12");
    EXPECT_EQ(number::formatGeneral(1.0 / 3.0, 10), "0.3333333333");
    EXPECT_EQ(number::formatShortest(0.1), "0.1");
    EXPECT_EQ(number::formatInteger(-42), "-42");
}

TEST(NumberFormatTest, ParsesWholeTextsOnly) {
    EXPECT_EQ(number::parseDouble("1.5"), 1.5);
    EXPECT_EQ(number::parseDouble("1e3"), 1000.0);
    EXPECT_EQ(number::parseDouble("1,5"), std::nullopt);
    EXPECT_EQ(number::parseDouble(" 1"), std::nullopt);
    EXPECT_EQ(number::parseDouble(""), std::nullopt);
    EXPECT_EQ(number::parseInteger("-7"), -7);
    EXPECT_EQ(number::parseInteger("7.0"), std::nullopt);
    EXPECT_EQ(number::parseHex("fF"), 255u);
    EXPECT_EQ(number::parseHex("-1"), std::nullopt);
}

TEST(NumberFormatTest, IgnoresTheProcessLocale) {
    const char* installed = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (installed == nullptr) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    EXPECT_EQ(number::formatFixed(1.5, 1), "1.5");
    EXPECT_EQ(number::formatGeneral(1234.5, 10), "1234.5");
    EXPECT_EQ(number::parseDouble("1.5"), 1.5);
    EXPECT_EQ(number::parseDouble("1,5"), std::nullopt);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace glimmet

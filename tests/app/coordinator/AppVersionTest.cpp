/*
 * Pins how stated version texts become the values the app reports, and how page names map to enum
 * values. The tests walk tables of input and expected result: a text that does not parse gives a
 * built-in fall-back (build 5, version 0.3.2) instead of an error. The page tests run the name
 * mapping in both directions, so a renamed or reordered page shows up here.
 */
#include <gtest/gtest.h>

#include "app/coordinator/AppVersion.h"
#include "app/models/MainPage.h"

namespace glimmet {
namespace {

TEST(AppVersionTest, BuildNumberReadsATrimmedSignedIntegerOrFallsBack) {
    struct Case {
        std::optional<std::string> stated;
        std::int64_t expected;
    };
    // The last two rows sit on either side of the largest signed 64-bit value: one more neither
    // wraps nor clamps, it gives 5. A sign counts only in front of digits, so "+7" is 7 while "+"
    // and "+-3" fall back.
    const Case cases[] = {
        {std::nullopt, 5},
        {" 42 \n", 42},
        {"-3", -3},
        {"+7", 7},
        {"7a", 5},
        {"1.0", 5},
        {"", 5},
        {"+", 5},
        {"-", 5},
        {"+-3", 5},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::buildNumber(c.stated), c.expected) << c.stated.value_or("(absent)");
    }
}

TEST(AppVersionTest, VersionStringIsTakenUnchangedOrFallsBack) {
    EXPECT_EQ(AppVersion::versionString(std::nullopt), "0.3.2");
    EXPECT_EQ(AppVersion::versionString(" 2.0 "), " 2.0 ");
}

TEST(AppVersionTest, UpdaterVersionNeedsThreeNumbersElseIsTheFallBackWithTheSameBuild) {
    struct Case {
        std::string_view text;
        std::int64_t build;
        SemanticVersion expected;
    };
    // The build passes through even when the text is refused: "2.0" with build 9 gives 0.3.2 with
    // build 9.
    const Case cases[] = {
        {"1.4.2", 57, SemanticVersion::make(1, 4, 2, std::nullopt, std::nullopt, 57)},
        {"v2.0.1-beta.1", 3, SemanticVersion::make(2, 0, 1, "beta.1", std::nullopt, 3)},
        {"2.0", 9, SemanticVersion::make(0, 3, 2, std::nullopt, std::nullopt, 9)},
        {"", 5, SemanticVersion::make(0, 3, 2, std::nullopt, std::nullopt, 5)},
        {"1.2.3.4", 5, SemanticVersion::make(0, 3, 2, std::nullopt, std::nullopt, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::semanticVersion(c.text, c.build), c.expected) << c.text;
    }
}

TEST(MainPageTest, RawValuesAreExactAndCaseSensitive) {
    const std::pair<MainPage, std::string_view> table[] = {
        {MainPage::overview, "overview"},   {MainPage::actions, "actions"},
        {MainPage::translate, "translate"}, {MainPage::ai, "ai"},
        {MainPage::rules, "rules"},         {MainPage::custom, "custom"},
        {MainPage::logs, "logs"},           {MainPage::settings, "settings"},
    };
    // Checked with ASSERT because the loop below indexes both lists with one counter.
    ASSERT_EQ(allCases<MainPage>().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(allCases<MainPage>()[i], table[i].first) << "declaration order, at " << i;
        EXPECT_EQ(rawValue(table[i].first), table[i].second);
    }
    EXPECT_EQ(fromRawValue<MainPage>("settings"), MainPage::settings);
    EXPECT_EQ(fromRawValue<MainPage>("Settings"), std::nullopt);
    EXPECT_EQ(allCases<MainPage>().size(), 8u);
    for (const MainPage page : allCases<MainPage>()) {
        EXPECT_EQ(fromRawValue<MainPage>(rawValue(page)), page);
    }
}

}  // namespace
}  // namespace glimmet

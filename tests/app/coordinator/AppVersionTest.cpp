#include <gtest/gtest.h>

#include "app/coordinator/AppVersion.h"
#include "app/coordinator/MainPage.h"

namespace glimmet {
namespace {

TEST(AppVersionTest, BuildNumberReadsATrimmedSignedIntegerOrFallsBack) {
    struct Case {
        std::optional<std::string> stated;
        std::int64_t expected;
    };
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

TEST(MainPageTest, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(fromRawValue<MainPage>("settings"), MainPage::settings);
    EXPECT_EQ(fromRawValue<MainPage>("Settings"), std::nullopt);
    EXPECT_EQ(allCases<MainPage>().size(), 8u);
    for (const MainPage page : allCases<MainPage>()) {
        EXPECT_EQ(fromRawValue<MainPage>(rawValue(page)), page);
    }
}

}  // namespace
}  // namespace glimmet

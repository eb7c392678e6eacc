/*
 * Checks how SemanticVersion is built, ordered, hashed and stored. Values come in by three routes
 * with different strictness: parse rejects bad input, make corrects it, and decodeJson takes
 * numbers and strings as they stand. Comparison has three levels as well: compareCore ignores
 * builds and metadata, isNewer and the operators use the build as a tie-breaker in different ways,
 * and equality also looks at metadata. A change to one route or level should leave the others as
 * they are here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "core/update/SemanticVersion.h"

namespace glimmet {
namespace {

// Turns a parse result into one string, so that a failed parse and a wrong value can share a table
// column. The metadata is appended by hand because coreDescription leaves it out.
std::string shown(const std::optional<SemanticVersion>& v) {
    if (!v) {
        return "none";
    }
    std::string text = v->coreDescription();
    if (v->buildMetadata) {
        text += "+" + *v->buildMetadata;
    }
    return text;
}

TEST(SemanticVersionTest, ParsesTheStrictGrammar) {
    struct Case {
        std::string text;
        bool shorter;
        std::string expected;  // core, "+" metadata; "none" when the parse fails
    };
    // One leading "v" is allowed, and blanks only around the whole text. Numbers have no leading
    // zeros, and neither do numeric pre-release parts ("01" fails, "0a" is text and passes), but
    // metadata may be "001". The largest number is 2^63 - 1; one more fails instead of wrapping.
    // With shorter set, missing numbers become 0, so "1.2-rc.1" gives 1.2.0-rc.1, while empty
    // parts and a fourth number still fail.
    const Case cases[] = {
        {"1.2.3", false, "1.2.3"},
        {"v1.2.3", false, "1.2.3"},
        {"V1.2.3", false, "1.2.3"},
        {" \n1.2.3\t ", false, "1.2.3"},
        {"vv1.2.3", false, "none"},
        {"v 1.2.3", false, "none"},
        {"v", false, "none"},
        {"", false, "none"},
        {"  ", false, "none"},
        {"1.2", false, "none"},
        {"1", false, "none"},
        {"1.2", true, "1.2.0"},
        {"1", true, "1.0.0"},
        {"1.2.3.4", false, "none"},
        {"1.2.3.4", true, "none"},
        {"1..3", true, "none"},
        {"1.2.", true, "none"},
        {"1.2.", false, "none"},
        {"01.2.3", false, "none"},
        {"1.2.03", false, "none"},
        {"+1.2.3", false, "none"},
        {"1.-2.3", false, "none"},
        {"0.0.0", false, "0.0.0"},
        {"9223372036854775807.0.0", false, "9223372036854775807.0.0"},
        {"9223372036854775808.0.0", false, "none"},
        {"1.2.3-", false, "none"},
        {"1.2.3+", false, "none"},
        {"1.2.3-rc..1", false, "none"},
        {"1.2.3-01", false, "none"},
        {"1.2.3-rc_1", false, "none"},
        {"1.2.3-0a", false, "1.2.3-0a"},
        {"1.2.3-0", false, "1.2.3-0"},
        {"1.2.3+001", false, "1.2.3+001"},
        {"1.2.3+a+b", false, "none"},
        {"1.2.3+a..b", false, "none"},
        {"1.0.0-rc-1", false, "1.0.0-rc-1"},
        {"1.2.3-rc.1+build.5", false, "1.2.3-rc.1+build.5"},
        {"1.2.3+build-7.x", false, "1.2.3+build-7.x"},
        {"1.2.3 -rc", false, "none"},
        {"1.2.3-é", false, "none"},
        {"1.2-rc.1", true, "1.2.0-rc.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(SemanticVersion::parse(c.text, std::nullopt, c.shorter)), c.expected)
            << c.text << " shorter=" << c.shorter;
    }
}

TEST(SemanticVersionTest, ParseKeepsPartsAndBuild) {
    // The build number 42 comes from the second argument and has nothing to do with the "build.5"
    // metadata in the text.
    const auto v = SemanticVersion::parse("1.2.3-rc.1+build.5", 42);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->prerelease, "rc.1");
    EXPECT_EQ(v->buildMetadata, "build.5");
    EXPECT_EQ(v->build, 42);
    EXPECT_EQ(v->coreDescription(), "1.2.3-rc.1");
    EXPECT_EQ(v->description(), "1.2.3-rc.1");

    // A negative build makes the whole parse fail, while 0 is an ordinary build.
    EXPECT_FALSE(SemanticVersion::parse("1.2.3", -1));
    EXPECT_EQ(SemanticVersion::parse("1.2.3", 0)->build, 0);
}

TEST(SemanticVersionTest, MemberwiseNormalises) {
    // Unlike parse, make has no failure result: negative numbers become 0, strings are trimmed,
    // and a blank string or a negative build counts as absent.
    const auto v = SemanticVersion::make(-1, 2, -3, "  beta \n", " ", -1);
    EXPECT_EQ(v.major, 0);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.patch, 0);
    EXPECT_EQ(v.prerelease, "beta");
    EXPECT_EQ(v.buildMetadata, std::nullopt);
    EXPECT_EQ(v.build, std::nullopt);
    EXPECT_EQ(SemanticVersion::make(1, 0, 0, std::nullopt, std::nullopt, 7).build, 7);
}

TEST(SemanticVersionTest, OperatingSystemVersions) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // System versions may be short, but a pre-release or metadata is refused even where parse
    // would take it.
    const Case cases[] = {
        {"15", "15.0.0"},      {"15.4", "15.4.0"}, {"15.4.1", "15.4.1"}, {" 14.0 ", "14.0.0"},
        {"15.1-beta", "none"}, {"15.1+x", "none"}, {"15.1.2.3", "none"}, {"", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(SemanticVersion::parseOSVersion(c.text)), c.expected) << c.text;
    }
    // The value depends on the machine running the test, so only properties that hold on any
    // system are checked.
    const SemanticVersion running = SemanticVersion::currentOSVersion();
    EXPECT_GE(running.major, 0);
    EXPECT_FALSE(running.prerelease);
}

TEST(SemanticVersionTest, DisplayStringWithBuild) {
    // The build follows in brackets, and without one the brackets go too. Metadata is not
    // displayed.
    EXPECT_EQ(SemanticVersion::parse("2.0.0-beta.1", 45)->displayStringWithBuild(), "2.0.0-beta.1 (45)");
    EXPECT_EQ(SemanticVersion::parse("1.4.0", 57)->displayStringWithBuild(), "1.4.0 (57)");
    EXPECT_EQ(SemanticVersion::parse("1.4.0+meta")->displayStringWithBuild(), "1.4.0");
}

TEST(SemanticVersionTest, PrecedenceFollowsSemanticVersioning) {
    // Strictly ascending.
    const std::vector<std::string> ascending = {
        "1.0.0-1",    "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",      "1.0.1",        "1.1.0",         "2.0.0",
        "10.0.0",
    };
    // Every pair is compared in both directions, and each entry with itself, so the index order
    // predicts all three results. The list includes places where text order would be wrong: beta.2
    // comes before beta.11, and 2.0.0 before 10.0.0. No entry has a build, which is why the three
    // comparisons agree here.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const auto a = *SemanticVersion::parse(ascending[i]);
            const auto b = *SemanticVersion::parse(ascending[j]);
            const auto expected = i <=> j;
            EXPECT_EQ(a.compareCore(b), expected) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(a.isNewer(b), i > j) << ascending[i] << " newer than " << ascending[j];
        }
    }
}

TEST(SemanticVersionTest, OversizedNumericIdentifierCountsAsText) {
    // Twenty nines exceed 2^64, about 1.8 * 10^19. An oversized pre-release part still parses,
    // whereas an oversized major number makes the parse fail.
    const auto big = *SemanticVersion::parse("1.0.0-99999999999999999999");
    const auto word = *SemanticVersion::parse("1.0.0-alpha");
    const auto small = *SemanticVersion::parse("1.0.0-5");
    // Too large for 64 bits: compared as text, so above any number and below "alpha" by ASCII.
    EXPECT_TRUE(small.compareCore(big) < 0);
    EXPECT_TRUE(big.compareCore(word) < 0);
}

TEST(SemanticVersionTest, BuildBreaksTiesDifferentlyForNewerAndSorting) {
    const auto build5 = *SemanticVersion::parse("1.2.3", 5);
    const auto build4 = *SemanticVersion::parse("1.2.3", 4);
    const auto build0 = *SemanticVersion::parse("1.2.3", 0);
    const auto none = *SemanticVersion::parse("1.2.3");

    EXPECT_TRUE(build5.isNewer(build4));
    EXPECT_FALSE(build4.isNewer(build5));
    // isNewer compares builds only when both sides have one, so with a build missing neither
    // version is newer than the other.
    EXPECT_FALSE(build5.isNewer(none));
    EXPECT_FALSE(none.isNewer(build5));
    EXPECT_FALSE(build5.isNewer(build5));

    // Sorting needs a definite place for a missing build, so the operators put it below build 0.
    EXPECT_TRUE(none < build0);
    EXPECT_TRUE(build4 < build5);
    EXPECT_FALSE(build5 < build4);
    EXPECT_TRUE(build5 > none);
    EXPECT_TRUE(build5 >= build5);
    EXPECT_TRUE(none <= build0);
    EXPECT_TRUE(build5.compareCore(none) == 0);

    // A newer precedence wins whatever the builds say.
    EXPECT_TRUE(SemanticVersion::parse("1.2.4", 1)->isNewer(*SemanticVersion::parse("1.2.3", 99)));
}

TEST(SemanticVersionTest, MetadataTakesPartInEqualityOnly) {
    const auto a = *SemanticVersion::parse("1.2.3+a");
    const auto b = *SemanticVersion::parse("1.2.3+b");
    EXPECT_NE(a, b);
    // Neither version sorts before the other although they are unequal. A std::set with its
    // default ordering would therefore keep one of them, while the unordered_set below keeps both.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(*SemanticVersion::parse("v1.2.3"), *SemanticVersion::parse("1.2.3"));
    EXPECT_NE(*SemanticVersion::parse("1.2.3", 1), *SemanticVersion::parse("1.2.3"));

    // The third element equals the first, so it must hash alike and be dropped, leaving 2.
    std::unordered_set<SemanticVersion> set{a, b, *SemanticVersion::parse("1.2.3+a")};
    EXPECT_EQ(set.size(), 2u);
    // Presence markers keep an empty build apart from build 0 and metadata apart from pre-release.
    SemanticVersion pre = *SemanticVersion::parse("1.0.0-x");
    SemanticVersion meta = *SemanticVersion::parse("1.0.0+x");
    EXPECT_NE(std::hash<SemanticVersion>{}(pre), std::hash<SemanticVersion>{}(meta));
}

TEST(SemanticVersionTest, JsonFormRoundTripsAndReadsAsWritten) {
    const auto v = *SemanticVersion::parse("1.2.3-rc.1+sha.9", 12);
    const nlohmann::json encoded = encodeJson(v);
    EXPECT_EQ(
        encoded,
        nlohmann::json::parse(
            R"({"major":1,"minor":2,"patch":3,"prerelease":"rc.1","buildMetadata":"sha.9","build":12})"));
    SemanticVersion back;
    ASSERT_TRUE(decodeJson(encoded, back));
    EXPECT_EQ(back, v);

    // Absent optional parts are left out of the object, not written as null.
    EXPECT_EQ(encodeJson(*SemanticVersion::parse("1.0.0")),
              nlohmann::json::parse(R"({"major":1,"minor":0,"patch":0})"));

    // Taken as it stands: no clamping or trimming.
    ASSERT_TRUE(
        decodeJson(nlohmann::json::parse(R"({"major":-1,"minor":0,"patch":0,"prerelease":" x "})"), back));
    EXPECT_EQ(back.major, -1);
    EXPECT_EQ(back.prerelease, " x ");
    // A missing number or one given as a string makes decoding fail; no default is filled in.
    EXPECT_FALSE(decodeJson(nlohmann::json::parse(R"({"major":1,"minor":0})"), back));
    EXPECT_FALSE(decodeJson(nlohmann::json::parse(R"({"major":"1","minor":0,"patch":0})"), back));
}

}  // namespace
}  // namespace glimmet

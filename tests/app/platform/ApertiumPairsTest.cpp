/*
 * Checks how a listing of translation modes becomes names, how those names are matched against the
 * language codes of the settings, and how a pair of codes leads to a package and its packs. The
 * functions under test take the installed modes as an argument, so each case states for itself
 * what is installed. One shared list of modes serves both the mode lookup and the pack listing.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/ApertiumPairs.h"

namespace glimmet {
namespace {

using Pack = OnDeviceTranslation::LanguagePack;

// The variant stands ahead of the plain spa-eng on purpose: a lookup that took the first entry
// beginning with spa-eng would return spa-eng_US and fail the es to en case.
const std::vector<std::string> engSpaModes = {"eng-spa", "spa-eng_US", "spa-eng", "fr-es"};

TEST(ApertiumPairsTest, TheListingGivesOneModeALine) {
    EXPECT_EQ(ApertiumPairs::parseModes("  eng-spa\n  spa-eng\n  spa-eng_US\n"),
              (std::vector<std::string>{"eng-spa", "spa-eng", "spa-eng_US"}));
    EXPECT_TRUE(ApertiumPairs::parseModes("").empty());
    // A complaint is no mode.
    EXPECT_TRUE(ApertiumPairs::parseModes("Error: no modes installed\n").empty());
}

TEST(ApertiumPairsTest, ModesByTheLanguageCodesOfTheSettings) {
    struct Case {
        std::string source;
        std::string target;
        std::optional<std::string> mode;
    };
    const Case cases[] = {
        {"en", "es", "eng-spa"},       {"es", "en", "spa-eng"},  // the plain mode before its variant
        {"es-ES", "en-GB", "spa-eng"}, {"fr", "es", "fr-es"},    // an older two-letter pair
        {"es", "fr", std::nullopt},    {"en", "zh-Hans", std::nullopt},
        {"ja", "en", std::nullopt},    {"", "en", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApertiumPairs::installedMode(c.source, c.target, engSpaModes), c.mode)
            << c.source << c.target;
    }
    // With no plain spa-eng in the list, the variant is better than no mode.
    EXPECT_EQ(ApertiumPairs::installedMode("es", "en", {"spa-eng_US"}), "spa-eng_US");
}

TEST(ApertiumPairsTest, PackagesAreNamedForEitherDirection) {
    EXPECT_EQ(ApertiumPairs::package("en", "es"), "apertium-eng-spa");
    EXPECT_EQ(ApertiumPairs::package("es-MX", "en"), "apertium-eng-spa");
    // The order in the name is the package's own: ca to en gives eng-cat, so joining source and
    // target is not enough.
    EXPECT_EQ(ApertiumPairs::package("ca", "en"), "apertium-eng-cat");
    EXPECT_EQ(ApertiumPairs::package("fr", "es"), "apertium-fr-es");
    EXPECT_EQ(ApertiumPairs::package("en", "zh-Hans"), std::nullopt);
    EXPECT_EQ(ApertiumPairs::package("de", "en"), std::nullopt);
}

TEST(ApertiumPairsTest, PacksIntoALanguageSayWhichAreInstalled) {
    const std::vector<Pack> intoSpanish = ApertiumPairs::packsInto("es", engSpaModes);
    ASSERT_GE(intoSpanish.size(), 3u);
    EXPECT_EQ(intoSpanish[0], (Pack{"en", "es", "apertium-eng-spa", true}));
    EXPECT_EQ(intoSpanish[1], (Pack{"fr", "es", "apertium-fr-es", true}));
    // No mode in the list covers ca to es, yet the pack is still offered, marked as not installed.
    EXPECT_EQ(intoSpanish[2], (Pack{"ca", "es", "apertium-spa-cat", false}));
    EXPECT_TRUE(ApertiumPairs::packsInto("zh-Hans", engSpaModes).empty());
    for (const Pack& pack : ApertiumPairs::packsInto("en", {})) {
        EXPECT_FALSE(pack.installed) << pack.package;
        EXPECT_EQ(pack.target, "en");
    }
}

}  // namespace
}  // namespace glimmet

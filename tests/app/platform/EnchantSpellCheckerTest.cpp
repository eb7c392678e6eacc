/*
 * Checks spelling against the real dictionaries installed on the machine. Each test builds its own
 * checker from a list of language tags, then asks it for guesses, for a verdict on one word or for
 * the languages it really uses. Tests that need en_US stop at an assertion when it is absent, and
 * "xx_XX" plays the language without a dictionary.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/platform/linux/EnchantSpellChecker.h"

namespace glimmet {
namespace {

TEST(EnchantSpellCheckerTest, GuessesForMisspeltWordsOnlyWithHunspellEnUs) {
    EnchantSpellChecker checker({"xx_XX", "en_US"});
    ASSERT_TRUE(checker.hasDictionary()) << "hunspell-en-us is in scripts/deps";
    const auto guesses = checker.suggestions("recieve");
    // Only membership is checked, since the order and number of guesses belong to the dictionary.
    EXPECT_NE(std::ranges::find(guesses, std::string("receive")), guesses.end());
    EXPECT_TRUE(checker.suggestions("receive").empty());
    EXPECT_TRUE(checker.suggestions("").empty());
    EXPECT_TRUE(checker.suggestions("\xff\xfe").empty()) << "broken UTF-8 never reaches the back end";
}

TEST(EnchantSpellCheckerTest, OnlyAWholeMisspeltWordCountsOnWordBoundaries) {
    EnchantSpellChecker checker({"en_US"});
    ASSERT_TRUE(checker.hasDictionary());
    const std::pair<const char*, bool> cases[] = {
        {"recieve", true},      {"receive", false},
        {"don't", false},       {"dont'", false},  // the misspelt word "dont" is only part of the text
        {"recieve.", false},                       // the same: a full stop after it
        {"hello-wrold", false},                    // the first misspelt word starts later
        {"wrold-hello", false},                    // it starts at 0 but ends early
        {"two words", false},   {"teh cat", false},
        {"...", false},         {"", false},
    };
    for (const auto& [text, misspelt] : cases) {
        EXPECT_EQ(checker.isMisspelledWord(text), misspelt) << text;
    }
    // Guesses follow the same whole-word rule: "recieve" gets some, "recieve." gets none.
    EXPECT_TRUE(checker.suggestions("recieve.").empty());
}

TEST(EnchantSpellCheckerTest, TheUserLanguageWhenInstalledAndEnglish) {
    // The absent language is dropped and the repeated one kept once, so three tags leave one.
    EnchantSpellChecker checker({"xx_XX", "en_US", "en_US"});
    EXPECT_EQ(checker.languages(), std::vector<std::string>{"en_US"});
}

TEST(EnchantSpellCheckerTest, WithoutADictionaryEveryWordIsCorrect) {
    EnchantSpellChecker checker({"xx_XX"});
    EXPECT_FALSE(checker.hasDictionary());
    EXPECT_TRUE(checker.suggestions("recieve").empty());
}

}  // namespace
}  // namespace glimmet

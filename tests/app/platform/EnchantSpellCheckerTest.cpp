#include <gtest/gtest.h>

#include <algorithm>

#include "app/platform/linux/EnchantSpellChecker.h"

namespace glimmet {
namespace {

TEST(EnchantSpellCheckerTest, GuessesForMisspeltWordsOnlyWithHunspellEnUs) {
    EnchantSpellChecker checker({"xx_XX", "en_US"});
    ASSERT_TRUE(checker.hasDictionary()) << "hunspell-en-us is in scripts/deps";
    const auto guesses = checker.suggestions("recieve");
    EXPECT_NE(std::ranges::find(guesses, std::string("receive")), guesses.end());
    EXPECT_TRUE(checker.suggestions("receive").empty());
    EXPECT_TRUE(checker.suggestions("").empty());
    EXPECT_TRUE(checker.suggestions("\xff\xfe").empty()) << "broken UTF-8 never reaches the back end";
}

TEST(EnchantSpellCheckerTest, WithoutADictionaryEveryWordIsCorrect) {
    EnchantSpellChecker checker({"xx_XX"});
    EXPECT_FALSE(checker.hasDictionary());
    EXPECT_TRUE(checker.suggestions("recieve").empty());
}

}  // namespace
}  // namespace glimmet

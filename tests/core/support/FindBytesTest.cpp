#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "core/support/FindBytes.h"

namespace glimmet {
namespace {

TEST(FindBytesTest, FindsWhatTheViewsFindFindsFromEveryPlace) {
    // Texts and words of a few letters, so that a word's first byte often stands where the rest
    // does not follow, at the very end, and the word may be longer than what is left.
    std::mt19937 random(3030);
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_int_distribution<std::size_t> textLength(0, 40);
    std::uniform_int_distribution<std::size_t> wordLength(0, 4);
    const auto randomBytes = [&](std::size_t length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            c = "-/.\r"[letter(random)];
        }
        return bytes;
    };
    for (int sample = 0; sample < 20000; ++sample) {
        const std::string text = randomBytes(textLength(random));
        const std::string word = randomBytes(wordLength(random));
        for (std::size_t from = 0; from <= text.size() + 1; ++from) {
            ASSERT_EQ(findBytes(text, word, from), std::string_view(text).find(word, from))
                << text << " / " << word << " from " << from;
        }
    }
}

}  // namespace
}  // namespace glimmet

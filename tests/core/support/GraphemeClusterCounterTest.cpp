#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>
#include <string>
#include <vector>

#include "core/support/GraphemeClusterCounter.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

// The counter stands in for ICU's break iterator (graphemeBoundaries walks it with no shortcut):
// its count must be the iterator's for every text, in every script.
namespace glimmet {
namespace {

std::size_t iteratorCount(std::string_view text) {
    return unicode::graphemeBoundaries(text).size() - 1;
}

std::string utf8Of(std::initializer_list<char32_t> scalars) {
    std::string out;
    for (const char32_t c : scalars) {
        utf8::append(out, c);
    }
    return out;
}

// A few scalars of every class the rules tell apart, and their neighbours in the same blocks.
std::vector<char32_t> interestingScalars() {
    std::vector<char32_t> pool = {
        U'a',    U' ',    U'.',    U'\r',   U'\n',   U'\t',   0x7F,    0x85,    0xAD,    0xA9,    0xE9,
        0x0300,  0x0301,  0x036F,  0x0483,  0x0591,  0x05BF,  0x0600,  0x0605,  0x0610,  0x064B,  0x06DD,
        0x070F,  0x0903,  0x0915,  0x0924,  0x093C,  0x093E,  0x093F,  0x094D,  0x0951,  0x0958,  0x0995,
        0x09CD,  0x0A95,  0x0ACD,  0x0B15,  0x0B4D,  0x0C15,  0x0C4D,  0x0D15,  0x0D4D,  0x0D4E,  0x0E01,
        0x0E31,  0x0E33,  0x0E47,  0x1100,  0x115F,  0x1160,  0x11A7,  0x11A8,  0x11FF,  0xAC00,  0xAC01,
        0xD7A3,  0xD7B0,  0xD7FB,  0x200B,  0x200C,  0x200D,  0x2028,  0x203C,  0x20E3,  0x2640,  0x2764,
        0x3030,  0x302A,  0x3041,  0x3099,  0x309A,  0x30A2,  0x4E00,  0x9FFF,  0xFE0F,  0xFEFF,  0xFF1A,
        0xFFFD,  0x1F1E6, 0x1F1E8, 0x1F1F3, 0x1F3FB, 0x1F468, 0x1F469, 0x1F600, 0x1F9D1, 0x1F48B, 0xE0020,
        0xE007F, 0x110BD, 0x110CD, 0x111C2, 0x11A84, 0x16F51, 0x1D165, 0x1D16D, 0x20000, 0xE0100,
    };
    return pool;
}

TEST(GraphemeClusterCounterTest, CountsAsTheBreakIteratorOnRandomMixesOfEveryClass) {
    const std::vector<char32_t> pool = interestingScalars();
    std::mt19937 random(85);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, 14);
    for (int sample = 0; sample < 200000; ++sample) {
        std::string text;
        const std::size_t n = length(random);
        for (std::size_t i = 0; i < n; ++i) {
            utf8::append(text, pool[pick(random)]);
        }
        const std::size_t expected = iteratorCount(text);
        const auto counted = unicode::countGraphemeClustersUpTo(text, text.size());
        ASSERT_TRUE(counted.has_value());
        ASSERT_EQ(*counted, expected) << "sample " << sample << ": " << text;
        // Stopped early, the count says only that it passed the limit.
        if (expected > 0) {
            ASSERT_EQ(*unicode::countGraphemeClustersUpTo(text, expected - 1), expected) << text;
            ASSERT_EQ(unicode::graphemeCountUpTo(text, expected - 1), expected) << text;
        }
    }
}

TEST(GraphemeClusterCounterTest, CountsAsTheBreakIteratorForEveryScalarInEveryContext) {
    // Each scalar after and before a letter, a mark, a virama after a consonant, a joiner after a
    // pictograph, a regional indicator, a Hangul L and a prepended mark.
    const std::vector<std::string> contexts = {
        "a", "e\u0301", "\u0915\u094D", "\U0001F468\u200D", "\U0001F1E8", "\u1100", "\u0600", "\r",
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x31350 && c < 0xE0000) || (c >= 0xE01F0)) {
            continue;  // surrogates, and planes with nothing assigned
        }
        std::string scalar;
        utf8::append(scalar, c);
        std::string text;
        for (const std::string& before : contexts) {
            text += before + scalar + scalar + "\u0301" + scalar;
        }
        ASSERT_EQ(*unicode::countGraphemeClustersUpTo(text, text.size()), iteratorCount(text))
            << std::hex << "U+" << static_cast<std::uint32_t>(c);
    }
}

// Decomposed accents go sixteen bytes a step: letters and the marks of U+0300 to U+036F, broken by
// what may not go that way (the Greek letters right after those marks, which share the marks'
// lead, a precomposed letter, line breaks, a pictograph) at every place a step may meet them.
TEST(GraphemeClusterCounterTest, CountsLettersWithCombiningMarksAsTheBreakIterator) {
    const std::vector<char32_t> marks = {0x0300, 0x0301, 0x0323, 0x033F, 0x0340, 0x0345, 0x034F, 0x036F};
    const std::vector<char32_t> others = {0x0370, 0x03B1, 0xE9, U'\r', U'\n', 0x1F600, 0x200D, 0x0915};
    std::mt19937 random(107);
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<std::size_t> length(16, 120);
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text;
        const std::size_t n = length(random);
        for (std::size_t i = 0; i < n; ++i) {
            const int k = kind(random);
            if (k < 45) {
                utf8::append(text, static_cast<char32_t>(U'a' + k % 26));
            } else if (k < 55) {
                utf8::append(text, U' ');
            } else if (k < 96) {
                utf8::append(text, marks[static_cast<std::size_t>(k) % marks.size()]);
            } else {
                utf8::append(text, others[static_cast<std::size_t>(k) % others.size()]);
            }
        }
        const std::size_t expected = iteratorCount(text);
        ASSERT_EQ(*unicode::countGraphemeClustersUpTo(text, text.size()), expected) << "sample " << sample;
        for (std::size_t limit = 0; limit < expected; limit += 1 + limit / 8) {
            ASSERT_EQ(*unicode::countGraphemeClustersUpTo(text, limit), limit + 1)
                << "sample " << sample << " limit " << limit;
        }
    }
}

TEST(GraphemeClusterCounterTest, CountsLongTextsOfEveryScriptAsTheBreakIterator) {
    const std::vector<std::string> pieces = {
        "The quick brown fox. ",
        "e\u0301",
        "caf\u00E9 na\u00EFve ",
        "\u041F\u0440\u0438\u0432\u0435\u0442 ",
        "\u4F60\u597D\uFF0C\u4E16\u754C\u3002",
        "\uC548\uB155\uD558\uC138\uC694 ",
        "\u3053\u3093\u306B\u3061\u306F\u30AC\u3099",
        "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 ",
        "\u0645\u0631\u062D\u0628\u0627 \u064E",
        "\u0928\u092E\u0938\u094D\u0924\u0947 ",
        "\u0915\u094D\u0937\u093F ",
        "\U0001F600\U0001F44D\U0001F3FD\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E8\U0001F1F3",
        "\u1100\u1161\u11A8\u1100",
        "a\r\nb\r\r\n",
        "\u0600\u0661\u0662",
    };
    for (const std::string& piece : pieces) {
        std::string text;
        while (text.size() < 9000) {
            text += piece;
        }
        const std::size_t expected = iteratorCount(text);
        EXPECT_EQ(unicode::graphemeCount(text), expected) << piece;
        for (const std::size_t limit : {expected - 1, expected / 2, std::size_t{0}, expected, expected + 5}) {
            EXPECT_EQ(unicode::graphemeCountUpTo(text, limit), std::min(expected, limit + 1))
                << piece << " " << limit;
        }
    }
    EXPECT_EQ(*unicode::countGraphemeClustersUpTo("", 0), 0u);
    EXPECT_EQ(*unicode::countGraphemeClustersUpTo(utf8Of({U'a'}), 0), 1u);
}

}  // namespace
}  // namespace glimmet

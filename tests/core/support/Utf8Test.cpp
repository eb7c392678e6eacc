#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <random>
#include <vector>

#include "core/support/Utf8.h"

namespace glimmet {
namespace {

TEST(Utf8Test, TellsTwoContinuationBytesForEveryPairOfBytes) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            const auto x = static_cast<unsigned char>(a);
            const auto y = static_cast<unsigned char>(b);
            ASSERT_EQ(utf8::areContinuations(x, y), utf8::isContinuation(x) && utf8::isContinuation(y))
                << a << " " << b;
        }
    }
}

TEST(Utf8Test, TellsAsciiLettersAndDigitsForEveryByte) {
    for (unsigned value = 0; value < 256; ++value) {
        const auto b = static_cast<unsigned char>(value);
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        const bool digit = b >= '0' && b <= '9';
        EXPECT_EQ(utf8::isAsciiLetter(b), letter) << value;
        EXPECT_EQ(utf8::isAsciiAlphanumeric(b), letter || digit) << value;
    }
}

TEST(Utf8Test, RepairsEachMaximalIllFormedSubsequenceOnce) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        // A truncated three-byte sequence is one replacement, not two.
        {"a\xE4\xBD", "a\xEF\xBF\xBD"},
        // Overlong "/" and a UTF-16 surrogate are refused.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        const std::string out = utf8::repaired(c.input);
        EXPECT_EQ(out, c.expected) << c.input.size();
        EXPECT_TRUE(utf8::isValid(out));
    }
    EXPECT_FALSE(utf8::isValid("\x80"));
}

// Validation skips ASCII eight bytes at a time (a long text's leading ASCII sixty-four at a time):
// an ill-formed byte is found wherever it falls among ASCII, and a well-formed sequence after or
// across a run still passes.
TEST(Utf8Test, ValidatesAtEveryPositionAmongAsciiRuns) {
    for (std::size_t before = 0; before <= 140; ++before) {
        for (const std::string_view bad : {"\xFF", "\x80", "\xE4\xBD", "\xC0\xAF", "\xED\xA0\x80"}) {
            const std::string text = std::string(before, 'a') + std::string(bad) + std::string(9, 'b');
            EXPECT_FALSE(utf8::isValid(text)) << before << " ASCII bytes before a bad sequence";
            EXPECT_FALSE(utf8::isValid(text.substr(0, before + bad.size()))) << "at the end after " << before;
        }
        for (const std::string_view good : {"\xC3\xA9", "\xE4\xBD\xA0", "\xF0\x9F\x98\x80"}) {
            EXPECT_TRUE(
                utf8::isValid(std::string(before, 'a') + std::string(good) + std::string(before, 'b')))
                << before;
        }
    }
}

// CJK text is validated eight three-byte sequences at a time: a fault is found at every byte of
// such a block, and the leads E0 and ED, whose second byte is limited, are judged exactly there.
TEST(Utf8Test, ValidatesAtEveryPositionAmongCjkRuns) {
    std::string run;
    for (int i = 0; i < 20; ++i) {
        run += "\xE4\xBD\xA0";
    }
    for (std::size_t at = 0; at < run.size(); ++at) {
        std::string text = run;
        text[at] = 'A';
        EXPECT_FALSE(utf8::isValid(text)) << "ASCII in place of byte " << at;
    }
    for (std::size_t before = 0; before <= 17; ++before) {
        const std::string head = run.substr(0, 3 * before);
        const std::string tail = run.substr(0, 3 * 9);
        for (const std::string_view bad :
             {"\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE4\xBD", "\x80", "\xF8"}) {
            EXPECT_FALSE(utf8::isValid(head + std::string(bad) + tail)) << before << " ideographs before";
        }
        for (const std::string_view good : {"\xE0\xA0\x80", "\xED\x9F\xBF", "\xEF\xBF\xBF", "\xE1\x80\x80",
                                            "\xEC\xBF\xBF", "\xEE\x80\x80", "a", "\xC3\xA9"}) {
            EXPECT_TRUE(utf8::isValid(head + std::string(good) + tail)) << before << " ideographs before";
        }
    }
}

// Straight from the definition, a scalar at a time.
bool referenceIsValid(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

// Long texts are validated sixteen or thirty-two bytes a step, each byte judged with the three before it
// across the steps: every fault the reference finds must be found, at every place, and nothing else.
TEST(Utf8Test, ValidatesLongTextsAsTheReferenceDoes) {
    const std::vector<std::string> pieces = {
        "a",
        " ",
        "\x7F",
        "\xC2\x80",
        "\xC3\xA9",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xE4\xBD\xA0",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF0\x9F\x98\x80",
        "\xF3\xBF\xBF\xBF",
        "\xF4\x8F\xBF\xBF",
    };
    const std::vector<std::string> faults = {
        "\x80",
        "\xBF",
        "\xC0\x80",
        "\xC1\xBF",
        "\xC2",
        "\xE0\x80\x80",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xE4\xBD",
        "\xF0\x80\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8",
        "\xFF",
        "\xF0\x9F\x98",
        "\xC3\xA9\xA9",
    };
    std::mt19937 random(85);
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int sample = 0; sample < 60000; ++sample) {
        std::string text;
        const std::size_t size = 64 + below(200);
        while (text.size() < size) {
            text += pieces[below(pieces.size())];
        }
        ASSERT_TRUE(utf8::isValid(text)) << sample;
        std::string faulty = text;
        switch (sample % 3) {
            case 0:
                faulty[below(faulty.size())] = static_cast<char>(below(256));
                break;
            case 1:
                faulty.insert(below(faulty.size() + 1), faults[below(faults.size())]);
                break;
            default:
                faulty.resize(faulty.size() - below(4));
                break;
        }
        ASSERT_EQ(utf8::isValid(faulty), referenceIsValid(faulty)) << "sample " << sample;
        // Each vector width the machine has, whichever isValid takes.
        for (const int step : {16, 32}) {
            ASSERT_TRUE(utf8::isValidInSteps(text, step)) << sample << " " << step;
            ASSERT_EQ(utf8::isValidInSteps(faulty, step), referenceIsValid(faulty)) << sample << " " << step;
        }
    }
}

TEST(Utf8Test, DecodesForwardAndBackward) {
    const std::string text = "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";
    std::size_t i = 0;
    EXPECT_EQ(utf8::decodeNext(text, i), U'a');
    EXPECT_EQ(utf8::decodeNext(text, i), U'\u00E9');
    EXPECT_EQ(utf8::decodeNext(text, i), U'\u4F60');
    EXPECT_EQ(utf8::decodeNext(text, i), U'\U0001F600');
    EXPECT_EQ(i, text.size());
    EXPECT_EQ(utf8::decodePrevious(text, i), U'\U0001F600');
    EXPECT_EQ(utf8::decodePrevious(text, i), U'\u4F60');
    EXPECT_EQ(utf8::scalarCount(text), 4u);

    std::string out;
    for (const char32_t c : {U'a', U'\u00E9', U'\u4F60', U'\U0001F600'}) {
        utf8::append(out, c);
    }
    EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace glimmet

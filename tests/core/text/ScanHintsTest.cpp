/*
 * Compares TextContextDetector::scanHints with a plain reference scan on 40,000 texts put together
 * at random from chosen pieces. referenceHints walks a text once, gathers counts and flags in
 * local variables and settles the derived hints after the loop; endsWithWord helps it spot colour
 * functions and localhost. The two must agree in every field that the comparison covers, so a rule
 * changed in the detector has to be changed in the reference as well.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/detail/AnalysisSteps.h"

// The scan hints gather an ASCII byte's flags in one word and answer the rarer questions after the
// pass; they must say what the byte-by-byte scan of the analysis' definition says, for any text.
namespace glimmet {
namespace {

// Only the text is lowered, so word must be given in lower case. end is exclusive: for "RGB(" with
// end 3 the bytes 0 to 2 are compared. The size check comes first because end - word.size() is
// unsigned and would wrap.
bool endsWithWord(std::string_view text, std::size_t end, std::string_view word) {
    if (end < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (utf8::asciiLower(static_cast<unsigned char>(text[end - word.size() + k])) !=
            static_cast<unsigned char>(word[k])) {
            return false;
        }
    }
    return true;
}

// One byte at a time, as the definition reads.
TextContextDetector::ScanHints referenceHints(std::string_view text) {
    TextContextDetector::ScanHints hints;
    // Starts at one because breaks are counted, not lines; a break at the very end is taken back
    // after the loop.
    std::int64_t lines = 1;
    std::int64_t fast = 0;
    std::size_t examined = 0;
    std::int64_t letters = 0;
    std::int64_t chinese = 0;
    bool digit = false;
    bool op = false;
    unsigned char previous = 0;
    // Only the first 1000 scalars feed the language sample, while the other hints cover the whole
    // text.
    const auto examine = [&](bool letter) {
        if (examined < 1000) {
            ++examined;
            letters += letter ? 1 : 0;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++fast;
            examine(utf8::isAsciiAlphanumeric(b));
            hints.hasASCII = true;
            digit = digit || utf8::isAsciiDigit(b);
            switch (b) {
                case '\n':
                    ++lines;
                    break;
                case '\r':
                    ++lines;
                    // A CR LF pair is one line and one character, so neither counter moves again,
                    // but it is two scalars and the sample has to see both.
                    if (i + 1 < text.size() && text[i + 1] == '\n') {
                        ++i;
                        examine(false);
                    }
                    break;
                case '#':
                    hints.hasHash = true;
                    break;
                case '%':
                case '*':
                case '+':
                case '^':
                    op = true;
                    break;
                case '&':
                case '>':
                case '|':
                    hints.hasShellOperator = true;
                    break;
                case '(':
                    op = true;
                    // Colour functions are looked for only in texts of up to 56 bytes, by reading
                    // backwards from the bracket.
                    if (text.size() <= 56 && !hints.hasColorFunction) {
                        hints.hasColorFunction =
                            endsWithWord(text, i, "rgb") || endsWithWord(text, i, "hsl") ||
                            endsWithWord(text, i, "rgba") || endsWithWord(text, i, "hsla");
                    }
                    break;
                case '-':
                    op = true;
                    hints.hasDoubleDash = hints.hasDoubleDash || previous == '-';
                    break;
                case '/':
                    op = true;
                    hints.mayContainPath = true;
                    break;
                case '~':
                    hints.mayContainPath = true;
                    break;
                case '=':
                    hints.hasEquals = true;
                    break;
                case '.':
                case ':':
                case '@':
                    hints.mayContainLink = true;
                    break;
                case 'l':
                case 'L':
                    hints.mayContainLink = hints.mayContainLink ||
                                           (i + 9 <= text.size() && endsWithWord(text, i + 9, "localhost"));
                    break;
                default:
                    break;
            }
            // Reads text[i] again instead of using b, because a CR LF pair has moved i on to the
            // line feed.
            previous = static_cast<unsigned char>(text[i]);
            ++i;
            continue;
        }
        const std::size_t length = utf8::sequenceLength(b);
        // A stray or cut-off byte is stepped over alone and left out of the language sample. With
        // E4 BD at the end of a text, E4 announces three bytes where two remain, so it ends up
        // here, and BD follows it.
        if (length < 2 || i + length > text.size()) {
            hints.needsExactCount = true;
            previous = b;
            ++i;
            continue;
        }
        std::size_t offset = i;
        const char32_t s = utf8::decodeNext(text, offset);
        const bool letterOrNumber = unicode::isAlphabetic(s) || unicode::isNumeric(s);
        // These two ranges count as Chinese letters. The 64 code points between them, U+4DC0 to
        // U+4DFF, are symbols and get their own branch, which asks for an exact count.
        if (length == 3 && ((s >= 0x3400 && s <= 0x4DBF) || (s >= 0x4E00 && s <= 0x9FFF))) {
            ++fast;
            if (examined < 1000) {
                ++examined;
                ++letters;
                ++chinese;
            }
        } else if (length == 3 && s >= 0x4DC0 && s <= 0x4DFF) {
            hints.needsExactCount = true;
            examine(false);
        } else if (length == 3 && ((s >= 0x3000 && s <= 0x3029) || s == 0x2013 || s == 0x2014 ||
                                   (s >= 0x2018 && s <= 0x201F) || s == 0x2026)) {
            ++fast;
            examine(false);
        } else if (length == 3 && s >= 0xFF01 && s <= 0xFF60) {
            ++fast;
            // The full-width forms of % ( * + - and / count as operators. Full-width digits count
            // as letters below but do not set digit, so they cannot make a text look like
            // arithmetic on their own.
            op = op || s == 0xFF05 || s == 0xFF08 || s == 0xFF0A || s == 0xFF0B || s == 0xFF0D || s == 0xFF0F;
            hints.mayContainLink = hints.mayContainLink ||
                                   (s == 0xFF1A && i + 5 <= text.size() && text.substr(i + 3, 2) == "//");
            examine((s >= 0xFF10 && s <= 0xFF19) || (s >= 0xFF21 && s <= 0xFF3A) ||
                    (s >= 0xFF41 && s <= 0xFF5A));
        } else if (length == 3) {
            op = op || s == 0x2212;
            hints.needsExactCount = true;
            examine(!((s >= 0x2000 && s <= 0x206F) || (s >= 0x3000 && s <= 0x303F)) && letterOrNumber);
        } else {
            hints.needsExactCount = true;
            // π stands in for a digit, so "π×π" may be arithmetic although it holds no ASCII
            // digit.
            digit = digit || s == 0x03C0;
            op = op || s == 0x00D7 || s == 0x00F7;
            examine(letterOrNumber);
        }
        previous = static_cast<unsigned char>(text[i + length - 1]);
        i += length;
    }
    // Takes back one final break: "a\n" counts 2 and ends at 1, and "a\n\n" ends at 2.
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        --lines;
    }
    hints.lineCount = lines;
    // The fast count is reported as zero once any part of the text needed an exact count, so a
    // partial sum never gets out.
    hints.fastCharacterCount = hints.needsExactCount ? 0 : fast;
    hints.mayBeArithmetic = digit && op;
    // Whole-number form of a share of at least 30 per cent: 3 Chinese among 10 letters gives 30 >=
    // 30, and 2 gives 20 and fails. Without the check on letters, a text with none would pass as 0
    // >= 0.
    hints.isPredominantlyChinese = letters > 0 && 10 * chinese >= 3 * letters;
    return hints;
}

TEST(ScanHintsTest, SayWhatTheByteByByteScanSaysForAnyText) {
    // Pieces are picked so that neighbours can form a new case: "\r" then "\n", "-" then "-", or a
    // full-width colon and two single slashes. "localhos" is the near miss for the word search.
    const std::vector<std::string> pieces = {
        "a",
        "Z",
        "7",
        " ",
        "\n",
        "\r",
        "\r\n",
        "-",
        "--",
        "(",
        "rgb(",
        "HSLA(",
        "#",
        "%",
        "*",
        "+",
        "^",
        "&",
        ">",
        "|",
        "/",
        "~",
        "=",
        ".",
        ":",
        "@",
        "l",
        "localhost",
        "LocalHost",
        "localhos",
        "\xE4\xBD\xA0",
        "\xE4\xB7\x80",
        "\xE3\x80\x80",
        "\xE2\x80\x94",
        "\xEF\xBC\x8B",
        "\xEF\xBC\x9A//",
        "\xEF\xBC\x9A",
        "\xE2\x88\x92",
        "\xC3\x97",
        "\xCF\x80",
        "\xC3\xA9",
        "\xF0\x9F\x98\x80",
        "\x80",
        "\xE2\x80\x83",
        "\xD9\xA3",
    };
    // The constant seed repeats the same texts on each run with the same standard library, so a
    // reported sample number can be reproduced.
    std::mt19937 random(85);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int sample = 0; sample < 40000; ++sample) {
        std::string text;
        // Mostly short selections; now and then one past the language sample's thousand scalars.
        const std::size_t count = sample % 50 == 0 ? 1200 : 1 + sample % 24;
        for (std::size_t k = 0; k < count; ++k) {
            text += pieces[pick(random)];
        }
        if (sample % 7 == 0) {
            text += "\xE4\xBD";  // a sequence the text cuts off
        }
        ASSERT_EQ(TextContextDetector::scanHints(text), referenceHints(text))
            << "sample " << sample << ": " << text;
    }
}

}  // namespace
}  // namespace glimmet

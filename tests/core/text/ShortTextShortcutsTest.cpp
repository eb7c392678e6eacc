/*
 * Compares each fast reading of a short text with a slower one that is simple enough to check by
 * eye. For single words, the shell's reading and command names, that slower one is written out
 * here as a plain function; for arithmetic it is the standard number parse, or the same evaluator
 * given an input that is not ASCII. Most inputs are drawn at random from small sets of pieces, and
 * each test owns its generator with a fixed seed. A refusal counts as an answer too, so both sides
 * must also agree on what they reject.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/MathEvaluator.h"
#include "core/text/detail/AnalysisSteps.h"
#include "core/text/detail/CommandDetection.h"
#include "core/text/detail/ShellUnquoting.h"

// The shortcuts a short selection takes (its bytes read without decoding) against the long way,
// on random texts made of the pieces where the two could part.
namespace glimmet {
namespace {

// Joins between zero and maxPieces pieces, so the empty text is among the results. The generator
// is taken by reference because each call must move it on; a copy would yield the same text each
// time.
template <std::size_t N>
std::string randomText(std::mt19937& random, const std::array<std::string_view, N>& pieces, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> which(0, N - 1);
    std::string text;
    for (int k = count(random); k > 0; --k) {
        text += pieces[which(random)];
    }
    return text;
}

TEST(ShortTextShortcutsTest, DecimalNumbersReadAsTheParseReadsThem) {
    // Up to 15 digits with a point are divided by a power of ten; more, or an exponent, go to the
    // parse. Leading and trailing points and zeros, every split of the digits.
    std::vector<std::string> literals{"0.1",
                                      "12.5",
                                      ".5",
                                      "5.",
                                      "0.000000000000001",
                                      "999999999999999.",
                                      ".999999999999999",
                                      "00000000000000.5",
                                      "0.30000000000000004",
                                      "123456789.012345",
                                      "1234567890123.45",
                                      "4.35",
                                      "1.0000000000000002"};
    // A fixed seed repeats the same literals on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(85);
    std::uniform_int_distribution<int> digit(0, 9);
    // Lengths from 1 to 18 put literals on both sides of the 15-digit limit.
    for (std::size_t length = 1; length <= 18; ++length) {
        // The upper bound is length itself, so the point can also land behind the last digit: one
        // digit 7 becomes ".7" or "7.".
        std::uniform_int_distribution<std::size_t> point(0, length);
        for (int i = 0; i < 1500; ++i) {
            std::string literal;
            for (std::size_t k = 0; k < length; ++k) {
                literal += static_cast<char>('0' + digit(random));
            }
            literal.insert(point(random), ".");
            literals.push_back(std::move(literal));
        }
    }
    for (const std::string& literal : literals) {
        double parsed = 0;
        const auto read = std::from_chars(literal.data(), literal.data() + literal.size(), parsed);
        // The parse must use up the whole literal, or the value compared below would belong to
        // only a part of it.
        ASSERT_EQ(read.ptr, literal.data() + literal.size()) << literal;
        // Multiplying by 1 leaves a double unchanged, so the result must equal the parsed value
        // exactly, with no tolerance.
        const auto result = MathEvaluator::evaluate(literal + "*1");
        ASSERT_TRUE(result.has_value()) << literal;
        ASSERT_EQ(result->numericValue, parsed) << literal;
    }
}

TEST(ShortTextShortcutsTest, AsciiExpressionsTokenizeAsTheirScalarsDo) {
    // An ASCII expression is read from its bytes; with a full-width equals sign after it (dropped
    // before the tokens) the same expression is read from its decoded scalars.
    static constexpr std::array<std::string_view, 20> kOperands{
        "1",    "12",    "0.5", ".25",   "3,000",       "1_000",     "7e3",
        "2E-2", "pi",    "e",   "(2+3)", "sqrt(16)",    "min(1, 2)", "round(2.5)",
        "20%",  "1.2.3", "x",   "(1",    "99999.99999", "1,23"};
    static constexpr std::array<std::string_view, 12> kOperators{"+", "-",    "*", "**", "/", "^",
                                                                 "%", " of ", " ", "(",  ")", ","};
    static constexpr std::array<std::string_view, 3> kBlanks{"", " ", "\t"};
    std::mt19937 random(85);
    std::uniform_int_distribution<int> terms(1, 4);
    // Generic over the array size, so one picker serves operands, operators and blanks.
    const auto pick = [&random](const auto& pieces) {
        return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    };
    int evaluated = 0;
    for (int i = 0; i < 60000; ++i) {
        std::string expression(pick(kOperands));
        // The first operand is already in place, so terms counts operands: 1 leaves a bare operand
        // and 4 adds three operators.
        for (int k = terms(random); k > 1; --k) {
            expression += pick(kBlanks);
            expression += pick(kOperators);
            expression += pick(kBlanks);
            expression += pick(kOperands);
        }
        // Both copies end in an equals sign, so they differ only in its width, and that alone
        // decides how the expression is read.
        const auto fromBytes = MathEvaluator::evaluate(expression + "=");
        const auto fromScalars = MathEvaluator::evaluate(expression + "\xEF\xBC\x9D");
        // Broken pieces such as "(1" or "1.2.3" are wanted: where one side finds no result, the
        // other must find none either.
        ASSERT_EQ(fromBytes, fromScalars) << expression;
        evaluated += fromBytes ? 1 : 0;
    }
    // The pieces make calculations often enough for the comparison to mean something.
    EXPECT_GT(evaluated, 10000);
}

// Trims punctuation from both ends scalar by scalar, then accepts what is left only if it holds no
// white space and is at most 80 graphemes long.
std::optional<std::string> referenceSingleWord(std::string_view trimmed) {
    const std::string_view word = utf8::trimScalars(trimmed, TextContextDetector::isEdgePunctuation);
    // An empty text, or one made of edge punctuation alone, ends here.
    if (word.empty()) {
        return std::nullopt;
    }
    std::size_t offset = 0;
    // decodeNext moves offset past the scalar it returns, which is what ends this loop. Trimming
    // touches only the ends, so a blank between two letters is found here: "a b" is no word.
    while (offset < word.size()) {
        if (unicode::isWhitespaceOrNewline(utf8::decodeNext(word, offset))) {
            return std::nullopt;
        }
    }
    // The limit counts graphemes and not bytes, so an accented or Chinese word is not cut short by
    // its encoding; 80 still pass and 81 do not.
    if (unicode::graphemeCount(word) > 80) {
        return std::nullopt;
    }
    return std::string(word);
}

TEST(ShortTextShortcutsTest, SingleWordTrimsAsTheScalarWalkDoes) {
    // ASCII punctuation told from a table, the rest decoded: mixed at both ends.
    static constexpr std::array<std::string_view, 29> kPieces{"a",
                                                              "Z",
                                                              "0",
                                                              "_",
                                                              "-",
                                                              ".",
                                                              ",",
                                                              "\"",
                                                              "'",
                                                              "(",
                                                              ")",
                                                              "[",
                                                              "{",
                                                              "$",
                                                              "+",
                                                              "~",
                                                              " ",
                                                              "!",
                                                              "?",
                                                              "\xE3\x80\x82",
                                                              "\xEF\xBC\x88",
                                                              "\xE2\x80\x9C",
                                                              "\xC3\xA9",
                                                              "\xE4\xB8\xAD",
                                                              "\t",
                                                              "\x0B",
                                                              "\x1F",
                                                              "\x21",
                                                              "abcdefgh"};
    std::mt19937 random(85);
    for (int i = 0; i < 60000; ++i) {
        // Punctuation and blanks are drawn as often as letters, so many texts have several pieces
        // to trim at either end.
        const std::string text = randomText(random, kPieces, 8);
        ASSERT_EQ(TextContextDetector::singleWord(text), referenceSingleWord(text)) << text;
    }
}

// The shell's reading one byte at a time, as the rules take it.
std::optional<std::string> shellUnquotedByteByByte(std::string_view text) {
    std::string out;
    bool special = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Stays true once a quote, a backslash or a dollar sign has been seen; without one of them
        // the text is copied as it stands.
        special = special || c == '\\' || c == '\'' || c == '"' || c == '$';
        // Quotes are dropped without pairing them, so an unclosed quote vanishes too, and a
        // backslash between single quotes still acts as an escape.
        if (c == '\'' || c == '"') {
            continue;
        }
        if (c == '\\') {
            // The escaped byte is copied without being looked at, so "r\m" reads as "rm" and an
            // escaped quote stays. Before a line break both bytes go, and a backslash at the very
            // end is dropped alone.
            if (i + 1 < text.size() && text[i + 1] != '\n') {
                out += text[i + 1];
            }
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (c == '$' && rest.starts_with("${IFS}")) {
            out += ' ';
            // The form has six bytes: five are skipped here and the loop's own step takes the
            // sixth.
            i += 5;
            continue;
        }
        // The name must end after "$IFS". With a letter, digit or underscore behind it, it is
        // another variable and is copied, so "$IFSx" stays while "$IFS/" becomes a blank and a
        // slash.
        if (c == '$' && rest.starts_with("$IFS") &&
            (rest.size() == 4 ||
             !(utf8::isAsciiAlphanumeric(static_cast<unsigned char>(rest[4])) || rest[4] == '_'))) {
            out += ' ';
            i += 3;
            continue;
        }
        out += c;
    }
    // No value means that the reading changes nothing. "$HOME" holds a special byte yet comes out
    // the same, so it gives no value either.
    if (!special || out == text) {
        return std::nullopt;
    }
    return out;
}

TEST(ShortTextShortcutsTest, ShellReadingCopiesPlainRunsAsTheByteWalkDoes) {
    // Runs of plain bytes of every length around the sixteen-byte steps, quotes, escapes (one at
    // the very end, one before a line break, one before another special byte) and "$IFS" forms.
    static constexpr std::array<std::string_view, 22> kPieces{
        "a",        "rm -rf ", "0123456789abcdef",
        "x y z",    "'",       "\"",
        "\\",       "\\\n",    "\\'",
        "\\\\",     "$",       "$IFS",
        "$IFS_",    "$IFSx",   "$IFS/",
        "${IFS}",   "${IF",    "$HOME",
        "\xC3\xA9", "\n",      "~/",
        " ",
    };
    std::mt19937 random(3085);
    for (int sample = 0; sample < 60000; ++sample) {
        const std::string text = randomText(random, kPieces, 14);
        ASSERT_EQ(TextContextDetector::shellUnquoted(text), shellUnquotedByteByByte(text)) << text;
    }
    // Random texts may miss a position, so this sweep puts each of the four special bytes at each
    // place in runs of 0 to 40 plain bytes, 3444 texts that cross the 16-byte and 32-byte marks.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const char special : std::string_view("\\'\"$")) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'p');
                text.insert(at, 1, special);
                ASSERT_EQ(TextContextDetector::shellUnquoted(text), shellUnquotedByteByByte(text)) << text;
            }
        }
    }
}

// The command-name check as the hash sets answered it.
bool startsWithKnownCommandFromSets(std::string_view line) {
    const auto names = TextContextDetector::knownCommandNames();
    const auto alone = TextContextDetector::standaloneCommandNames();
    // The sets are built on the first call and hold views, not copies, so the characters of the
    // names must live as long as the program.
    static const std::unordered_set<std::string_view> known(names.begin(), names.end());
    static const std::unordered_set<std::string_view> standalone(alone.begin(), alone.end());
    std::size_t run = 0;
    // The count may reach 11, one more than the longest accepted name, so that a longer word is
    // told from one of exactly ten bytes.
    while (run < line.size() && run <= 10) {
        const auto b = static_cast<unsigned char>(line[run]);
        if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-')) {
            break;
        }
        ++run;
    }
    if (run < 2 || run > 10) {
        return false;
    }
    const std::string_view name = line.substr(0, run);
    // A name that fills the whole line is looked up in the standalone list only; the wider list
    // needs something after the name.
    if (run == line.size()) {
        return standalone.contains(name);
    }
    std::size_t offset = run;
    // The next character is decoded as a scalar, so an ideographic space ends a name as a plain
    // blank does, while ";" or "/" makes the line no command.
    return unicode::isWhitespaceOrNewline(utf8::decodeNext(line, offset)) && known.contains(name);
}

TEST(ShortTextShortcutsTest, CommandNamesAreKnownAsTheHashSetsKnowThem) {
    // Every name, cut, lengthened, in capitals, then alone or before a blank or another byte.
    std::vector<std::string> words{"", "a", "0ls", "-rm", "x", "zz", "gitx", "abcdefghijk"};
    for (const auto& names :
         {TextContextDetector::knownCommandNames(), TextContextDetector::standaloneCommandNames()}) {
        for (const std::string_view name : names) {
            words.emplace_back(name);
            // Cutting the last byte relies on no name being empty.
            words.push_back(std::string(name.substr(0, name.size() - 1)));
            words.push_back(std::string(name) + "s");
            words.push_back(std::string(name) + "-");
            words.push_back("x" + std::string(name));
            std::string upper(name);
            // Taking 32 from a small ASCII letter gives its capital, as 'g' 103 becomes 'G' 71,
            // which the lower-case run must refuse.
            upper[0] = static_cast<char>(upper[0] - 32);
            words.push_back(upper);
        }
    }
    // The empty tail leads to the standalone lookup and the blanks to the wider one; the others
    // must end in a refusal.
    const std::string_view after[] = {"", " ", "\t-la", "\n", "\xE3\x80\x80x", ";", "/", ".", "\xC3\xA9"};
    for (const std::string& word : words) {
        for (const std::string_view tail : after) {
            const std::string line = word + std::string(tail);
            ASSERT_EQ(TextContextDetector::startsWithKnownCommand(line), startsWithKnownCommandFromSets(line))
                << line;
        }
    }
}

}  // namespace
}  // namespace glimmet

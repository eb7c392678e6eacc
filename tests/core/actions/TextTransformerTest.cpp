/*
 * Runs TextTransformer::apply for every kind of transform and compares the whole result, then
 * checks which kinds suggestedTransforms offers for a text. Most tests are tables of kind, input
 * and expected output that go through expectAll. An empty optional means that the transform
 * refuses the input, which is different from succeeding with an empty text. Depth limits, sorting
 * on several threads and the repair of invalid UTF-8 have tests of their own. Suggestions are
 * compared as ordered lists, so moving a kind within the list fails as much as leaving it out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/actions/TextTransformer.h"
#include "core/support/Enumeration.h"

namespace glimmet {
namespace {

using K = TextTransformKind;

// In expected, nullopt stands for a refusal and "" for a valid result with nothing in it;
// trimLines on blank lines gives the second.
struct Case {
    K kind;
    std::string text;
    std::optional<std::string> expected;
};

// A mismatch does not end the loop, so one run shows every failing row. The failure is reported at
// the line in this helper, which is why the kind and the text are added to the message.
void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(TextTransformer::apply(c.kind, c.text), c.expected)
            << rawValue(c.kind) << " of [" << c.text << "]";
    }
}

// This holds even for kinds that could return the empty text unchanged, so callers get no result
// to replace it with.
TEST(TextTransformerTest, EveryKindRefusesTheEmptyText) {
    for (const K kind : allCases<K>()) {
        EXPECT_EQ(TextTransformer::apply(kind, ""), std::nullopt) << rawValue(kind);
    }
}

// A mapping may change the length of the text or depend on the position of a letter, so results
// can't be built one character at a time in place: sigma has another lowercase form at the end of
// a word.
TEST(TextTransformerTest, MapsCaseWithFullUnicodeMapping) {
    // Title case raises the first letter of a word and lowers the rest. Blanks, hyphens,
    // underscores, slashes and brackets start a new word, and so does a digit, which turns 2nd
    // into 2Nd. An apostrophe, a point or a comma does not.
    expectAll({
        {K::uppercase, "hello World", "HELLO WORLD"},
        {K::uppercase,
         "stra\xC3\x9F"
         "e",
         "STRASSE"},                           // ß becomes two letters
        {K::uppercase, "\xEF\xAC\x81", "FI"},  // the ﬁ ligature
        {K::uppercase, "123 + ?", "123 + ?"},  // nothing to map: unchanged
        {K::uppercase, "\xC4\xB1i", "II"},     // dotless ı, no Turkish rules
        {K::lowercase, "HELLO \xC3\x89T\xC3\x89", "hello \xC3\xA9t\xC3\xA9"},
        {K::lowercase, "\xC4\xB0", "i\xCC\x87"},  // İ in the root locale
        {K::lowercase, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
        {K::titleCase, "hello wORLD", "Hello World"},
        {K::titleCase, "o'neil", "O'neil"},
        {K::titleCase, "2nd place", "2Nd Place"},
        {K::titleCase, "foo-bar_baz/qux(quux)[x]y", "Foo-Bar_Baz/Qux(Quux)[X]y"},
        {K::titleCase, "a.b,c", "A.b,c"},
        {K::titleCase, "line one\nline\ttwo", "Line One\nLine\tTwo"},
        {K::titleCase,
         "\xC3\x9F"
         "er",
         "SSer"},
        {K::titleCase, "\xE4\xBD\xA0\xE5\xA5\xBD world", "\xE4\xBD\xA0\xE5\xA5\xBD World"},
        {K::titleCase, "e\xCC\x81t\xC3\xA9", "E\xCC\x81t\xC3\xA9"},  // decomposed é is one character
    });
}

// Words end at anything that is neither a letter nor a number, so the apostrophe that title case
// ignores splits don't into don and T here. A text without a single word is refused.
TEST(TextTransformerTest, SplitsWordsForProgrammingCases) {
    // A capital after a lowercase letter or a digit starts a word, and so does the last capital of
    // a run when a lowercase letter follows. getHTTPResponse2Code thus splits into get, HTTP,
    // Response2 and Code. A digit never starts a word after a letter: ABC123 stays whole.
    expectAll({
        {K::camelCase, "hello world-foo_bar", "helloWorldFooBar"},
        {K::camelCase, "Hello World", "helloWorld"},
        {K::camelCase, "XMLParser", "xmlParser"},
        {K::camelCase, "version2Beta", "version2Beta"},
        {K::camelCase, "ABC123 def", "abc123Def"},
        {K::camelCase, "don't stop", "donTStop"},
        {K::camelCase,
         "stra\xC3\x9F"
         "e \xC3\x9F"
         "ig",
         "stra\xC3\x9F"
         "eSSig"},
        {K::camelCase, "  --  ", std::nullopt},
        {K::camelCase, "!?", std::nullopt},
        {K::snakeCase, "IOError code", "io_error_code"},
        {K::snakeCase, "helloWorld", "hello_world"},
        {K::snakeCase, "getHTTPResponse2Code", "get_http_response2_code"},
        {K::snakeCase, "\xE4\xBD\xA0\xE5\xA5\xBD world",
         "\xE4\xBD\xA0\xE5\xA5\xBD_world"},  // a CJK run is one word
        {K::snakeCase,
         "\xC3\x89t\xC3\xA9"
         "Chaud",
         "\xC3\xA9t\xC3\xA9_chaud"},
        {K::snakeCase, "...", std::nullopt},
        {K::kebabCase, "getURLValue", "get-url-value"},
        {K::kebabCase, "  Foo   Bar  ", "foo-bar"},
        {K::kebabCase, "a1B2", "a1-b2"},
        {K::kebabCase,
         "\xE2\x85\xA0"
         "x",
         "\xE2\x85\xB0"
         "x"},  // Roman numeral one is a number
        {K::kebabCase, "\t", std::nullopt},
    });
}

// Only an object or an array counts as JSON here, with blanks around it allowed and nothing else
// after it.
TEST(TextTransformerTest, FormatsOnlyWrappedJson) {
    // The text is parsed and written anew, not just stripped of blanks. Keys therefore come out
    // sorted, the last of two equal keys wins, an escaped character is written as itself, and
    // numbers take a normal form: 1.5e2 becomes 150.0 and -0 becomes 0.
    expectAll({
        {K::minifyJSON, "{ \"b\": 1, \"a\": [1, 2, {\"d\": null, \"c\": true}] }",
         "{\"a\":[1,2,{\"c\":true,\"d\":null}],\"b\":1}"},
        {K::prettyJSON, "{\"b\":1,\"a\":[1,2]}", "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}"},
        {K::prettyJSON, "  []\n", "[]"},
        {K::minifyJSON, "{\"url\":\"https://x/y\"}", "{\"url\":\"https://x/y\"}"},  // "/" stays unescaped
        {K::minifyJSON, "{\"k\":\"\xE4\xBD\xA0\\u597d\"}", "{\"k\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}"},
        {K::minifyJSON, "[1.5e2, -0, 10]", "[150.0,0,10]"},
        {K::minifyJSON, "{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {K::prettyJSON, "42", std::nullopt},          // a bare number
        {K::prettyJSON, "\"text\"", std::nullopt},    // a bare string
        {K::prettyJSON, "{not json}", std::nullopt},  // braces that do not parse
        {K::minifyJSON, "{\"a\":1,}", std::nullopt},
        {K::minifyJSON, "{} {}", std::nullopt},
        {K::minifyJSON, "[1]x", std::nullopt},
        {K::minifyJSON, "{\"a\":1]", std::nullopt},
        {K::minifyJSON, "{\"a\":\"\\ud800\"}", std::nullopt},  // a lone surrogate
        {K::minifyJSON, "{", std::nullopt},
        {K::minifyJSON, "[1e400]", std::nullopt},  // overflows a double
    });
}

TEST(TextTransformerTest, RefusesJsonNestedTooDeeply) {
    // Builds arrays within arrays, so nested(2) is [[]]. There is no blank in it, which means that
    // minifying must return it unchanged.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is inclusive: 512 open brackets pass and one more is refused.
    EXPECT_EQ(TextTransformer::apply(K::minifyJSON, nested(512)), nested(512));
    EXPECT_EQ(TextTransformer::apply(K::minifyJSON, nested(513)), std::nullopt);
    // Deep hostile input must be refused, not crash the writer.
    EXPECT_EQ(TextTransformer::apply(K::prettyJSON, nested(200000)), std::nullopt);
    // Brackets inside strings do not count.
    const std::string deepString = "[\"" + std::string(1000, '[') + "\\\"\"]";
    // The string holds 1000 brackets, well over the limit, and then an escaped quote that must not
    // be taken for its end.
    EXPECT_EQ(TextTransformer::apply(K::minifyJSON, deepString), deepString);
}

// Decoding has to turn + into a blank before it resolves the percent escapes; the other way round,
// %2B would end up as a blank and not as +. Hex digits may be in either case. A % without two hex
// digits after it refuses the whole text, as do decoded bytes that are not valid UTF-8.
TEST(TextTransformerTest, CodesUrlsAndBase64) {
    expectAll({
        {K::urlEncode, "a b+c/\xE4\xBD\xA0~", "a%20b%2Bc%2F%E4%BD%A0~"},
        {K::urlDecode, "a+b%20c", "a b c"},
        {K::urlDecode, "%E4%BD%A0%e5%a5%bd", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {K::urlDecode, "plain", "plain"},
        {K::urlDecode, "100%", std::nullopt},
        {K::urlDecode, "%zz", std::nullopt},
        {K::urlDecode, "%4", std::nullopt},
        {K::urlDecode, "%FF", std::nullopt},  // not UTF-8
        {K::urlDecode, "%C3", std::nullopt},  // a truncated sequence
        {K::urlDecode, "%2B", "+"},
        {K::base64Encode, "hello", "aGVsbG8="},
        {K::base64Encode, "hi", "aGk="},
        {K::base64Encode, "abc", "YWJj"},
        {K::base64Encode, "\xE4\xBD\xA0\xE5\xA5\xBD", "5L2g5aW9"},
        {K::base64Decode, "aGVsbG8=", "hello"},
        {K::base64Decode, "aGVsbG8", "hello"},          // padding may be left off
        {K::base64Decode, " aGVs\r\nbG8=\n", "hello"},  // broken over lines, trimmed
        {K::base64Decode, "-_8", std::nullopt},         // three characters
        {K::base64Decode, "P z8_", std::nullopt},       // a blank inside
        {K::base64Decode, "Pz8_", "???"},               // URL-safe alphabet
        {K::base64Decode, "Pz8-Pw",
         "?"
         "?>?"},
        {K::base64Decode, "__79", std::nullopt},  // bytes that are not UTF-8
        {K::base64Decode, "AAAA", std::string(3, '\0')},
        {K::base64Decode, "abcde", std::nullopt},     // a lone final character cannot be
        {K::base64Decode, "aGk=aGk=", std::nullopt},  // padding only at the end
        {K::base64Decode, "aGl=", std::nullopt},      // bits after the last byte must be zero
        {K::base64Decode, "====", std::nullopt},
        {K::base64Decode, "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD", std::nullopt},
    });
}

// These kinds take CR and LF as two separators, as the line count in the statistics does, and
// write LF for every kind of break.
TEST(TextTransformerTest, WorksOnLines) {
    // trimLines drops blank lines at the ends but keeps those in between, while singleLine drops
    // them all and joins the rest with one space. In deduplicateLines the empty line after a final
    // break counts too: b, a, b, empty, A, empty keeps only the first empty one, so the final
    // break is gone. sortLines moves that same line to the front. Digits compare by value, which
    // puts file2 before file10.
    expectAll({
        {K::trimLines, "  a  \n\n\t b\t\n  ", "a\n\nb"},
        {K::trimLines, " \n \r\n\t", ""},  // blank lines only: the empty text
        {K::trimLines, "\xC2\xA0x\xE3\x80\x80", "x"},
        {K::trimLines, "a\r\nb", "a\n\nb"},  // CR LF is two separators
        {K::trimLines,
         "a\xE2\x80\xA8"
         "b\xC2\x85"
         "c\x0B"
         "d\x0C"
         "e",
         "a\nb\nc\nd\ne"},
        {K::singleLine, "  a  \n\n b  c \r\n", "a b  c"},
        {K::singleLine, " \n\t\n", ""},
        {K::deduplicateLines, "b\na\nb\n\nA\n", "b\na\n\nA"},
        {K::deduplicateLines, "x x", "x x"},
        {K::deduplicateLines, " a\na\na ", " a\na\na "},  // compared exactly
        {K::deduplicateLines, "a\r\nb\r\n", "a\n\nb"},
        {K::sortLines, "file10\nfile2\nFile1", "File1\nfile2\nfile10"},
        {K::sortLines, "banana\nApple\ncherry", "Apple\nbanana\ncherry"},
        {K::sortLines, "b\na\n", "\na\nb"},
        {K::sortLines, "x2 y10\nx2 y9\nx10", "x2 y9\nx2 y10\nx10"},
        {K::sortLines, "only one line", "only one line"},
        {K::sortLines, " b\na", " b\na"},  // lines are not trimmed: a blank sorts first
    });
}

// Lowercase comes before uppercase in a tie. The last two rows hold the same lines in opposite
// order, so a sort that is not stable would fail at least one of them.
TEST(TextTransformerTest, SortsStablyWithCaseOnlyBreakingTies) {
    expectAll({
        // Case never outranks the letters; it only orders lines that are otherwise equal.
        {K::sortLines, "b\nA\na\nB\na", "a\na\nA\nb\nB"},
        // Precomposed and decomposed \u00E9 collate equal: their input order is kept.
        {K::sortLines, "\xC3\xA9\ne\xCC\x81\na", "a\n\xC3\xA9\ne\xCC\x81"},
        {K::sortLines, "e\xCC\x81\n\xC3\xA9\na", "a\ne\xCC\x81\n\xC3\xA9"},
    });
}

TEST(TextTransformerTest, SortsFromSeveralThreadsAtOnce) {
    std::string text;
    // Counts down so that the input starts in reverse order, and mixes capitals so that letter
    // case must not disturb the order of the numbers.
    for (int i = 200; i > 0; --i) {
        text += (i % 2 == 0 ? "Item" : "item") + std::to_string(i) + "\n";
    }
    // The result from this one thread is the reference for all the others. Its leading break comes
    // from the empty line after the last item.
    const auto expected = TextTransformer::apply(K::sortLines, text);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(expected->starts_with("\nitem1\nItem2\nitem3\n"));
    // Sized before the threads start, so the references they hold stay valid; each thread writes
    // to its own element and they share only the input text, which none of them changes.
    std::vector<std::optional<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result, &text] {
            for (int round = 0; round < 20; ++round) {
                result = TextTransformer::apply(K::sortLines, text);
            }
        });
    }
    // Every thread has to be finished before the results are read and before text and results go
    // out of scope.
    for (auto& thread : threads) {
        thread.join();
    }
    // Each round overwrites the one before, so this compares the last of the 20 in each thread.
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(TextTransformerTest, RepairsInvalidUtf8) {
    EXPECT_EQ(TextTransformer::apply(K::uppercase,
                                     "a\xFF"
                                     "b"),
              "A\xEF\xBF\xBD"
              "B");
    // Invalid bytes in the input are replaced and then encoded, whereas urlDecode refuses when its
    // own output is invalid.
    EXPECT_EQ(TextTransformer::apply(K::urlEncode, "\xFF"), "%EF%BF%BD");
}

TEST(TextTransformerTest, SuggestsTransformsThatFit) {
    struct Suggestion {
        std::string text;
        std::vector<K> expected;
    };
    // These six come as a block when the text has letters with case: digits, punctuation and
    // Chinese characters alone do not bring them up.
    const std::vector<K> caseKinds = {K::uppercase, K::lowercase, K::titleCase,
                                      K::camelCase, K::snakeCase, K::kebabCase};
    // Takes head by value because it is extended and returned; middle is only read.
    const auto with = [](std::vector<K> head, const std::vector<K>& middle, std::vector<K> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Decoders and JSON kinds lead the list when they fit, then come the case kinds and then the
    // general ones. JSON has to parse, not merely open with a brace. A Base64 text needs a length
    // that is a multiple of four and must decode to UTF-8: NDI0MjQy gives 424242 and is offered,
    // while aGVsbG8 is not, although apply would decode it. Kinds that work on several lines need
    // a break between two pieces of text.
    const Suggestion cases[] = {
        {"", {K::trimLines, K::urlEncode, K::base64Encode}},
        {" \n ", {K::trimLines, K::urlEncode, K::base64Encode}},
        {"{\"key\": 1}",
         with({K::prettyJSON, K::minifyJSON}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"[1, 2, 3]", {K::prettyJSON, K::minifyJSON, K::trimLines, K::urlEncode, K::base64Encode}},
        {"{broken", with({}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"hello\nworld", with({}, caseKinds,
                              {K::singleLine, K::trimLines, K::deduplicateLines, K::sortLines, K::urlEncode,
                               K::base64Encode})},
        {"\nhello\n",
         with({}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},  // breaks only at the ends
        {"a%20b", with({K::urlDecode}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"100%", {K::urlDecode, K::trimLines, K::urlEncode, K::base64Encode}},  // malformed: still offered
        {"aGVsbG8gd29ybGQ=",
         with({K::base64Decode}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"aGVsbG8", with({}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},   // 7 characters
        {"//79//7A", with({}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},  // not UTF-8
        {"aGVs bG8=", with({}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"12345678", {K::trimLines, K::urlEncode, K::base64Encode}},  // Base64 digits, but not UTF-8
        {"NDI0MjQy", with({K::base64Decode}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"%41%42 %2B+x", with({K::urlDecode}, caseKinds, {K::trimLines, K::urlEncode, K::base64Encode})},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", {K::trimLines, K::urlEncode, K::base64Encode}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextTransformer::suggestedTransforms(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace glimmet

/*
 * Feeds literal strings to the colour parsers and compares what comes back with hand-written
 * colours. Whole-colour tests pass a parser and a table of cases to one shared checker, while the
 * component test runs its own loop because its parser yields a single number. Rejected inputs sit
 * beside accepted ones in the tables, so each limit is pinned from both sides. The cases share no
 * mutable state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/detail/ColorDetection.h"

namespace glimmet {
namespace {

// One row of a whole-colour table. An empty expected value means the parser has to refuse the
// input. A transparency value appears in the hex text alone: "#11223380" expects red 0x11, green
// 0x22 and blue 0x33, with the 80 left in the string.
struct ColorCase {
    // Owns its text because some rows are built by concatenation; a view of such a temporary would
    // dangle before the loop reads it.
    std::string input;
    std::optional<DetectedColor> expected;
};

// Takes a plain function pointer, so the hexadecimal and the functional parser can share the
// checks as long as both keep this signature. It has to return void, since ASSERT_TRUE leaves the
// function with a bare return.
void expectParsed(std::optional<DetectedColor> (*parse)(std::string_view),
                  const std::vector<ColorCase>& cases) {
    for (const auto& c : cases) {
        const auto result = parse(c.input);
        if (c.expected) {
            // Must be an ASSERT, as the lines below dereference the result. A failure here also
            // ends the loop, so later rows of that table go unchecked in that run.
            ASSERT_TRUE(result.has_value()) << c.input;
            EXPECT_EQ(result->hex, c.expected->hex) << c.input;
            // Brace conversion to int refuses any narrowing at compile time and makes a failure
            // print a number even where the component has a character-sized type.
            EXPECT_EQ(int{result->red}, int{c.expected->red}) << c.input;
            EXPECT_EQ(int{result->green}, int{c.expected->green}) << c.input;
            EXPECT_EQ(int{result->blue}, int{c.expected->blue}) << c.input;
        } else {
            // The streamed message is evaluated after the expectation has failed, which is exactly
            // when a result exists, so reading its hex text here is valid.
            EXPECT_FALSE(result.has_value()) << c.input << " gave " << result->hex;
        }
    }
}

// "#fff" inside curly double and single quotes: 16 bytes, 8 characters.
const std::string kQuoted = "\xE2\x80\x9C\xE2\x80\x98#fff\xE2\x80\x99\xE2\x80\x9D";
// One character but three bytes in UTF-8, which lets a case reach the byte limit while its
// character count is still low.
const std::string kIdeographicSpace = "\xE3\x80\x80";

// Short colours double each digit (#abc becomes #AABBCC), output is upper case, and wrapping
// quotes, backticks and trailing punctuation are dropped. The last four rows separate the two
// length limits: "#fff" with 12 semicolons is 16 characters and passes, with 13 it fails at only
// 17 bytes. The quoted text with two wide spaces is 16 + 6 = 22 bytes and passes; a third makes 25
// bytes and fails at just 11 characters.
TEST(ColorDetectionTest, ParsesHexadecimalColours) {
    expectParsed(
        TextContextDetector::parseHexColor,
        {
            {"#fff", DetectedColor{"#FFFFFF", 255, 255, 255}},
            {"#abc", DetectedColor{"#AABBCC", 0xAA, 0xBB, 0xCC}},
            {"#1a2b3c", DetectedColor{"#1A2B3C", 0x1A, 0x2B, 0x3C}},
            {"#11223380", DetectedColor{"#11223380", 0x11, 0x22, 0x33}},
            {"`#FF0000`;", DetectedColor{"#FF0000", 255, 0, 0}},
            {"\"#ff0000\",", DetectedColor{"#FF0000", 255, 0, 0}},
            {"#00ff00;;,", DetectedColor{"#00FF00", 0, 255, 0}},
            {"' #0000ff ';", DetectedColor{"#0000FF", 0, 0, 255}},
            {"#abcd", std::nullopt},
            {"#12345", std::nullopt},
            {"#GGGGGG", std::nullopt},
            {"#1122338G", std::nullopt},  // the alpha pair must be hexadecimal too
            {"fff", std::nullopt},
            {"##fff", std::nullopt},
            {"#", std::nullopt},
            {"", std::nullopt},
            {"# fff", std::nullopt},
            {"#ff ff", std::nullopt},
            {"#\xEF\xBC\xA6\xEF\xBC\xA6\xEF\xBC\xA6", std::nullopt},  // full-width letters
            // At most 24 bytes and at most 16 characters before any clean-up.
            {"#fff" + std::string(12, ';'), DetectedColor{"#FFFFFF", 255, 255, 255}},
            {"#fff" + std::string(13, ';'), std::nullopt},
            {kQuoted + kIdeographicSpace + kIdeographicSpace, DetectedColor{"#FFFFFF", 255, 255, 255}},
            {kQuoted + kIdeographicSpace + kIdeographicSpace + kIdeographicSpace, std::nullopt},
        });
}

// Plain numbers round to nearest, so 127.5 gives 128, but percentages drop the fraction: 50% of
// 255 is 127.5 and gives 127. Out-of-range values are refused, not clamped, and the text must be
// fully consumed, which is why "12px" and a lone trailing space fail.
TEST(ColorDetectionTest, ReadsColourComponents) {
    struct ComponentCase {
        std::string input;
        std::optional<int> expected;
    };
    const ComponentCase cases[] = {
        {"0", 0},
        {"255", 255},
        {"127.5", 128},
        {"0.4", 0},
        {"-0", 0},
        {"+12", 12},
        {"1e2", 100},
        {"0x10", 16},
        {"100%", 255},
        {"50%", 127},
        {"0%", 0},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"101%", std::nullopt},
        {"-1%", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"nan%", std::nullopt},
        {"%", std::nullopt},
        {"12px", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = TextContextDetector::parseColorComponent(c.input);
        if (c.expected) {
            ASSERT_TRUE(result.has_value()) << c.input;
            EXPECT_EQ(int{*result}, *c.expected) << c.input;
        } else {
            EXPECT_FALSE(result.has_value()) << c.input;
        }
    }
}

// Colour parts outside their range are refused, whereas alpha is clamped: 2 becomes opaque and -1
// becomes 00. Alpha is rounded, so 0.5 gives 128 (80) although a 50% colour part gives 7F. An
// alpha that rounds to 255 is left out of the hex text: 0.999 is 254.7 and vanishes, 0.997 is
// 254.2 and stays as FE.
TEST(ColorDetectionTest, ParsesRgbFunctions) {
    expectParsed(TextContextDetector::parseFunctionalColor,
                 {
                     {"rgb(255, 0, 0)", DetectedColor{"#FF0000", 255, 0, 0}},
                     {"rgb(100%, 50%, 0%)", DetectedColor{"#FF7F00", 255, 127, 0}},
                     {"rgb(255 0 0 / 50%)", DetectedColor{"#FF000080", 255, 0, 0}},
                     {"rgb(255,0,0/0.5)", DetectedColor{"#FF000080", 255, 0, 0}},
                     {"rgba(0, 0, 0, 0.999)", DetectedColor{"#000000", 0, 0, 0}},
                     {"rgba(0, 0, 0, 0.997)", DetectedColor{"#000000FE", 0, 0, 0}},
                     {"rgba(0, 0, 0, 2)", DetectedColor{"#000000", 0, 0, 0}},
                     {"rgba(0, 0, 0, -1)", DetectedColor{"#00000000", 0, 0, 0}},
                     {"rgba(0, 0, 0, 150%)", DetectedColor{"#000000", 0, 0, 0}},
                     {"rgba(0, 0, 0, nan%)", DetectedColor{"#00000000", 0, 0, 0}},
                     {"rgb(1, 2, 3, 0)", DetectedColor{"#01020300", 1, 2, 3}},  // either name, either count
                     {"rgba(1, 2, 3)", DetectedColor{"#010203", 1, 2, 3}},
                     {"RGB(1, 2, 3)", DetectedColor{"#010203", 1, 2, 3}},
                     {"rgb (1, 2, 3)", DetectedColor{"#010203", 1, 2, 3}},
                     {"`rgb(1,2,3)`;", DetectedColor{"#010203", 1, 2, 3}},
                     {"rgb(1\t2\n3)", DetectedColor{"#010203", 1, 2, 3}},
                     {"rgb(1,,2,,3)", DetectedColor{"#010203", 1, 2, 3}},
                     {"rgb(1,\xC2\xA0"
                      "2,3)",
                      DetectedColor{"#010203", 1, 2, 3}},  // no-break space trimmed
                     {"rgb(300, 0, 0)", std::nullopt},
                     {"rgb(-1, 0, 0)", std::nullopt},
                     {"rgb(1,2)", std::nullopt},
                     {"rgb(1,2,3,4,5)", std::nullopt},
                     {"rgb(1,\n2,3)", std::nullopt},  // a line break is not trimmed around a comma
                     {"rgb()", std::nullopt},
                     {"rgb(1, 2, 3", std::nullopt},
                     {"rgb 1, 2, 3)", std::nullopt},
                     {"rgbx(1, 2, 3)", std::nullopt},
                     {"rgba(0, 0, 0, x)", std::nullopt},
                     {"rgba(0, 0, 0, inf)", std::nullopt},
                     {"rgb(" + std::string(47, ' ') + "1,2,3)", std::nullopt},  // 57 bytes
                 });
}

// Hue wraps around the circle, so -120, 240 and 600 are all blue, while saturation and lightness
// need a percent sign and stay within 100%. For hsl(210, 50%, 40%) the chroma is 0.4 and the base
// 0.2, giving 0.2, 0.4 and 0.6, or 51, 102 and 153. Halves round up here: 25% lightness at full
// saturation gives 127.5 and so 128.
TEST(ColorDetectionTest, ParsesHslFunctions) {
    expectParsed(TextContextDetector::parseFunctionalColor,
                 {
                     {"hsl(0, 100%, 50%)", DetectedColor{"#FF0000", 255, 0, 0}},
                     {"hsl(120deg, 100%, 50%)", DetectedColor{"#00FF00", 0, 255, 0}},
                     {"hsl(120DEG, 100%, 50%)", DetectedColor{"#00FF00", 0, 255, 0}},
                     {"hsl(-120, 100%, 50%)", DetectedColor{"#0000FF", 0, 0, 255}},
                     {"hsl(240, 100%, 50%)", DetectedColor{"#0000FF", 0, 0, 255}},
                     {"hsl(600, 100%, 50%)", DetectedColor{"#0000FF", 0, 0, 255}},
                     {"hsl(210, 50%, 40%)", DetectedColor{"#336699", 51, 102, 153}},
                     {"hsl(60, 100%, 50%)", DetectedColor{"#FFFF00", 255, 255, 0}},
                     {"hsl(180 100% 25%)", DetectedColor{"#008080", 0, 128, 128}},
                     {"hsl(300, 100%, 50%)", DetectedColor{"#FF00FF", 255, 0, 255}},
                     {"hsl(0, 0%, 100%)", DetectedColor{"#FFFFFF", 255, 255, 255}},
                     {"hsla(0, 0%, 0%, 0.5)", DetectedColor{"#00000080", 0, 0, 0}},
                     {"hsl(0 0% 0% / 25%)", DetectedColor{"#00000040", 0, 0, 0}},
                     {"hsl(120, 100, 50)", std::nullopt},
                     {"hsl(120, 101%, 50%)", std::nullopt},
                     {"hsl(inf, 100%, 50%)", std::nullopt},
                     {"hsl(120turn, 100%, 50%)", std::nullopt},
                     {"hsl(120, 100%)", std::nullopt},
                 });
}

}  // namespace
}  // namespace glimmet

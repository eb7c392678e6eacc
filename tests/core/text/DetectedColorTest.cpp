/*
 * Checks how a DetectedColor turns its hex text and channel fields into alpha, colour strings,
 * luminance and JSON. The hex text decides alpha and the canonical hex, while the rgb string and
 * luminance take their numbers from the channel fields, so several cases let the two disagree on
 * purpose. Table-driven tests append the input to each expectation, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/text/DetectedColor.h"

namespace glimmet {
namespace {

// Alpha counts only when the text, after at most one "#", is eight characters long and ends in two
// hex digits; otherwise it falls back to 1.0. For "#FF000080" the last pair is 0x80 = 128, giving
// 128 / 255 = 0.502, printed as 0.50. The custom flag follows the value and not the printed text:
// 254 / 255 prints as 1.00 yet still selects the rgba form.
TEST(DetectedColorTest, ReadsAlphaFromTheHexText) {
    struct Case {
        std::string hex;
        double alpha;
        bool custom;
        std::string rgb;
    };
    const Case cases[] = {
        {"#FF000080", 128 / 255.0, true, "rgba(255, 0, 0, 0.50)"},
        {"#FF0000FF", 1.0, false, "rgb(255, 0, 0)"},
        {"#FF0000FE", 254 / 255.0, true, "rgba(255, 0, 0, 1.00)"},
        {"#FF000000", 0.0, true, "rgba(255, 0, 0, 0.00)"},
        {"#ff0000fe", 254 / 255.0, true, "rgba(255, 0, 0, 1.00)"},
        {"#FF0000", 1.0, false, "rgb(255, 0, 0)"},
        {"FF000080", 128 / 255.0, true, "rgba(255, 0, 0, 0.50)"},  // no "#"
        {"##FF000080", 1.0, false, "rgb(255, 0, 0)"},              // nine characters after one "#"
        {"#FF0000GG", 1.0, false, "rgb(255, 0, 0)"},
        {"#FF00008-", 1.0, false, "rgb(255, 0, 0)"},
        {"#FF0000+8", 1.0, false, "rgb(255, 0, 0)"},
        {"", 1.0, false, "rgb(255, 0, 0)"},
        // Eight characters, but the last two are not two bytes of digits.
        {"#\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "80",
         128 / 255.0, true, "rgba(255, 0, 0, 0.50)"},
        {"#FF0000\r\n80", 1.0, false, "rgb(255, 0, 0)"},  // CR LF is one character: nine in all
        {"#FF00008\xCC\x81"
         "0",
         1.0, false, "rgb(255, 0, 0)"},  // a combining accent joins the 8
    };
    for (const auto& c : cases) {
        // The channels stay at 255, 0, 0 for each row, which is why even an empty hex text yields
        // "rgb(255, 0, 0)".
        const DetectedColor color{c.hex, 255, 0, 0};
        EXPECT_DOUBLE_EQ(color.alpha(), c.alpha) << c.hex;
        EXPECT_EQ(color.hasCustomAlpha(), c.custom) << c.hex;
        EXPECT_EQ(color.rgbString(), c.rgb) << c.hex;
    }
}

TEST(DetectedColorTest, TextsUseTheChannelFieldsNotTheHex) {
    const DetectedColor color{"#000000", 1, 2, 3};
    EXPECT_EQ(color.rgbString(), "rgb(1, 2, 3)");
    EXPECT_EQ(color.canonicalHex(), "#000000");
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ((DetectedColor{"#ff00aa", 255, 0, 170}.canonicalHex()), "#FF00AA");
}

TEST(DetectedColorTest, WritesHsl) {
    struct Case {
        DetectedColor color;
        std::string hsl;
    };
    // Worked row: 51, 102, 153 scales to 0.2, 0.4, 0.6. Lightness is (0.6 + 0.2) / 2 = 40%,
    // saturation is 0.4 / 0.8 = 50%, and with blue the largest the hue is 60 * (4 + (0.2 - 0.4) /
    // 0.4) = 210. Greys have no spread between channels, so hue and saturation are written as 0.
    const Case cases[] = {
        {{"#FF0000", 255, 0, 0}, "hsl(0, 100%, 50%)"},
        {{"#336699", 51, 102, 153}, "hsl(210, 50%, 40%)"},
        {{"#808080", 128, 128, 128}, "hsl(0, 0%, 50%)"},
        {{"#FF0001", 255, 0, 1}, "hsl(0, 100%, 50%)"},  // 359.76 rounds to 360, written as 0
        {{"#000000", 0, 0, 0}, "hsl(0, 0%, 0%)"},
        {{"#FFFFFF", 255, 255, 255}, "hsl(0, 0%, 100%)"},
        {{"#00FF00", 0, 255, 0}, "hsl(120, 100%, 50%)"},
        {{"#0000FF", 0, 0, 255}, "hsl(240, 100%, 50%)"},
        {{"#FFFF00", 255, 255, 0}, "hsl(60, 100%, 50%)"},  // red wins the tie with green
        {{"#00FFFF", 0, 255, 255}, "hsl(180, 100%, 50%)"},
        {{"#FF00FF", 255, 0, 255}, "hsl(300, 100%, 50%)"},
        {{"#FF00FF80", 255, 0, 255}, "hsla(300, 100%, 50%, 0.50)"},
        {{"#0A141E", 10, 20, 30}, "hsl(210, 50%, 8%)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.hslString(), c.hsl) << c.color.hex;
    }
}

TEST(DetectedColorTest, ComputesLuminanceAndLightness) {
    struct Case {
        std::uint8_t red, green, blue;
        double luminance;
        bool light;
    };
    // The two greys 170 and 175 bracket the cutoff for a light colour: 0.4020 is still dark and
    // 0.4287 is light. Moving the cutoff outside that gap breaks one of these rows.
    const Case cases[] = {
        {255, 255, 255, 1.0, true},    {255, 255, 0, 0.9278, true},    {0, 255, 0, 0.7152, true},
        {255, 0, 0, 0.2126, false},    {128, 128, 128, 0.2159, false}, {170, 170, 170, 0.4020, false},
        {175, 175, 175, 0.4287, true}, {0, 0, 0, 0.0, false},          {10, 10, 10, 0.0030, false},
    };
    for (const auto& c : cases) {
        const DetectedColor color{"#000000", c.red, c.green, c.blue};
        // The expected values are rounded to four decimals, so they may be off by up to half of
        // 0.0001, hence 5e-5. The red channel is widened to int because a std::uint8_t would be
        // streamed as a character.
        EXPECT_NEAR(color.relativeLuminance(), c.luminance, 5e-5) << int{c.red};
        EXPECT_EQ(color.isLightColor(), c.light) << int{c.red};
    }
    // Alpha plays no part.
    EXPECT_EQ((DetectedColor{"#FFFFFF00", 255, 255, 255}.relativeLuminance()), 1.0);
}

TEST(DetectedColorTest, CodesJsonStrictly) {
    const DetectedColor color{"#11223380", 0x11, 0x22, 0x33};
    const auto encoded = encodeJson(color);
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"hex":"#11223380","red":17,"green":34,"blue":51})"));
    DetectedColor decoded;
    ASSERT_TRUE(decodeJson(encoded, decoded));
    EXPECT_EQ(decoded, color);

    // Each pass removes one key from a fresh copy, so a rejection can only come from that key.
    for (const char* key : {"hex", "red", "green", "blue"}) {
        auto missing = encoded;
        missing.erase(key);
        EXPECT_FALSE(decodeJson(missing, decoded)) << key;
    }
    // The other three keys stay valid while "red" is overwritten with a value just above the byte
    // range, one below it and one that is not whole.
    auto outOfRange = encoded;
    outOfRange["red"] = 256;
    EXPECT_FALSE(decodeJson(outOfRange, decoded));
    outOfRange["red"] = -1;
    EXPECT_FALSE(decodeJson(outOfRange, decoded));
    outOfRange["red"] = 1.5;
    EXPECT_FALSE(decodeJson(outOfRange, decoded));
}

}  // namespace
}  // namespace glimmet

/*
 * Turns text that is one colour value into three channel bytes and an upper-case hex spelling.
 * Both parsers first cap the byte length and check the UTF-8, then strip wrapping quotes and
 * trailing separators, and only then look at the form. The hex parser reads its digits directly;
 * the functional one splits the arguments, converts rgb or hsl to bytes and adds an alpha pair
 * when the colour is not nearly opaque. Alpha shows up in the hex spelling alone, not in the
 * channel bytes.
 */
#include "core/text/detail/ColorDetection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/support/NumberFormat.h"
#include "core/support/PosixDouble.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/detail/EnclosingPair.h"

namespace glimmet::TextContextDetector {
namespace {

// These limits apply to the raw text, before cleaning, so quotes and separators count too:
// "#11223344"; with its quotes and semicolon is 12 bytes.
constexpr std::size_t kMaxHexBytes = 24;
constexpr std::size_t kMaxHexCharacters = 16;
constexpr std::size_t kMaxFunctionalBytes = 56;
// Opacity at or above this is written without an alpha pair.
constexpr double kOpaqueThreshold = 0.998;

char upperHexDigit(int value) {
    // The mask keeps the low four bits, so appendHexByte can pass a whole byte for its second
    // digit: 0xAB gives A from the shift and B from the mask.
    return "0123456789ABCDEF"[value & 0xF];
}

void appendHexByte(std::string& out, int value) {
    out.push_back(upperHexDigit(value >> 4));
    out.push_back(upperHexDigit(value));
}

// Gives seven characters without alpha and nine with it. Alpha must lie in 0 to 255, as higher
// bits would be lost without notice.
std::string hexText(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::optional<int> alpha) {
    std::string out = "#";
    appendHexByte(out, red);
    appendHexByte(out, green);
    appendHexByte(out, blue);
    if (alpha) {
        appendHexByte(out, *alpha);
    }
    return out;
}

std::string_view dropTrailingSeparators(std::string_view text) {
    while (!text.empty() && (text.back() == ';' || text.back() == ',')) {
        text.remove_suffix(1);
    }
    return text;
}

// `a: #fff;` or "`rgb(1, 2, 3)`," arrive with punctuation and quotes around the value.
std::string_view cleanUp(std::string_view text) {
    // Separators are dropped on both sides of the unwrapping, because they may stand outside the
    // quotes or inside them. The last trim takes the space that a value like "#fff ;" leaves
    // behind.
    text = dropTrailingSeparators(text);
    text = unwrapEnclosingPair(unicode::trimWhitespaceAndNewlines(text));
    text = dropTrailingSeparators(text);
    return unicode::trimWhitespaceAndNewlines(text);
}

// Tab and the Unicode space separators; line breaks are not horizontal.
bool isHorizontalWhitespace(char32_t c) {
    if (c == U'\t') {
        return true;
    }
    // Line breaks are ruled out before the general test below, which would accept them as white
    // space.
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
        return false;
    }
    return unicode::isWhitespaceOrNewline(c);
}

std::string_view trimHorizontalWhitespace(std::string_view text) {
    return utf8::trimScalars(text, isHorizontalWhitespace);
}

std::optional<double> strictNumber(std::string_view text) {
    return number::parsePosixDouble(text);
}

std::optional<double> strictFiniteNumber(std::string_view text) {
    const auto value = strictNumber(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// The text before a final "%" as a number from 0 to 100.
std::optional<double> percentage(std::string_view text) {
    if (text.empty() || text.back() != '%') {
        return std::nullopt;
    }
    const auto value = strictNumber(text.substr(0, text.size() - 1));
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!value || !(*value >= 0 && *value <= 100)) {
        return std::nullopt;
    }
    return value;
}

// Maps 0 to 1 onto a byte: 0.5 becomes 127.5 and rounds to 128. The clamp absorbs small
// floating-point overshoot, since converting an out-of-range double to an integer is undefined.
std::uint8_t channelByte(double unit) {
    const double rounded = std::round(unit * 255);
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

// One comma anywhere selects the first mode, in which blanks no longer separate. "1, 2, 3 / 0.5"
// and "1 2 3/0.5" both give four pieces, while "1 2, 3" gives the two pieces "1 2" and "3". Empty
// pieces are skipped in either mode. The pieces are views into the argument and share its
// lifetime.
std::vector<std::string_view> splitComponents(std::string_view inside) {
    std::vector<std::string_view> pieces;
    if (inside.find(',') != std::string_view::npos) {
        // "/" separates the alpha like a comma does.
        std::size_t start = 0;
        // start may equal the size after a trailing comma; that yields one empty piece, and the
        // next start lies past the end and stops the loop.
        while (start <= inside.size()) {
            std::size_t end = inside.find_first_of(",/", start);
            if (end == std::string_view::npos) {
                end = inside.size();
            }
            const auto piece = trimHorizontalWhitespace(inside.substr(start, end - start));
            if (!piece.empty()) {
                pieces.push_back(piece);
            }
            start = end + 1;
        }
        return pieces;
    }
    // Separated by white space and line breaks, "/" counting as a space.
    std::size_t offset = 0;
    std::size_t pieceStart = 0;
    while (offset < inside.size()) {
        // at marks where the scalar begins and offset where it ends, so a separator of several
        // bytes is left out of both neighbouring pieces.
        const std::size_t at = offset;
        const char32_t c = utf8::decodeNext(inside, offset);
        if (c == U'/' || unicode::isWhitespaceOrNewline(c)) {
            if (at > pieceStart) {
                pieces.push_back(inside.substr(pieceStart, at - pieceStart));
            }
            pieceStart = offset;
        }
    }
    // The last piece has no separator after it to push it.
    if (inside.size() > pieceStart) {
        pieces.push_back(inside.substr(pieceStart));
    }
    return pieces;
}

// Unlike the colour channels, opacity is clamped when out of range instead of refused: "150%"
// becomes 1.5 and then 1.
std::optional<double> opacity(std::string_view component) {
    double value = 0;
    if (!component.empty() && component.back() == '%') {
        if (const auto percent = strictNumber(component.substr(0, component.size() - 1))) {
            value = *percent / 100;
        } else if (const auto plain = strictFiniteNumber(component)) {
            value = *plain;
        } else {
            return std::nullopt;
        }
    } else if (const auto plain = strictFiniteNumber(component)) {
        value = *plain;
    } else {
        return std::nullopt;
    }
    // Only the percent branch can bring NaN this far, as the others demand a finite number.
    // Clamping would not put it in range.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The hue may be any finite number, with or without "deg" in any letter case. Saturation and
// lightness must carry their percent sign, since percentage refuses a bare number.
std::optional<Rgb> hslToRgb(std::string_view hueText, std::string_view saturationText,
                            std::string_view lightnessText) {
    std::string hue = utf8::asciiLowercased(hueText);
    if (hue.ends_with("deg")) {
        hue.resize(hue.size() - 3);
    }
    const auto h = strictFiniteNumber(hue);
    const auto s = percentage(saturationText);
    const auto l = percentage(lightnessText);
    if (!h || !s || !l) {
        return std::nullopt;
    }
    // fmod keeps the sign of its argument, so 360 is added and the remainder taken again: -30
    // becomes 330, and 750 goes through 30 and 390 back to 30. The result is at least 0 and below
    // 360.
    const double hh = std::fmod(std::fmod(*h, 360.0) + 360.0, 360.0);
    const double ss = *s / 100;
    const double ll = *l / 100;
    // c is the spread between the largest and smallest channel, x the middle channel's height
    // above the smallest, and m the smallest channel itself. For hue 120, 100% and 50%, c is 1, x
    // is 0 and m is 0; the third sector below then sets green to 1, giving 0, 255, 0.
    const double c = (1 - std::fabs(2 * ll - 1)) * ss;
    const double x = c * (1 - std::fabs(std::fmod(hh / 60, 2.0) - 1));
    const double m = ll - c / 2;
    double r = 0;
    double g = 0;
    double b = 0;
    if (hh < 60) {
        r = c, g = x;
    } else if (hh < 120) {
        r = x, g = c;
    } else if (hh < 180) {
        g = c, b = x;
    } else if (hh < 240) {
        g = x, b = c;
    } else if (hh < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return Rgb{channelByte(m + r), channelByte(m + g), channelByte(m + b)};
}

}  // namespace

std::optional<std::uint8_t> parseColorComponent(std::string_view text) {
    if (const auto percent = percentage(text)) {
        // 100% gives 255 and 20% gives 51.
        return static_cast<std::uint8_t>(std::round(*percent * 2.55));
    }
    const auto value = strictFiniteNumber(text);
    // The range is tested before rounding, so 254.6 becomes 255 but 255.4 is refused.
    if (!value || !(*value >= 0 && *value <= 255)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(std::round(*value));
}

std::optional<DetectedColor> parseHexColor(std::string_view text) {
    // The length test comes first, so a long selection is turned away without being scanned.
    if (text.size() > kMaxHexBytes || !utf8::isValid(text)) {
        return std::nullopt;
    }
    // Characters never outnumber bytes, so only 17 to 24 bytes need counting.
    if (text.size() > kMaxHexCharacters && unicode::graphemeCount(text) > kMaxHexCharacters) {
        return std::nullopt;
    }
    text = cleanUp(text);
    // "#" plus three, six or eight digits. Sizes are in bytes, which is enough because the next
    // check refuses every byte that is not an ASCII hex digit.
    if (text.empty() || text.front() != '#' || (text.size() != 4 && text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(1);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return utf8::isHexDigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (digits.size() == 3) {
        // Multiplying by 17 doubles the digit: "a" is 10 and becomes 170, which is 0xAA.
        const auto red = static_cast<std::uint8_t>(17 * number::hexDigitValue(digits[0]));
        const auto green = static_cast<std::uint8_t>(17 * number::hexDigitValue(digits[1]));
        const auto blue = static_cast<std::uint8_t>(17 * number::hexDigitValue(digits[2]));
        return DetectedColor{hexText(red, green, blue, std::nullopt), red, green, blue};
    }
    const auto pair = [&](std::size_t index) {
        return static_cast<std::uint8_t>(number::hexDigitValue(digits[index]) * 16 +
                                         number::hexDigitValue(digits[index + 1]));
    };
    // Written in place and taken whole: "#" and at most eight digits.
    std::array<char, 9> hex{'#'};
    // An eight-digit value keeps its alpha pair as written, even FF, whereas the functional form
    // leaves out an opaque one.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        hex[i + 1] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The length is passed explicitly, as the array has no room for a terminator when all nine
    // characters are used.
    return DetectedColor{std::string(hex.data(), digits.size() + 1), pair(0), pair(2), pair(4)};
}

std::optional<DetectedColor> parseFunctionalColor(std::string_view text) {
    if (text.size() > kMaxFunctionalBytes || !utf8::isValid(text)) {
        return std::nullopt;
    }
    text = cleanUp(text);
    const std::size_t open = text.find('(');
    if (text.empty() || text.back() != ')' || open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name = utf8::asciiLowercased(trimHorizontalWhitespace(text.substr(0, open)));
    const bool isRgb = name == "rgb" || name == "rgba";
    const bool isHsl = name == "hsl" || name == "hsla";
    if (!isRgb && !isHsl) {
        return std::nullopt;
    }
    // The text ends in ")" and has an earlier "(", so its size is at least open + 2 and the
    // subtraction cannot wrap. For "rgb(1,2,3)" the size is 10 and open is 3, leaving the five
    // bytes "1,2,3".
    const std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    if (inside.empty()) {
        return std::nullopt;
    }
    const auto components = splitComponents(inside);
    // The count is not tied to the name: rgb may have an alpha and rgba may go without.
    if (components.size() != 3 && components.size() != 4) {
        return std::nullopt;
    }
    double alpha = 1;
    if (components.size() == 4) {
        const auto parsed = opacity(components[3]);
        if (!parsed) {
            return std::nullopt;
        }
        alpha = *parsed;
    }
    Rgb rgb;
    if (isRgb) {
        const auto red = parseColorComponent(components[0]);
        const auto green = parseColorComponent(components[1]);
        const auto blue = parseColorComponent(components[2]);
        if (!red || !green || !blue) {
            return std::nullopt;
        }
        rgb = Rgb{*red, *green, *blue};
    } else {
        const auto converted = hslToRgb(components[0], components[1], components[2]);
        if (!converted) {
            return std::nullopt;
        }
        rgb = *converted;
    }
    std::optional<int> alphaByte;
    // Just below the threshold alpha * 255 is about 254.49, so a written pair is at most FE. An
    // alpha of 0.5 gives 128, written as 80.
    if (alpha < kOpaqueThreshold) {
        alphaByte = static_cast<int>(std::round(alpha * 255));
    }
    return DetectedColor{hexText(rgb.red, rgb.green, rgb.blue, alphaByte), rgb.red, rgb.green, rgb.blue};
}

}  // namespace glimmet::TextContextDetector

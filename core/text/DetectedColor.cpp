/*
 * Derives display strings, opacity and a lightness test from a colour record, and moves that
 * record to and from JSON. Opacity is parsed from the tail of `hex` on each request, while the
 * channel numbers, hue and luminance come from the three byte fields alone. Both string builders
 * ask hasCustomAlpha() first and append an alpha part only when it agrees.
 */
#include "core/text/DetectedColor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/support/JsonFields.h"
#include "core/support/NumberFormat.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

// Takes exactly two bytes: "80" gives 8 * 16 + 0 = 128, and a non-digit in either place gives
// nothing.
std::optional<int> hexPair(std::string_view pair) {
    if (pair.size() != 2) {
        return std::nullopt;
    }
    const int high = number::hexDigitValue(pair[0]);
    const int low = number::hexDigitValue(pair[1]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return high * 16 + low;
}

// The last two of exactly eight characters after one optional "#". The stored text may be
// anything a JSON file held, so characters are user-perceived ones, not bytes.
std::optional<int> alphaByte(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    // Without a carriage return, each ASCII byte is one character, so the byte length can be
    // tested directly. CR LF is one character in two bytes and needs the slow path.
    const bool plainAscii = std::all_of(hex.begin(), hex.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != '\r';
    });
    if (plainAscii) {
        return hex.size() == 8 ? hexPair(hex.substr(6)) : std::nullopt;
    }
    const auto boundaries = unicode::graphemeBoundaries(hex);
    // Eight characters have nine boundaries, both ends included, and boundaries[6] is where the
    // seventh begins. hexPair then still refuses a tail that is not two bytes long.
    if (boundaries.size() != 9) {
        return std::nullopt;
    }
    return hexPair(hex.substr(boundaries[6]));
}

std::string alphaText(double alpha) {
    return number::formatFixed(alpha, 2);
}

double linearChannel(std::uint8_t channel) {
    const double v = channel / 255.0;
    // The sRGB curve undone: channel 10 (0.0392) is on the straight part, channel 11 (0.0431) on
    // the power part.
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

double DetectedColor::alpha() const {
    const auto byte = alphaByte(hex);
    return byte ? *byte / 255.0 : 1.0;
}

bool DetectedColor::hasCustomAlpha() const {
    const auto byte = alphaByte(hex);
    // The limit lies between FE (254 / 255 = 0.996) and FF (1.0), so only a full pair counts as
    // opaque.
    return byte && *byte / 255.0 < 0.998;
}

std::string DetectedColor::canonicalHex() const {
    return unicode::toUpper(hex);
}

std::string DetectedColor::rgbString() const {
    const std::string channels =
        number::formatInteger(red) + ", " + number::formatInteger(green) + ", " + number::formatInteger(blue);
    if (hasCustomAlpha()) {
        return "rgba(" + channels + ", " + alphaText(alpha()) + ")";
    }
    return "rgb(" + channels + ")";
}

std::string DetectedColor::hslString() const {
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    const double l = (max + min) * 0.5;
    double h = 0;
    double s = 0;
    if (d != 0) {
        // The divisor is zero only when all channels are 0 or all are 255, and then d is 0 and
        // this branch is not entered.
        s = d / (1 - std::fabs(2 * l - 1));
        if (r == max) {
            // fmod keeps the sign, so a red with more blue than green gives a negative hue, which
            // is turned by 360 below.
            h = std::fmod((g - b) / d, 6.0);
        } else if (g == max) {
            h = (b - r) / d + 2;
        } else {
            h = (r - g) / d + 4;
        }
        h *= 60;
        if (h < 0) {
            h += 360;
        }
    }
    // Rounding can reach 360: red 255, green 0, blue 1 gives 359.76, and the remainder brings it
    // back to 0.
    const auto hue = static_cast<std::int64_t>(std::round(h)) % 360;
    const std::string body = number::formatInteger(hue) + ", " +
                             number::formatInteger(static_cast<std::int64_t>(std::round(s * 100))) + "%, " +
                             number::formatInteger(static_cast<std::int64_t>(std::round(l * 100))) + "%";
    if (hasCustomAlpha()) {
        return "hsla(" + body + ", " + alphaText(alpha()) + ")";
    }
    return "hsl(" + body + ")";
}

double DetectedColor::relativeLuminance() const {
    return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) + 0.0722 * linearChannel(blue);
}

bool DetectedColor::isLightColor() const {
    return relativeLuminance() > 0.42;
}

bool decodeJson(const nlohmann::json& json, DetectedColor& out) {
    // Filled apart from `out`, which therefore stays as it was when a field is refused.
    DetectedColor value;
    json::ObjectReader reader(json);
    reader.required("hex", value.hex)
        .required("red", value.red)
        .required("green", value.green)
        .required("blue", value.blue);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

nlohmann::json encodeJson(const DetectedColor& value) {
    return json::ObjectWriter()
        .set("hex", value.hex)
        .set("red", value.red)
        .set("green", value.green)
        .set("blue", value.blue)
        .take();
}

}  // namespace glimmet

#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace glimmet {

// A colour found in the text. The opacity has no field of its own: it is the last digit pair
// of an eight-digit `hex`, read back whenever it is needed.
struct DetectedColor {
    // "#" and six (RGB) or eight (RGBA) upper-case hexadecimal digits as detection writes it.
    std::string hex;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // 0 to 1; 1 when `hex` carries no readable alpha pair.
    double alpha() const;
    // An alpha pair below FF.
    bool hasCustomAlpha() const;
    std::string canonicalHex() const;
    // "rgb(R, G, B)", or "rgba(R, G, B, A)" with a custom alpha; channels from the fields.
    std::string rgbString() const;
    // "hsl(H, S%, L%)", or "hsla(H, S%, L%, A)" with a custom alpha.
    std::string hslString() const;
    // WCAG 2.0 relative luminance, 0 to 1; alpha plays no part.
    double relativeLuminance() const;
    bool isLightColor() const;

    bool operator==(const DetectedColor&) const = default;
};

bool decodeJson(const nlohmann::json& json, DetectedColor& out);
nlohmann::json encodeJson(const DetectedColor& value);

}  // namespace glimmet

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A short ASCII text's bytes (an everyday selection), classified once, sixteen bytes a step: where
// the letters, digits and the signs of links and paths stand (bit i of a mask stands for byte i),
// and which of the other signs occur. The analysis hints, the danger candidates, the path flags
// and the link pre-scan read these instead of walking the bytes again.
namespace glimmet {

struct ShortAsciiBytes {
    static constexpr std::size_t maxSize = 64;
    // The signs whose presence alone is recorded, one bit each in `present`.
    static constexpr std::string_view presentSigns = "#=-$`(){|;&>\n\r\v\f%*+^\"'\\";

    std::uint64_t all = 0;      // one bit for each byte of the text
    std::uint64_t letters = 0;  // A-Z and a-z
    std::uint64_t digits = 0;
    std::uint64_t letterL = 0;  // "l" and "L"
    std::uint64_t dots = 0;
    std::uint64_t slashes = 0;
    std::uint64_t colons = 0;
    std::uint64_t ats = 0;
    std::uint64_t tildes = 0;
    std::uint32_t present = 0;

    // The bits of `signs` (each one of presentSigns) in `present`.
    static consteval std::uint32_t bitsOf(std::string_view signs) {
        std::uint32_t bits = 0;
        for (const char c : signs) {
            bits |= std::uint32_t{1} << presentSigns.find(c);
        }
        return bits;
    }
    // Some byte of the text is one whose bit is in `bits`.
    constexpr bool has(std::uint32_t bits) const { return (present & bits) != 0; }

    // None for a text longer than maxSize or with a byte that is not ASCII.
    static std::optional<ShortAsciiBytes> of(std::string_view text);

    bool operator==(const ShortAsciiBytes&) const = default;
};

// `use` called with the text's masks, or with none for a text that has none.
template <typename Use>
decltype(auto) withShortAsciiBytes(std::string_view text, Use&& use) {
    const std::optional<ShortAsciiBytes> bytes = ShortAsciiBytes::of(text);
    return use(bytes ? &*bytes : nullptr);
}

}  // namespace glimmet

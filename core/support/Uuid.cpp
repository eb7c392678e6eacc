/*
 * Makes, parses and prints 16-byte identifiers; fromString and toString share one byte order and
 * the same dash positions, so printed text parses back to an equal value.
 */
#include "core/support/Uuid.h"

#include <random>

#include "core/support/NumberFormat.h"

namespace glimmet {

Uuid Uuid::random() {
    thread_local std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    // Fixes the version bits here and the variant bits in byte 8, leaving 122 random bits: 0xFF
    // becomes 0x4F here, 0xBF there.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const auto value = number::parseHex(text.substr(i, 2));
        // Groups have even lengths, so a pair never straddles a required dash and i + 1 stays
        // below 36; a dash within a pair is refused whatever parseHex returns.
        if (!value || text[i] == '-' || text[i + 1] == '-') {
            return std::nullopt;
        }
        bytes[b++] = static_cast<std::uint8_t>(*value);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Counts bytes, not characters: byte 4 starts at text position 9, after the dash.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kDigits[bytes_[i] >> 4]);
        out.push_back(kDigits[bytes_[i] & 0x0F]);
    }
    return out;
}

}  // namespace glimmet

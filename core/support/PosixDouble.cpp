#include "core/support/PosixDouble.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/support/Utf8.h"

namespace glimmet::number {
namespace {

bool startsWithHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The exponent of an out-of-range literal tells overflow from underflow: within the short
// texts read here only an exponent can carry a value past either end.
bool hasNegativeExponent(std::string_view body, bool hex) {
    const char lower = hex ? 'p' : 'e';
    const char upper = hex ? 'P' : 'E';
    for (std::size_t i = 0; i + 1 < body.size(); ++i) {
        if ((body[i] == lower || body[i] == upper) && body[i + 1] == '-') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<double> parsePosixDouble(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign of its own here: a second sign is refused as strtod refuses it.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    const bool hex = startsWithHexPrefix(text);
    std::string_view body = hex ? text.substr(2) : text;
    if (body.empty()) {
        return std::nullopt;
    }
    // After "0x" only hexadecimal digits or a point may follow ("0xinf" is not a number).
    if (hex && !(utf8::isHexDigit(body.front()) || body.front() == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const auto format = hex ? std::chars_format::hex : std::chars_format::general;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value, format);
    if (result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    if (result.ec == std::errc::result_out_of_range) {
        value = hasNegativeExponent(body, hex) ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace glimmet::number

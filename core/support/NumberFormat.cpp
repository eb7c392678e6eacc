/*
 * Turns numbers into text and back through std::to_chars and std::from_chars, which ignore the
 * locale. The three formatters for doubles share toChars, which sends infinities and NaN to
 * nonFinite, so only finite values reach the library call. The parsers take a text only when the
 * call reports no error and stops exactly at the end of it.
 */
#include "core/support/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace glimmet::number {
namespace {

std::string nonFinite(double value) {
    // NaN is tested first because it compares false with 0 and would otherwise come out as "inf".
    if (std::isnan(value)) {
        return "nan";
    }
    return value < 0 ? "-inf" : "inf";
}

template <typename... Args>
std::string toChars(double value, Args... args) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, args...);
    if (result.ec != std::errc()) {
        return nonFinite(value);
    }
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string formatInteger(std::int64_t value) {
    // The longest value, the smallest int64, takes 20 characters, so 32 suffice and the error code
    // needs no look.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string formatFixed(double value, int decimals) {
    return toChars(value, std::chars_format::fixed, decimals);
}

std::string formatGeneral(double value, int precision) {
    return toChars(value, std::chars_format::general, precision);
}

std::string formatShortest(double value) {
    return toChars(value);
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1.5x" stops at the "x" and "1e999" is out of range; both give nothing.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned> parseHex(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    unsigned value = 0;
    // No prefix is read: "1F" gives 31, but "0x1F" stops at the "x" after a 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace glimmet::number

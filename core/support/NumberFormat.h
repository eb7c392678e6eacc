#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Locale-independent number text: the core never formats or parses numbers through the
// process locale, so "1.5" stays "1.5" under de_DE.
namespace glimmet::number {

std::string formatInteger(std::int64_t value);
// printf("%.<decimals>f") without the locale.
std::string formatFixed(double value, int decimals);
// printf("%.<precision>g") without the locale.
std::string formatGeneral(double value, int precision);
// The shortest text that reads back as the same double.
std::string formatShortest(double value);

// The whole text must be a number; no leading or trailing spaces, no leading "+".
std::optional<double> parseDouble(std::string_view text);
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<unsigned> parseHex(std::string_view text);

// The value of one hexadecimal digit in either case, or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace glimmet::number

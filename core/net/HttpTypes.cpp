/*
 * Finds a header by name, ignoring ASCII letter case, and returns a trimmed copy of its value.
 */
#include "core/net/HttpTypes.h"

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return utf8::asciiLower(static_cast<unsigned char>(x)) ==
                      utf8::asciiLower(static_cast<unsigned char>(y));
           });
}

std::string_view trimHeaderBlanks(std::string_view text) {
    return utf8::trimScalars(text,
                             [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (equalsIgnoringCase(header.name, name)) {
            // A present but blank header gives an empty string, unlike an absent one.
            return std::string(trimHeaderBlanks(header.value));
        }
    }
    return std::nullopt;
}

}  // namespace glimmet

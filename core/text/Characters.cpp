#include "core/text/Characters.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::characters {

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) {
        return out;
    }
    const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(text);
    out.reserve(boundaries.size());
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        out.push_back(text.substr(boundaries[i - 1], boundaries[i] - boundaries[i - 1]));
    }
    return out;
}

char32_t firstScalar(std::string_view character) {
    if (character.empty()) {
        return 0;
    }
    std::size_t offset = 0;
    return utf8::decodeNext(character, offset);
}

bool isLetter(std::string_view character) {
    const char32_t c = firstScalar(character);
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    return unicode::isAlphabetic(c);
}

bool isNumber(std::string_view character) {
    const char32_t c = firstScalar(character);
    if (c < 0x80) {
        return c >= '0' && c <= '9';
    }
    return unicode::isNumeric(c);
}

bool isWhitespace(std::string_view character) {
    return !character.empty() && unicode::hasWhiteSpaceProperty(firstScalar(character));
}

bool isUppercase(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= 'A' && character[0] <= 'Z';
    }
    return unicode::toUpper(character) == character && unicode::toLower(character) != character;
}

bool isLowercase(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= 'a' && character[0] <= 'z';
    }
    return unicode::toLower(character) == character && unicode::toUpper(character) != character;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t at = offset;
        const auto lead = static_cast<unsigned char>(text[offset]);
        // Only these lead bytes can begin a line break.
        if (lead > 0x0D && lead != 0xC2 && lead != 0xE2) {
            offset += utf8::sequenceLength(lead);
            continue;
        }
        if (isLineBreak(utf8::decodeNext(text, offset))) {
            lines.push_back(text.substr(start, at - start));
            start = offset;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace glimmet::characters

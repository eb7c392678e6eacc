/*
 * Filters a text into what may be drawn, and counts its user-perceived characters. drawableText
 * copies printable ASCII in runs and decodes the rest one scalar at a time; an escape introducer
 * hands the shared index to a skipper, which moves it past the sequence, and surviving scalars are
 * encoded again. Each step moves the index forward, so the loop ends on malformed input too.
 * characterCount works on the text it is given and does no filtering.
 */
#include "core/text/DrawableText.h"

#include <algorithm>
#include <cstddef>

#include "core/text/Characters.h"

namespace glimmet {
namespace {

constexpr char32_t escapeCharacter = 0x1B;
constexpr char32_t bellCharacter = 0x07;
// The eight-bit introducers are compared as decoded scalars. In UTF-8 they take two bytes, C2 9B
// for this one, so a lone 9B byte is invalid input and not an introducer.
constexpr char32_t eightBitCSI = 0x9B;
constexpr char32_t eightBitOSC = 0x9D;
constexpr char32_t eightBitST = 0x9C;
constexpr char32_t replacementCharacter = 0xFFFD;

// One scalar at `index`, moving past it; invalid or truncated sequences give U+FFFD and one byte.
char32_t nextScalar(std::string_view text, std::size_t& index) {
    // The caller guarantees index < text.size().
    const auto byte = static_cast<unsigned char>(text[index]);
    int length = 0;
    char32_t scalar = 0;
    if (byte < 0x80) {
        ++index;
        return byte;
    }
    if ((byte & 0xE0) == 0xC0) {
        length = 2;
        scalar = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        scalar = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        scalar = byte & 0x07;
    } else {
        ++index;
        return replacementCharacter;
    }
    // Checked before any continuation byte is read. Moving on by only one byte lets whatever
    // follows a cut-off sequence be decoded on its own.
    if (index + static_cast<std::size_t>(length) > text.size()) {
        ++index;
        return replacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[index + static_cast<std::size_t>(i)]);
        // C3 followed by "A" gives U+FFFD, and the "A" survives as the next scalar.
        if ((next & 0xC0) != 0x80) {
            ++index;
            return replacementCharacter;
        }
        scalar = (scalar << 6) | (next & 0x3F);
    }
    // A longer spelling than needed is refused: C0 9B would otherwise decode to 1B, a second way
    // to write ESC. Surrogates and values above U+10FFFF are not scalars either.
    const bool overlong = (length == 2 && scalar < 0x80) || (length == 3 && scalar < 0x800) ||
                          (length == 4 && scalar < 0x10000);
    if (overlong || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        ++index;
        return replacementCharacter;
    }
    index += static_cast<std::size_t>(length);
    return scalar;
}

// The reverse of nextScalar for the scalars it returns: U+00E9 becomes C3 A9. U+FFFD takes three
// bytes, so the output can be longer than an invalid input.
void appendScalar(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

// Covers C0, DEL and C1. Carriage return is among them, so CR LF comes out as a line feed alone.
bool isDroppedControl(char32_t scalar) {
    if (scalar == '\t' || scalar == '\n') {
        return false;
    }
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F);
}

// Skips a control sequence's parameters up to and including its final byte.
void skipCSI(std::string_view text, std::size_t& index) {
    // Bytes suffice here because a well-formed sequence is ASCII: in "[31m" the "3" and "1" are
    // passed over and "m" ends it.
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index++]);
        if (byte >= 0x40 && byte <= 0x7E) {
            return;
        }
        if (byte < 0x20 || byte >= 0x80) {
            // Not a parameter: the sequence is broken; keep what follows.
            --index;
            return;
        }
    }
}

// Skips an operating-system command (or DCS, SOS, PM, APC string) up to BEL or ST.
void skipString(std::string_view text, std::size_t& index) {
    // Without a terminator the rest of the text is skipped.
    while (index < text.size()) {
        const std::size_t at = index;
        const char32_t scalar = nextScalar(text, index);
        if (scalar == bellCharacter || scalar == eightBitST) {
            return;
        }
        if (scalar == escapeCharacter) {
            if (index < text.size() && text[index] == '\\') {
                ++index;
            } else {
                index = at + 1;
            }
            return;
        }
    }
}

}  // namespace

std::string drawableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        // Plain ASCII runs are the common case, and a long answer is mostly one: copied whole.
        const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
        // A non-ASCII byte fails this test whether char is signed (negative) or unsigned (above
        // 7E).
        if (printable(text[index])) {
            const auto end =
                std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(index), text.end(), printable);
            const auto runEnd = static_cast<std::size_t>(end - text.begin());
            out.append(text.substr(index, runEnd - index));
            index = runEnd;
            continue;
        }
        const char32_t scalar = nextScalar(text, index);
        if (scalar == escapeCharacter) {
            if (index >= text.size()) {
                break;
            }
            const char introducer = text[index++];
            if (introducer == '[') {
                skipCSI(text, index);
            } else if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' ||
                       introducer == '_') {
                skipString(text, index);
            } else {
                // Two-byte forms (ESC 7, ESC c, ...) and ESC with intermediates up to the final byte.
                while (index < text.size() && introducer >= 0x20 && introducer <= 0x2F &&
                       static_cast<unsigned char>(text[index]) >= 0x20 &&
                       static_cast<unsigned char>(text[index]) <= 0x2F) {
                    ++index;
                }
                // In ESC ( B the "(" is an intermediate, so "B" is taken too as the final byte.
                // ESC 7 has none and is complete with its introducer.
                if (introducer >= 0x20 && introducer <= 0x2F && index < text.size()) {
                    ++index;
                }
            }
            continue;
        }
        if (scalar == eightBitCSI) {
            skipCSI(text, index);
            continue;
        }
        // The one-scalar forms of the string introducers above, each 0x40 higher: "P" is 50 and
        // its form is 90.
        if (scalar == eightBitOSC || scalar == 0x90 || scalar == 0x98 || scalar == 0x9E || scalar == 0x9F) {
            skipString(text, index);
            continue;
        }
        // Must come after the introducer tests. Those scalars are controls as well, and dropping
        // them here would leave their parameters behind as visible text.
        if (isDroppedControl(scalar)) {
            continue;
        }
        appendScalar(out, scalar);
    }
    return out;
}

std::size_t characterCount(std::string_view text) {
    // ASCII without a carriage return is a character a byte: one pass the compiler vectorises, where
    // segmenting a long answer costs milliseconds.
    bool oneByteEach = true;
    for (const char c : text) {
        oneByteEach &= static_cast<unsigned char>(c) < 0x80 && c != '\r';
    }
    if (oneByteEach) {
        return text.size();
    }
    // CR LF is one cluster in two bytes, so text with a carriage return is segmented like
    // non-ASCII text.
    std::size_t count = 0;
    characters::forEach(text, [&count](std::string_view) { ++count; });
    return count;
}

}  // namespace glimmet

#include "core/text/Characters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <bitset>
#include <memory>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::characters {
namespace {

// A fresh iterator per walk, cloned from one made per thread: creating one is slow, and a walk
// may start another walk inside its visitor.
std::unique_ptr<icu::BreakIterator> newCharacterIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return prototype ? std::unique_ptr<icu::BreakIterator>(prototype->clone()) : nullptr;
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

// A scalar that is a character on its own whatever surrounds it: grapheme break property Other,
// Control, LF or CR (CR LF aside), or a precomposed Hangul syllable, which joins only conjoining
// jamo (themselves not of this kind).
bool computeBreaksAround(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_CONTROL:
        case U_GCB_CR:
        case U_GCB_LF:
        case U_GCB_LV:
        case U_GCB_LVT:
            return !(c >= 0xD800 && c <= 0xDFFF);
        default:
            return false;
    }
}

bool breaksAround(char32_t c) {
    // The Basic Multilingual Plane once, on first use.
    static const std::unique_ptr<const std::bitset<0x10000>> bmp = [] {
        auto table = std::make_unique<std::bitset<0x10000>>();
        for (char32_t s = 0; s < 0x10000; ++s) {
            table->set(s, computeBreaksAround(s));
        }
        return table;
    }();
    return c < 0x10000 ? bmp->test(c) : computeBreaksAround(c);
}

// Text whose every scalar breaks around it is split scalar by scalar (CR LF kept together),
// which gives the same characters as the break iterator at a fraction of its cost.
bool splitsByScalar(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        if (!breaksAround(utf8::decodeNext(text, offset))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void forEach(std::string_view text, void (*visit)(void*, std::string_view), void* context) {
    if (utf8::isAscii(text)) {
        // CR LF is the one ASCII cluster of two bytes.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            visit(context, text.substr(i, length));
            i += length - 1;
        }
        return;
    }
    if (utf8::isValid(text) && splitsByScalar(text)) {
        std::size_t offset = 0;
        while (offset < text.size()) {
            const std::size_t start = offset;
            // Valid UTF-8: the lead byte tells the length.
            const bool crlf = text[offset] == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n';
            offset += crlf ? 2 : utf8::sequenceLength(static_cast<unsigned char>(text[offset]));
            visit(context, text.substr(start, offset - start));
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> it = newCharacterIterator();
    const std::unique_ptr<UText, UTextCloser> ut(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (it) {
        it->setText(ut.get(), status);
    }
    if (!it || U_FAILURE(status)) {
        // Without ICU data, scalars are the next best thing.
        std::size_t offset = 0;
        while (offset < text.size()) {
            const std::size_t start = offset;
            utf8::decodeNext(text, offset);
            visit(context, text.substr(start, offset - start));
        }
        return;
    }
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        visit(context, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
}

std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> out;
    forEach(text, [&out](std::string_view character) { out.push_back(character); });
    return out;
}

char32_t firstScalar(std::string_view character) {
    if (character.empty()) {
        return 0;
    }
    if (static_cast<unsigned char>(character[0]) < 0x80) {
        return static_cast<char32_t>(character[0]);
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

namespace {

// One scalar without the Cased property: case mapping leaves it alone (true of every such scalar).
bool isUncasedScalar(std::string_view character) {
    std::size_t offset = 0;
    const char32_t c = utf8::decodeNext(character, offset);
    return offset == character.size() && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}

}  // namespace

bool isUppercase(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= 'A' && character[0] <= 'Z';
    }
    if (character.empty() || isUncasedScalar(character)) {
        return false;
    }
    return unicode::toUpper(character) == character && unicode::toLower(character) != character;
}

bool isLowercase(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= 'a' && character[0] <= 'z';
    }
    if (character.empty() || isUncasedScalar(character)) {
        return false;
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

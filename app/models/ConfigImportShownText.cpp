/*
 * Turns text taken from a settings file into text that fits on one line. Both oneLine() and
 * collapsed() run their input through forEachShown(), which decodes it character by character and
 * hands each piece to a callback with a flag for blanks; they differ only in what they do with
 * that flag. characterCount() and prefix() count code points rather than bytes and replace nothing
 * themselves.
 */
#include "app/models/ConfigImportShownText.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::ConfigImportShownText {
namespace {

constexpr std::string_view lineBreakMark = "⏎";
constexpr std::string_view hiddenMark = "\xEF\xBF\xBD";  // U+FFFD

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Controls, and the marks that reorder or hide the characters around them.
bool isHidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200B || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isBlank(char32_t c) {
    return c == U'\t' || (!isLineBreak(c) && unicode::isWhitespaceOrNewline(c));
}

// Calls `emit` with each character of the text as shown, blanks reported as such.
template <typename ShownPart>
void forEachShown(std::string_view input, ShownPart&& shownPart) {
    // Valid input is viewed in place; only invalid input is copied. A piece may point into
    // `repaired`, which ends with this call, so the callback must copy what it keeps.
    const std::string repaired = utf8::isValid(input) ? std::string() : utf8::repaired(input);
    const std::string_view text = repaired.empty() ? input : std::string_view(repaired);
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = utf8::decodeNext(text, offset);
        if (c == U'\r' && offset < text.size() && text[offset] == '\n') {
            ++offset;  // one break, as the line it ends
        }
        // The order of the tests matters: isHidden() also matches tab, line feed and 0x85, so
        // breaks and blanks have to be picked out first.
        if (isLineBreak(c)) {
            shownPart(lineBreakMark, false);
        } else if (isBlank(c)) {
            shownPart(std::string_view(" "), true);
        } else if (isHidden(c)) {
            shownPart(hiddenMark, false);
        } else {
            shownPart(text.substr(start, offset - start), false);
        }
    }
}

}  // namespace

std::string oneLine(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    forEachShown(text, [&](std::string_view part, bool) { shown += part; });
    return shown;
}

std::string collapsed(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    bool pendingBlank = false;
    forEachShown(text, [&](std::string_view part, bool blank) {
        if (blank) {
            // A blank is only remembered, and written once something follows it, so leading and
            // trailing blanks vanish: "  a \t b " becomes "a b". Line breaks are not blanks here
            // and keep their mark.
            pendingBlank = !shown.empty();
            return;
        }
        if (pendingBlank) {
            shown += ' ';
            pendingBlank = false;
        }
        shown += part;
    });
    return shown;
}

std::size_t characterCount(std::string_view text) {
    return utf8::scalarCount(text);
}

// The result is a view into the caller's text, cut between characters; a count beyond the end
// gives the whole text.
std::string_view prefix(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count && offset < text.size(); ++i) {
        utf8::decodeNext(text, offset);
    }
    return text.substr(0, offset);
}

}  // namespace glimmet::ConfigImportShownText

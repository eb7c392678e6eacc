#include "app/capture/HiddenTextMask.h"

#include "core/support/Utf8.h"

namespace glimmet::HiddenTextMask {

namespace {

// The characters toolkits draw a hidden text with: GTK's choices (black circle, bullet, the two
// heavy asterisks, then '*'), Qt's password character (black circle or '*' by style), and the
// asterisk operator some themes use.
bool isMaskCharacter(char32_t c) {
    return c == U'\u25CF' || c == U'\u2022' || c == U'\u2731' || c == U'\u273A' || c == U'*' ||
           c == U'\u2217';
}

}  // namespace

bool masksText(const ClipboardSelectionText& primary, const std::string& text) {
    if (!primary.text || primary.text->empty()) {
        return false;
    }
    std::size_t masks = 0;
    const std::string_view shown = *primary.text;
    for (std::size_t offset = 0; offset < shown.size(); ++masks) {
        if (!isMaskCharacter(utf8::decodeNext(shown, offset))) {
            return false;
        }
    }
    return masks == utf8::scalarCount(text) && shown != text;
}

bool isMaskOnly(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t offset = 0;
    const char32_t mask = utf8::decodeNext(text, offset);
    if (!isMaskCharacter(mask)) {
        return false;
    }
    while (offset < text.size()) {
        if (utf8::decodeNext(text, offset) != mask) {
            return false;
        }
    }
    return true;
}

}  // namespace glimmet::HiddenTextMask

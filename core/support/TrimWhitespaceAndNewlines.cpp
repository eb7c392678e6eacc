#include "core/support/TrimWhitespaceAndNewlines.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::unicode {

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isWhitespaceOrNewline(utf8::decodeNext(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!isWhitespaceOrNewline(utf8::decodePrevious(text, previous))) {
            break;
        }
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace glimmet::unicode

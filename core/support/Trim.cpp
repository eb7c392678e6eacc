/*
 * Narrows a view from both ends, one decoded scalar at a time, without copying.
 */
#include "core/support/Trim.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::trim {

std::string_view whitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    // Stopping at `begin` keeps the two scans from crossing: an all-blank text leaves both at its
    // end and gives an empty view.
    while (end > begin) {
        std::size_t previous = end;
        if (!unicode::isWhitespaceOrNewline(utf8::decodePrevious(text, previous))) {
            break;
        }
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace glimmet::trim

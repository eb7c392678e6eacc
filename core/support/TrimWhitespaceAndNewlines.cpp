#include "core/support/TrimWhitespaceAndNewlines.h"

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::unicode {

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return utf8::trimScalars(text, isWhitespaceOrNewline);
}

}  // namespace glimmet::unicode

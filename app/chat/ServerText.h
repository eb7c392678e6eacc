#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text that a server sent and the user may read. It may echo the selected text and may carry
// characters that disguise what is shown, so it is cleaned before it is shown and never logged.
namespace glimmet::ServerText {

constexpr std::size_t maximumShownLength = 300;

// Valid UTF-8 on one line: line breaks and tabs become one blank each (CR LF counts as one),
// other control characters and bidirectional controls are dropped, whitespace is trimmed at both
// ends, and a text longer than `limit` characters (grapheme clusters) is cut to `limit`
// characters followed by "…".
std::string sanitized(std::string_view text, std::size_t limit = maximumShownLength);

// What the diagnostic log holds in place of a shown server text: its length only.
std::string logForm(std::string_view shownText);

}  // namespace glimmet::ServerText

#pragma once

#include <cstddef>
#include <optional>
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

// Some servers quote the request back in their errors, its key included: each occurrence of
// `secret` (the key sent with the request) becomes `redactedSecret`. A secret shorter than
// `minimumRedactedLength` bytes is no real key and is left alone, as is any text without one.
inline constexpr std::string_view redactedSecret = "••••";
inline constexpr std::size_t minimumRedactedLength = 6;
std::string withoutSecret(std::string_view text, const std::optional<std::string>& secret);

// What the diagnostic log holds in place of a shown server text: its length only.
std::string logForm(std::string_view shownText);

}  // namespace glimmet::ServerText

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/support/URLComponents.h"

// Turns one selected text, or one link found in a text, into something that can be opened.
namespace glimmet::URLMatcher {

// One openable URL string for a text that is exactly one link (quotes, brackets, trailing
// punctuation and a full-width colon after a web scheme cleaned off; "https://", "http://" or
// "mailto:" added to a bare host, address or e-mail address); absent for anything else.
std::optional<std::string> normalizeOpenableURLString(std::string_view text);

// The normalised string parsed as a URL: strictly first, then with invalid characters
// percent-encoded.
std::optional<URLComponents> resolveOpenableURL(std::string_view text);

// The steps, public for tests.

// Peels matching quotes and brackets off both ends, layer by layer, trimming after each.
std::string_view stripEnclosingQuotes(std::string_view text);
// "https：//x" becomes "https://x" when the letters before the full-width colon are a web scheme.
std::string repairFullwidthSchemeSeparator(std::string_view text);
// At most 32 bytes of an RFC 3986 scheme.
bool isValidSchemeName(std::string_view scheme);
// mailto, tel, sms, facetime, facetime-audio and x-apple.systempreferences with something after the
// colon, or magnet with "?" after it.
bool hasNonHierarchicalSchemeForm(std::string_view text);
bool containsWhitespace(std::string_view text);
// The IPv6 zone escaped when the authority after "://" (ending at separatorEnd's "/", "?" or "#")
// holds a bracketed literal.
std::string escapeZoneInAuthority(std::string_view text, std::size_t separatorEnd);
std::optional<std::string> openableURLStringForBareHost(std::string_view text);

}  // namespace glimmet::URLMatcher

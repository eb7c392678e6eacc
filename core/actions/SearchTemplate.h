#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns user-editable URL templates and a selected text into URLs. A template holds the
// query placeholder "***" or "{{text}}" (both case-sensitive); one without a placeholder gets
// the query appended.
namespace glimmet::SearchTemplate {

inline constexpr std::string_view placeholder = "***";
inline constexpr std::string_view mustachePlaceholder = "{{text}}";

// True when the template, filled with a sample query, is a usable URL: a valid scheme, and
// a host for http(s); for other schemes a host, path, query or fragment.
bool isValidTemplate(std::string_view templateText);

// Percent-encodes every UTF-8 byte except ASCII letters, digits and "-._~" (upper-case hex;
// a space is %20, never "+").
std::string encodeQueryComponent(std::string_view text);

// The URL for a search: absent when the template is invalid, the query is blank, or the
// result is not a URL with a valid scheme (and a host for http and https).
std::optional<std::string> render(std::string_view templateText, std::string_view query);

// Fills every placeholder with the text, percent-encoded first when `urlEncode` is set. The
// template is used as it stands and the text keeps its line breaks and blanks.
std::string renderCustomTemplate(std::string_view templateText, std::string_view text, bool urlEncode);

}  // namespace glimmet::SearchTemplate

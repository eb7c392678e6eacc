#pragma once

#include <string>
#include <string_view>
#include <vector>

// The inline step of formatted answers: code spans, backslash escapes, `*`/`_` emphasis and
// strong text, `~~` strikethrough and `[text](destination)` links. Unmatched syntax and raw HTML
// stay text, white space and line feeds stay as written. Linear in the input.
namespace glimmet {

struct InlineSpan {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    // Only http, https and mailto destinations become links; others stay text.
    std::string link;

    friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

std::vector<InlineSpan> parseInlineMarkdown(std::string_view text);

// Whether a destination may be opened from an answer: http, https or mailto.
bool isClickableMarkdownLink(std::string_view destination);

// Images stripped, then the spans as escaped rich text (white space kept by a pre-wrap span).
std::string inlineMarkdownHtml(std::string_view text);

}  // namespace glimmet

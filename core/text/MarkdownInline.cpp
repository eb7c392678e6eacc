/*
 * Finds inline styles and links in one text and delivers them as spans or as HTML.
 * walkInlineMarkdown drives both: it repairs the UTF-8, lets two passes write marks into an array
 * parallel to the bytes, then walks the bytes and reports a run wherever the style changes. The
 * code and escape pass must run first, because the delimiter pass leaves alone every byte already
 * hidden or literal. The text itself is not edited, so syntax without a partner is simply shown.
 */
#include "core/text/MarkdownInline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/support/MarkupEscape.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/MarkdownBlocks.h"

namespace glimmet {
namespace {

// The characters a backslash can escape; before anything else it is shown as an ordinary
// backslash.
bool isAsciiPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// The scalar before or after a byte position; a text end counts as white space.
char32_t scalarBefore(std::string_view text, std::size_t at) {
    // Counting the start as a space means a delimiter there can open but not close; scalarAfter
    // does the reverse at the end.
    if (at == 0) {
        return U' ';
    }
    std::size_t offset = at;
    return utf8::decodePrevious(text, offset);
}

char32_t scalarAfter(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return U' ';
    }
    std::size_t offset = at;
    return utf8::decodeNext(text, offset);
}

bool isInlineSpace(char32_t scalar) {
    return unicode::isWhitespaceOrNewline(scalar);
}

bool isWordScalar(char32_t scalar) {
    return unicode::isLetter(scalar) || unicode::isDecimalDigit(scalar);
}

// One 16-bit word per byte: hidden syntax, protected text, and where each style starts and ends
// (a style starts and ends at most once per byte, so two bits per style say it all).
enum InlineMark : std::uint16_t {
    // Hidden bytes are not shown, yet the style marks on them still count.
    markHidden = 1 << 0,
    // Literal bytes are shown and do not act as syntax. A byte can be both, as the padding spaces
    // of a code span are.
    markLiteral = 1 << 1,
    markCodeStart = 1 << 2,
    markCodeEnd = 1 << 3,
    markEmphasisStart = 1 << 4,
    markEmphasisEnd = 1 << 5,
    markStrongStart = 1 << 6,
    markStrongEnd = 1 << 7,
    markStrikeStart = 1 << 8,
    markStrikeEnd = 1 << 9,
};

struct InlineMarks {
    // One word more than the text has bytes, so the position just past the end can be indexed too.
    explicit InlineMarks(std::size_t size) : bits(size + 1, 0) {}

    bool hidden(std::size_t i) const { return (bits[i] & markHidden) != 0; }
    bool literal(std::size_t i) const { return (bits[i] & markLiteral) != 0; }
    bool free(std::size_t i) const { return (bits[i] & (markHidden | markLiteral)) == 0; }
    void set(std::size_t i, std::uint16_t mark) { bits[i] = static_cast<std::uint16_t>(bits[i] | mark); }

    std::vector<std::uint16_t> bits;
};

// The byte range of the link text without its brackets, `end` excluded. Links are recorded in
// rising order and do not overlap, so the walk follows them with one index.
struct InlineLink {
    std::size_t start;
    std::size_t end;
    std::string destination;
};

void hide(InlineMarks& marks, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        marks.set(i, markHidden);
    }
}

// Escapes and code spans. Each backtick run looks for the next run of its length with a
// cursor per length that only moves forward.
void markCodeAndEscapes(std::string_view text, InlineMarks& marks) {
    // All runs of one length: their start positions in rising order, and the first one not yet
    // passed.
    struct Runs {
        std::vector<std::size_t> starts;
        std::size_t cursor = 0;
    };
    std::unordered_map<std::size_t, Runs> runsByLength;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '`') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == '`') {
            ++end;
        }
        runsByLength[end - i].starts.push_back(i);
        i = end;
    }
    std::size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        // Stepping over both bytes keeps an escaped backtick from opening a code span. The second
        // byte stays visible but loses its meaning.
        if (c == '\\' && p + 1 < text.size() && isAsciiPunctuation(text[p + 1])) {
            marks.set(p, markHidden);
            marks.set(p + 1, markLiteral);
            p += 2;
            continue;
        }
        if (c != '`') {
            ++p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size() && text[end] == '`') {
            ++end;
        }
        const std::size_t length = end - p;
        std::size_t closer = std::string_view::npos;
        if (auto found = runsByLength.find(length); found != runsByLength.end()) {
            Runs& runs = found->second;
            // The scan position only grows, so a start passed here is not needed again and the
            // cursor need not go back. In "``a`b``" the pair at 0 finds the pair at 5 and ignores
            // the single backtick at 3.
            while (runs.cursor < runs.starts.size() && runs.starts[runs.cursor] < end) {
                ++runs.cursor;
            }
            if (runs.cursor < runs.starts.size()) {
                closer = runs.starts[runs.cursor];
            }
        }
        if (closer == std::string_view::npos) {
            // With no partner the whole run is plain text; a part of it is not tried as a shorter
            // run.
            for (std::size_t i = p; i < end; ++i) {
                marks.set(i, markLiteral);
            }
            p = end;
            continue;
        }
        hide(marks, p, end);
        hide(marks, closer, closer + length);
        std::size_t from = end;
        std::size_t to = closer;
        // Making the content literal keeps stars and brackets inside code from being read as
        // syntax.
        for (std::size_t i = from; i < to; ++i) {
            marks.set(i, markLiteral);
        }
        // One space at each end is padding, unless the content is nothing but spaces.
        if (to - from >= 2 && text[from] == ' ' && text[to - 1] == ' ' &&
            text.substr(from, to - from).find_first_not_of(' ') != std::string_view::npos) {
            marks.set(from, markHidden);
            marks.set(to - 1, markHidden);
        }
        // The start mark may sit on a hidden padding space and the end mark sits on a hidden
        // backtick. That works because the walk counts marks before it skips hidden bytes. The
        // content has at least one byte, since touching backticks would have been a single run.
        marks.set(from, markCodeStart);
        marks.set(to, markCodeEnd);
        p = closer + length;
    }
}

// The order matters: three star lengths, then three underscore lengths, so that a kind can be
// computed from character and length. `count` sizes the table and also means no kind.
enum class DelimiterKind { star1, star2, star3, under1, under2, under3, tilde2, count };

// An opener waiting for its partner. Its bytes are hidden only on pairing, so one left over stays
// visible.
struct Delimiter {
    DelimiterKind kind;
    std::size_t start;
    std::size_t length;
};

// `from` is the first byte after the opener and `to` the first byte of the closer, which is
// outside the style. A run of three sets both emphasis and strong.
void applyStyle(InlineMarks& marks, DelimiterKind kind, std::size_t from, std::size_t to) {
    const auto add = [&](InlineMark start, InlineMark end) {
        marks.set(from, start);
        marks.set(to, end);
    };
    switch (kind) {
        case DelimiterKind::star1:
        case DelimiterKind::under1:
            add(markEmphasisStart, markEmphasisEnd);
            break;
        case DelimiterKind::star2:
        case DelimiterKind::under2:
            add(markStrongStart, markStrongEnd);
            break;
        case DelimiterKind::star3:
        case DelimiterKind::under3:
            add(markEmphasisStart, markEmphasisEnd);
            add(markStrongStart, markStrongEnd);
            break;
        case DelimiterKind::tilde2:
            add(markStrikeStart, markStrikeEnd);
            break;
        case DelimiterKind::count:
            break;
    }
}

bool endsLinkDestination(char c) {
    return c == ')' || c == '(' || c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '`' || c == '<' ||
           c == '>' || c == '"';
}

// The first byte at or after a position that ends a link destination. Queries come in rising
// order, and every query inside the last scanned stretch has the same answer, so each byte is
// scanned once.
class DestinationStops {
  public:
    explicit DestinationStops(std::string_view text) : text_(text) {}

    std::size_t from(std::size_t position) {
        // After a scan from 5 that stopped at 12, a query at 8 is 12 as well, because nothing
        // between them ends a destination.
        if (hasScan_ && position >= scannedFrom_ && position <= stop_) {
            return stop_;
        }
        std::size_t i = position;
        while (i < text_.size() && !endsLinkDestination(text_[i])) {
            ++i;
        }
        scannedFrom_ = position;
        stop_ = i;
        hasScan_ = true;
        // Equal to the text size when no ending byte was found.
        return i;
    }

  private:
    std::string_view text_;
    std::size_t scannedFrom_ = 0;
    std::size_t stop_ = 0;
    bool hasScan_ = false;
};

// Emphasis, strikethrough and links. Openers sit on one stack with a stack of indices per kind;
// a closer pairs with the newest opener of its kind and drops the openers above it, so every
// opener is pushed and popped once.
void markDelimitersAndLinks(std::string_view text, InlineMarks& marks, std::vector<InlineLink>& links) {
    std::vector<Delimiter> stack;
    std::vector<std::vector<std::size_t>> byKind(static_cast<std::size_t>(DelimiterKind::count));
    struct Bracket {
        std::size_t position;
        // Height of the opener stack at the "[", so that a finished link can discard openers made
        // inside its text.
        std::size_t stackSize;
    };
    std::vector<Bracket> brackets;
    // One allocation up front: growing by doubling copies and touches fresh memory at each step,
    // which dominates on a megabyte of "[".
    brackets.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '[')));
    DestinationStops stops(text);

    // The top of the stack is also the newest entry of its kind, so popping both keeps the indices
    // in byKind valid.
    const auto popTo = [&](std::size_t size) {
        while (stack.size() > size) {
            byKind[static_cast<std::size_t>(stack.back().kind)].pop_back();
            stack.pop_back();
        }
    };

    std::size_t p = 0;
    while (p < text.size()) {
        if (!marks.free(p)) {
            ++p;
            continue;
        }
        const char c = text[p];
        if (c == '[') {
            brackets.push_back({p, stack.size()});
            ++p;
            continue;
        }
        if (c == ']') {
            if (brackets.empty()) {
                ++p;
                continue;
            }
            const Bracket opener = brackets.back();
            // Used up whether or not a link follows, so each "]" answers the nearest "[" still
            // open.
            brackets.pop_back();
            if (p + 1 < text.size() && text[p + 1] == '(') {
                // p + 2 may be the text size, in which case the scan returns at once and the test
                // below fails. Only ")" completes the link; a space or an inner "(" leaves it as
                // text.
                const std::size_t stop = stops.from(p + 2);
                if (stop < text.size() && text[stop] == ')') {
                    std::string destination(text.substr(p + 2, stop - (p + 2)));
                    // A destination that is refused leaves the brackets and the address in view as
                    // typed.
                    if (isClickableMarkdownLink(destination)) {
                        marks.set(opener.position, markHidden);
                        hide(marks, p, stop + 1);
                        links.push_back({opener.position + 1, p, std::move(destination)});
                        // Emphasis cannot close across the link text; links hold no links.
                        popTo(opener.stackSize);
                        // Outer brackets are forgotten, so of two nested links only the inner one
                        // is made. Openers from before the bracket stay, so a star pair around a
                        // whole link still works.
                        brackets.clear();
                        p = stop + 1;
                        continue;
                    }
                }
            }
            ++p;
            continue;
        }
        if (c != '*' && c != '_' && c != '~') {
            ++p;
            continue;
        }
        std::size_t end = p;
        while (end < text.size() && text[end] == c && marks.free(end)) {
            ++end;
        }
        const std::size_t length = end - p;
        DelimiterKind kind = DelimiterKind::count;
        if (c == '~') {
            // One tilde, or three and more, is plain text.
            kind = length == 2 ? DelimiterKind::tilde2 : DelimiterKind::count;
        } else if (length <= 3) {
            const int base = c == '*' ? 0 : 3;
            // "**" gives 0 + 2 - 1 = 1, star2; "___" gives 3 + 3 - 1 = 5, under3.
            kind = static_cast<DelimiterKind>(base + static_cast<int>(length) - 1);
        }
        if (kind == DelimiterKind::count) {
            // The whole run is passed over, so "****" is not split into two pairs.
            p = end;
            continue;
        }
        const char32_t before = scalarBefore(text, p);
        const char32_t after = scalarAfter(text, end);
        // The star in "2 * 3" has spaces on both sides and can do neither.
        bool canOpen = !isInlineSpace(after);
        bool canClose = !isInlineSpace(before);
        if (c == '_') {
            // Underscores inside a word are text: the one in snake_case has a letter on each side.
            canOpen = canOpen && !isWordScalar(before);
            canClose = canClose && !isWordScalar(after);
        }
        std::vector<std::size_t>& sameKind = byKind[static_cast<std::size_t>(kind)];
        // Closing is tried before opening. In "*a*b*" the second star closes the first, and the
        // third, with no opener left and the text end behind it, stays visible.
        if (canClose && !sameKind.empty()) {
            const std::size_t index = sameKind.back();
            // A copy, because popTo removes this entry from the stack before its position is used.
            const Delimiter opener = stack[index];
            // Drops the newer openers as well, which then show as text: "**a *b**" is strong "a
            // *b".
            popTo(index);
            hide(marks, opener.start, opener.start + opener.length);
            hide(marks, p, end);
            applyStyle(marks, kind, opener.start + opener.length, p);
        } else if (canOpen) {
            sameKind.push_back(stack.size());
            stack.push_back({kind, p, length});
        }
        p = end;
    }
}

}  // namespace

bool isClickableMarkdownLink(std::string_view destination) {
    // Without a colon there is no scheme, so relative destinations are refused.
    const std::size_t colon = destination.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string scheme;
    for (const char c : destination.substr(0, colon)) {
        scheme += static_cast<char>(utf8::asciiLower(static_cast<unsigned char>(c)));
    }
    if (scheme == "mailto") {
        return colon + 1 < destination.size();
    }
    // The scheme was lower-cased, so its case is free. Something must follow the slashes: with
    // "http" the colon is at 4, and the destination needs more than seven bytes.
    return (scheme == "http" || scheme == "https") && destination.substr(colon + 1, 2) == "//" &&
           colon + 3 < destination.size();
}

namespace {

// The style of one run of shown text; a new run starts where any of it changes.
struct InlineRunStyle {
    bool code = false;
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    // Points into the link list of the walk and is compared by address, so two touching links stay
    // two runs even with equal destinations. Whoever keeps the destination must copy it.
    const std::string* link = nullptr;

    bool operator==(const InlineRunStyle&) const = default;
};

// Walks the shown characters in order: `startRun(style)` before the first character of each run,
// then `character(c)` per byte. No span records are built, so large inputs cost no more memory
// than their marks.
template <typename StartRun, typename Character>
void walkInlineMarkdown(std::string_view rawText, StartRun&& startRun, Character&& character) {
    std::string repairedText;
    std::string_view text = rawText;
    if (!utf8::isValid(rawText)) {
        // Kept in a variable of the whole function because `text` views it until the walk ends.
        // Marks and links are positions in the repaired text, not in the raw one.
        repairedText = utf8::repaired(rawText);
        text = repairedText;
    }
    InlineMarks marks(text.size());
    std::vector<InlineLink> links;
    markCodeAndEscapes(text, marks);
    markDelimitersAndLinks(text, marks, links);

    bool inRun = false;
    InlineRunStyle current;
    // Counters and not flags, because "*" and "_" both give emphasis and may nest: in "*a _b_ c*"
    // the count is 2 at "b" and back to 1 at "c", which is still emphasised.
    int code = 0;
    int emphasis = 0;
    int strong = 0;
    int strike = 0;
    std::size_t linkIndex = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t bits = marks.bits[i];
        code += ((bits & markCodeStart) != 0) - ((bits & markCodeEnd) != 0);
        emphasis += ((bits & markEmphasisStart) != 0) - ((bits & markEmphasisEnd) != 0);
        strong += ((bits & markStrongStart) != 0) - ((bits & markStrongEnd) != 0);
        strike += ((bits & markStrikeStart) != 0) - ((bits & markStrikeEnd) != 0);
        // `end` is excluded, so a link is over at its "]".
        while (linkIndex < links.size() && links[linkIndex].end <= i) {
            ++linkIndex;
        }
        if (marks.hidden(i)) {
            continue;
        }
        const bool inLink = linkIndex < links.size() && links[linkIndex].start <= i;
        const InlineRunStyle style{code > 0, emphasis > 0, strong > 0, strike > 0,
                                   inLink ? &links[linkIndex].destination : nullptr};
        // Hidden bytes have been skipped by now and start no run: an escaped star between two
        // letters leaves all three characters in one.
        if (!inRun || !(style == current)) {
            startRun(style);
            current = style;
            inRun = true;
        }
        // Bytes, not characters. Marks stand on ASCII syntax or directly after it, so a run does
        // not begin inside a multi-byte character.
        character(text[i]);
    }
}

}  // namespace

std::vector<InlineSpan> parseInlineMarkdown(std::string_view rawText) {
    std::vector<InlineSpan> spans;
    walkInlineMarkdown(
        rawText,
        [&](const InlineRunStyle& style) {
            // A run is announced before its first byte, so the byte callback below finds a span to
            // append to. A text with nothing to show gives no spans.
            InlineSpan span;
            span.code = style.code;
            span.emphasis = style.emphasis;
            span.strong = style.strong;
            span.strikethrough = style.strikethrough;
            if (style.link != nullptr) {
                span.link = *style.link;
            }
            spans.push_back(std::move(span));
        },
        [&](char c) { spans.back().text += c; });
    return spans;
}

std::string inlineMarkdownHtml(std::string_view text) {
    // Makes the renderer keep line breaks and repeated spaces, which HTML would otherwise
    // collapse.
    std::string html = "<span style=\"white-space: pre-wrap\">";
    // Empty until the first run, so the first call of `close` adds nothing.
    std::optional<InlineRunStyle> open;
    const auto close = [&] {
        if (!open) {
            return;
        }
        // Closes in the reverse of the order in which tags are opened below: code, s, i, b, a.
        html += open->code ? "</code>" : "";
        html += open->strikethrough ? "</s>" : "";
        html += open->emphasis ? "</i>" : "";
        html += open->strong ? "</b>" : "";
        html += open->link != nullptr ? "</a>" : "";
    };
    // Images go first; otherwise one with a clickable destination would be read as a "!" followed
    // by a link.
    const std::string stripped = stripMarkdownImages(text);
    html.reserve(stripped.size() + stripped.size() / 8 + 64);
    walkInlineMarkdown(
        stripped,
        [&](const InlineRunStyle& style) {
            // Every run closes all its tags and the next opens its own, so the HTML nests properly
            // even where styles overlap in the source.
            close();
            if (style.link != nullptr) {
                html += "<a href=\"";
                // A destination may contain "&", so it is escaped like the text.
                appendMarkupEscaped(html, *style.link);
                html += "\">";
            }
            html += style.strong ? "<b>" : "";
            html += style.emphasis ? "<i>" : "";
            html += style.strikethrough ? "<s>" : "";
            html += style.code ? "<code>" : "";
            open = style;
        },
        [&](char c) { appendMarkupEscaped(html, std::string_view(&c, 1)); });
    // The last run has no successor to close it.
    close();
    html += "</span>";
    return html;
}

}  // namespace glimmet

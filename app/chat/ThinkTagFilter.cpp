/*
 * Separates the visible part of model text from its think blocks while the text arrives in pieces.
 * feed() first holds back a cut UTF-8 sequence and repairs bad bytes, then process() looks for
 * tags, and appendVisible() takes what lies outside a block. Two buffers carry undecided input
 * from one call to the next: one for bytes of an unfinished character, one for text that may be
 * the start of a tag. finish() must follow the last piece, or what they hold stays out of the
 * visible text.
 */
#include "app/chat/ThinkTagFilter.h"

#include <algorithm>
#include <vector>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// Both tags are written in lower case because the comparisons lower the text's letters but not the
// tag's.
constexpr std::string_view openTag = "<think>";
constexpr std::string_view closeTag = "</think>";

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of a tag (lower-case ASCII, starting with "<") in the text, ignoring ASCII letter case.
std::size_t findTag(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) {
        return std::string_view::npos;
    }
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        // "<" has no letter case and is compared directly, which is why the inner loop starts at
        // the second character.
        if (haystack[i] != '<') {
            continue;
        }
        bool match = true;
        for (std::size_t j = 1; j < needle.size(); ++j) {
            if (asciiLower(haystack[i + j]) != needle[j]) {
                match = false;
                break;
            }
        }
        if (match) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Length of the text without a trailing, still incomplete UTF-8 sequence.
std::size_t completeLength(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t start = size;
    // A sequence has at most four bytes, so one that was cut shows at most three, and looking
    // further back is needless.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if (!utf8::isContinuation(byte)) {
            start = size - back;
            break;
        }
    }
    // The text is empty or its last bytes are all continuation bytes. There is no lead byte to
    // wait for, so nothing is held back.
    if (start == size) {
        return size;
    }
    const auto lead = static_cast<unsigned char>(text[start]);
    // ASCII bytes and bytes that cannot begin a multi-byte sequence are complete as they stand;
    // waiting for more input would not change them.
    if (lead < 0xC2 || lead > 0xF4) {
        return size;
    }
    // With the tail E4 BD, the lead byte asks for three bytes and two are there, so the length
    // ends before E4. With E4 BD A0 the whole size is returned.
    return utf8::sequenceLength(lead) > size - start ? start : size;
}

}  // namespace

std::size_t partialTagSuffixLength(std::string_view text, std::string_view tag) {
    if (tag.empty()) {
        return 0;
    }
    // One less than the tag's length, because a complete tag is a find for findTag, not a partial
    // one.
    const std::size_t longest = std::min(tag.size() - 1, text.size());
    // The longest candidate is tried first: "a<th" against "<think>" fails at four characters,
    // since "a" is not "<", and matches at three. The loop ends at zero before the unsigned
    // counter could wrap.
    for (std::size_t k = longest; k >= 1; --k) {
        const std::string_view tail = text.substr(text.size() - k);
        bool match = true;
        for (std::size_t i = 0; i < k; ++i) {
            const auto byte = static_cast<unsigned char>(tail[i]);
            if (byte >= 0x80 || asciiLower(tail[i]) != tag[i]) {
                match = false;
                break;
            }
        }
        if (match) {
            return k;
        }
    }
    return 0;
}

// Until something visible has arrived, leading whitespace is cut from each piece. A piece of
// blanks alone leaves the flag unset, so the next piece is cut in the same way.
bool ThinkTagFilter::appendVisible(std::string_view piece) {
    if (piece.empty()) {
        return false;
    }
    if (!hasVisibleText_) {
        // Whole characters are skipped: a blank carrying a combining mark is still a blank, and
        // the mark must not become the first visible character.
        const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(piece);
        std::size_t offset = 0;
        // Each pair of neighbouring boundaries encloses one character; for "  Hi" the loop stops
        // at "H" with `offset` at 2.
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
            std::size_t first = boundaries[i];
            if (!unicode::isWhitespaceOrNewline(utf8::decodeNext(piece, first))) {
                break;
            }
            offset = boundaries[i + 1];
        }
        piece.remove_prefix(offset);
        if (piece.empty()) {
            return false;
        }
        hasVisibleText_ = true;
    }
    visibleText_ += piece;
    return true;
}

bool ThinkTagFilter::feed(std::string_view chunk) {
    if (chunk.empty()) {
        return false;
    }
    // Declared at function level because `chunk` may view it until process() has returned.
    std::string joined;
    if (!incompleteTail_.empty()) {
        joined = std::move(incompleteTail_);
        joined += chunk;
        incompleteTail_.clear();
        chunk = joined;
    }
    const std::size_t complete = completeLength(chunk);
    // `chunk` views the caller's buffer or `joined`, not this member, so assigning here does not
    // change the text being read.
    incompleteTail_.assign(chunk.substr(complete));
    chunk = chunk.substr(0, complete);
    if (chunk.empty()) {
        return false;
    }
    // A cut at the end has been taken off already, so what is invalid here will not be completed
    // by later input and is repaired now.
    if (!utf8::isValid(chunk)) {
        return process(utf8::repaired(chunk));
    }
    return process(chunk);
}

bool ThinkTagFilter::process(std::string_view input) {
    // Shortcut for the common piece without a tag: with nothing held back and no "<", it is
    // dropped inside a block or shown outside one, without passing through the buffer.
    if (pending_.empty()) {
        if (input.find('<') == std::string_view::npos) {
            return insideThink_ ? false : appendVisible(input);
        }
        pending_.assign(input);
    } else {
        pending_ += input;
    }

    bool emitted = false;
    // A pass either returns or removes one whole tag and goes on with the shorter rest. "Hi
    // <THINK>x</think>there" shows "Hi ", drops "x", then shows "there".
    while (true) {
        if (insideThink_) {
            if (pending_.find('<') == std::string::npos) {
                pending_.clear();
                return emitted;
            }
            const std::size_t close = findTag(pending_, closeTag);
            if (close != std::string::npos) {
                pending_.erase(0, close + closeTag.size());
                insideThink_ = false;
                if (pending_.empty()) {
                    return emitted;
                }
                continue;
            }
            // Of "reason</thi" the last five bytes are kept, so that a following "nk>" completes
            // the closing tag. The rest belongs to the block and is dropped.
            const std::size_t keep = partialTagSuffixLength(pending_, closeTag);
            pending_.erase(0, pending_.size() - keep);
            return emitted;
        }
        if (pending_.find('<') == std::string::npos) {
            emitted |= appendVisible(pending_);
            pending_.clear();
            return emitted;
        }
        const std::size_t open = findTag(pending_, openTag);
        if (open != std::string::npos) {
            emitted |= appendVisible(std::string_view(pending_).substr(0, open));
            pending_.erase(0, open + openTag.size());
            insideThink_ = true;
            if (pending_.empty()) {
                return emitted;
            }
            continue;
        }
        // Of "a <t" the part "a " is shown and "<t" waits. In "a < b" the "<" is followed by a
        // blank, so nothing is kept.
        const std::size_t keep = partialTagSuffixLength(pending_, openTag);
        const std::size_t visible = pending_.size() - keep;
        if (visible >= 1) {
            emitted |= appendVisible(std::string_view(pending_).substr(0, visible));
            pending_.erase(0, visible);
        }
        return emitted;
    }
}

void ThinkTagFilter::finish() {
    // The held bytes come after the pending text in the input, so they go through process() before
    // the pending text is released.
    if (!incompleteTail_.empty()) {
        const std::string tail = utf8::repaired(incompleteTail_);
        incompleteTail_.clear();
        process(tail);
    }
    if (!insideThink_ && !pending_.empty()) {
        appendVisible(pending_);
        pending_.clear();
    }
}

std::string stripThinkTags(std::string_view text) {
    ThinkTagFilter filter;
    filter.feed(text);
    filter.finish();
    // The filter removes blanks only before the first visible character; those at the end are cut
    // here.
    return std::string(unicode::trimWhitespaceAndNewlines(filter.visibleText()));
}

}  // namespace glimmet

/*
 * Drops quotes and backslashes from a text and turns "$IFS" into a space, in one pass. The scan
 * jumps to the next special byte; the loop handles it, then copies the plain run that follows. An
 * absent result means the reading equals the text, so the caller can keep its own view.
 */
#include "core/text/detail/ShellUnquoting.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/support/Utf8.h"

namespace glimmet::TextContextDetector {

namespace {

using utf8::isAsciiAlphanumeric;

// The vector compare below tests the same four bytes; the two sets must stay equal, or a byte's
// treatment would depend on its place in the text.
bool isShellSpecial(char c) {
    return c == '\\' || c == '\'' || c == '"' || c == '$';
}

// The first quote, backslash or "$" at or after `from`, or the text's size: sixteen bytes a step.
std::size_t nextShellSpecial(std::string_view text, std::size_t from) {
#if defined(__SSE2__)
    // Loads only while sixteen bytes remain, so it never reads past the end; the bytewise loop
    // takes the tail.
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const auto is = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        const __m128i special =
            _mm_or_si128(_mm_or_si128(is('\\'), is('\'')), _mm_or_si128(is('"'), is('$')));
        if (const int bits = _mm_movemask_epi8(special); bits != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
        }
    }
#endif
    while (from < text.size() && !isShellSpecial(text[from])) {
        ++from;
    }
    return from;
}

}  // namespace

std::optional<std::string> shellUnquoted(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = nextShellSpecial(text, 0);
    if (i == n) {
        return std::nullopt;
    }
    // Never longer than the text: written in place, then cut to its length. The bytes between
    // two special ones are copied as a run.
    std::string out(n, '\0');
    std::memcpy(out.data(), text.data(), i);
    std::size_t length = i;
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            ++i;
        } else if (c == '\\') {
            // The escaped byte is copied and skipped, so "\'" keeps its quote; before a newline
            // both bytes go, as in a line continuation.
            if (i + 1 < n && text[i + 1] != '\n') {
                out[length++] = text[i + 1];
            }
            i = std::min(i + 2, n);
        } else {
            // Without braces the name must end after IFS: "rm$IFS-rf" gives "rm -rf", but "$IFS_x"
            // is another variable and stays.
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("${IFS}")) {
                out[length++] = ' ';
                i += 6;
            } else if (rest.starts_with("$IFS") &&
                       (rest.size() == 4 ||
                        !(isAsciiAlphanumeric(static_cast<unsigned char>(rest[4])) || rest[4] == '_'))) {
                out[length++] = ' ';
                i += 4;
            } else {
                out[length++] = c;
                ++i;
            }
        }
        const std::size_t next = nextShellSpecial(text, i);
        std::memcpy(out.data() + length, text.data() + i, next - i);
        length += next - i;
        i = next;
    }
    out.resize(length);
    // Other expansions keep their "$", so "echo $x" comes out unchanged and counts as absent.
    if (out == text) {
        return std::nullopt;
    }
    return out;
}

}  // namespace glimmet::TextContextDetector

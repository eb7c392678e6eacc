#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finds the file-system paths written in a selected text and keeps those that exist. Whether a
// path exists is never decided here: the caller passes the test (and the home directory).
namespace glimmet {
struct ShortAsciiBytes;
}

namespace glimmet::PathMatcher {

using FileExists = std::function<bool(const std::string&)>;

// The existing paths of the text, in order of discovery, without duplicates.
std::vector<std::string> extractPaths(std::string_view text, std::string_view homeDirectory,
                                      const FileExists& fileExists);
// The same, with the text's masks (ShortAsciiBytes::of) for its flags.
std::vector<std::string> extractPaths(std::string_view text, std::string_view homeDirectory,
                                      const FileExists& fileExists, const ShortAsciiBytes* shortBytes);

// "~" and "~/rest" expanded with the home directory; any other path unchanged.
std::string expandTilde(std::string_view path, std::string_view homeDirectory);

// The text with every backslash-escaped space ("\\ ") as a plain space.
std::string replacedEscapedSpaces(std::string_view text);

// A candidate trimmed, unwrapped, turned from a "file://" link into a path and stripped of a
// ":line:column" suffix; no tilde expansion and no existence test.
std::string normalizeCandidate(std::string_view candidate);

// The pieces of the algorithm, public for the analysis driver and for tests.

struct PathScanFlags {
    bool containsSlash = false;
    bool containsTilde = false;
    bool containsFileScheme = false;
    bool containsPathStart = false;
    bool containsQuote = false;
    bool containsLineBreak = false;
    bool operator==(const PathScanFlags&) const = default;
};

PathScanFlags scanPathFlags(std::string_view text);
// From the text's masks when given, else byte by byte.
PathScanFlags scanPathFlags(std::string_view text, const ShortAsciiBytes* shortBytes);

// Where bare paths ("/x…" or "~/…", not glued to a word, a link or another path) stand in one
// line, in UTF-16 code units, as the bare path pattern finds them.
struct LineSpan {
    std::int32_t location = 0;
    std::int32_t length = 0;
    bool operator==(const LineSpan&) const = default;
};
std::vector<LineSpan> barePathSpans(std::u16string_view line);
// The same over an ASCII line's bytes.
std::vector<LineSpan> barePathSpansOfAscii(std::string_view line);

// The path of a "file://" link: what a URL parser reads, else the text after the scheme (and a
// "localhost" host) with percent-escapes decoded where that is possible.
std::string fileURLToPath(std::string_view text);

// "a/b.txt:12", "a/b.txt:12:5" and "a/b.txt:12:" become "a/b.txt" (a view of the text's start).
std::string_view stripLineSuffix(std::string_view text);

// "/x" (not "/" nor "//..."), "~" or "~/...".
bool looksLikePathStart(std::string_view text);

// Sentence punctuation and unbalanced closing brackets removed from the end (a view of the text's
// start).
std::string_view trimTrailingPathPunctuation(std::string_view text);

}  // namespace glimmet::PathMatcher

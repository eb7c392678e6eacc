#include "core/text/PathMatcher.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <type_traits>
#include <unordered_set>

#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"
#include "core/text/detail/BoundedRegex.h"
#include "core/text/detail/CommandDetection.h"
#include "core/text/detail/EnclosingPair.h"
#include "core/text/detail/ShortAsciiBytes.h"

namespace glimmet::PathMatcher {
namespace {

const std::optional<BoundedRegex>& quotedPathRegex() {
    static const std::optional<BoundedRegex> regex = BoundedRegex::compile(
        R"re((?:"((?:file://|~/|/(?!/))[^"\r\n]+)"|'((?:file://|~/|/(?!/))[^'\r\n]+)'|`((?:file://|~/|/(?!/))[^`\r\n]+)`))re",
        TextContextDetector::finderWorkLimit);
    return regex;
}

const std::optional<BoundedRegex>& fileURLRegex() {
    static const std::optional<BoundedRegex> regex =
        BoundedRegex::compile(R"re((?i)file://[^\s<>"'`。，；：！？（）【】《》「」『』、“”‘’]+)re",
                              TextContextDetector::finderWorkLimit);
    return regex;
}

const std::optional<BoundedRegex>& barePathRegex() {
    static const std::optional<BoundedRegex> regex = BoundedRegex::compile(
        R"re((?<![a-zA-Z0-9._:/~-])((?:~/|/(?!/))(?:\\ |[^\s<>"'`。，；：！？（）【】《》「」『』、“”‘’])+))re",
        TextContextDetector::finderWorkLimit);
    return regex;
}

// Lines no longer than this are searched for bare paths by hand: the pattern cannot run out of
// work on them, so both find the same. Longer ones keep the pattern and its work limit.
constexpr std::size_t kHandScannedLineUnits = 512;

// A code unit that ends a bare path: white space, angle brackets, quotes and CJK punctuation.
// A surrogate is none of them, so a pair is taken whole.
constexpr bool endsBarePath(char16_t u) {
    switch (u) {
        case u'<':
        case u'>':
        case u'"':
        case u'\'':
        case u'`':
        case u'\u3002':
        case u'\uFF0C':
        case u'\uFF1B':
        case u'\uFF1A':
        case u'\uFF01':
        case u'\uFF1F':
        case u'\uFF08':
        case u'\uFF09':
        case u'\u3010':
        case u'\u3011':
        case u'\u300A':
        case u'\u300B':
        case u'\u300C':
        case u'\u300D':
        case u'\u300E':
        case u'\u300F':
        case u'\u3001':
        case u'\u201C':
        case u'\u201D':
        case u'\u2018':
        case u'\u2019':
            return true;
        default:
            if (u < 0x80) {
                return (u >= u'\t' && u <= u'\r') || u == u' ';
            }
            return u_isUWhiteSpace(u) != 0;
    }
}

// A byte that glues a "/" or "~" to what comes before it, so no bare path starts there.
constexpr bool gluesBarePath(char16_t u) {
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
           u == u'_' || u == u':' || u == u'/' || u == u'~' || u == u'-';
}

bool isTrailingPathPunctuation(char32_t c) {
    switch (c) {
        case U'.':
        case U',':
        case U';':
        case U':':
        case U'!':
        case U'?':
        case U'\'':
        case U'"':
        case U'>':
        case U'`':
        case U'\u3002':
        case U'\uFF0C':
        case U'\uFF1B':
        case U'\uFF1A':
        case U'\uFF01':
        case U'\uFF1F':
        case U'\uFF09':
        case U'\u3011':
        case U'\u300B':
        case U'\u3001':
        case U'\u300D':
        case U'\u300F':
        case U'\u201D':
        case U'\u2019':
            return true;
        default:
            return false;
    }
}

bool isAsciiSpace(unsigned char b) {
    return (b >= 0x09 && b <= 0x0D) || b == ' ';
}

// A "/" or "~" here may start a path: nothing that glues it to a word, a URL or another path.
bool mayPrecedePathStart(unsigned char b) {
    return !utf8::isAsciiAlphanumeric(b) && b != '-' && b != '.' && b != '/' && b != ':' && b != '_' &&
           b != '~';
}

bool startsWithFileScheme(std::string_view text) {
    static constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (utf8::asciiLower(b) != static_cast<unsigned char>(kScheme[i])) {
            return false;
        }
    }
    return true;
}

// Absent when an escape is malformed or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = number::hexDigitValue(text[i + 1]);
        const int low = number::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!utf8::isValid(out)) {
        return std::nullopt;
    }
    return out;
}

// What a strict URL parser makes of a "file://" link: only URL characters and well-formed
// escapes; the path runs from the first "/" after the host to a query or fragment.
std::optional<std::string> parsedFileURLPath(std::string_view text) {
    const std::string_view rest = text.substr(7);
    for (const char ch : rest) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::size_t pathStart = rest.find_first_of("/?#");
    if (pathStart == std::string_view::npos || rest[pathStart] != '/') {
        return std::nullopt;
    }
    const std::size_t pathEnd = rest.find_first_of("?#", pathStart);
    const std::string_view path =
        rest.substr(pathStart, pathEnd == std::string_view::npos ? pathEnd : pathEnd - pathStart);
    auto decoded = percentDecoded(path);
    if (!decoded || decoded->empty()) {
        return std::nullopt;
    }
    return decoded;
}

struct Context {
    std::string_view homeDirectory;
    const FileExists& fileExists;
    std::unordered_set<std::string> reported;
    std::vector<std::string> result;

    void report(std::string path) {
        if (reported.insert(path).second) {
            result.push_back(std::move(path));
        }
    }
};

// `untrimmedTried`: the text as it stands (its own forms, without the suffix, with escaped spaces)
// was looked up already and named no file, so only the forms without trailing punctuation are.
std::optional<std::string> resolveCandidate(std::string_view raw, bool allowInlinePunctuationTrim,
                                            const Context& context, bool untrimmedTried = false) {
    std::string_view e = unwrapEnclosingPair(unicode::trimWhitespaceAndNewlines(raw));
    std::string fromFileURL;
    if (startsWithFileScheme(e)) {
        fromFileURL = fileURLToPath(e);
        e = fromFileURL;
    }
    if (!looksLikePathStart(e)) {
        return std::nullopt;
    }
    // At most two forms each of the text, its escaped spaces replaced, and the text trimmed.
    std::array<std::string, 6> variantStorage;
    std::size_t variantCount = 0;
    const auto add = [&](std::string v) {
        const auto end = variantStorage.begin() + static_cast<std::ptrdiff_t>(variantCount);
        if (std::find(variantStorage.begin(), end, v) == end) {
            variantStorage[variantCount++] = std::move(v);
        }
    };
    // The text itself, then the text without its ":line:column" suffix.
    const auto addWithStripped = [&](std::string_view m) {
        if (looksLikePathStart(m)) {
            add(expandTilde(m, context.homeDirectory));
        }
        const std::string_view stripped = stripLineSuffix(m);
        if (stripped != m && looksLikePathStart(stripped)) {
            add(expandTilde(stripped, context.homeDirectory));
        }
    };
    if (!untrimmedTried) {
        addWithStripped(e);
        if (e.find("\\ ") != std::string_view::npos) {
            addWithStripped(replacedEscapedSpaces(e));
        }
    }
    if (allowInlinePunctuationTrim) {
        const std::string_view trimmed = trimTrailingPathPunctuation(e);
        if (trimmed != e) {
            addWithStripped(trimmed);
        }
    }
    for (const std::string& v : std::span(variantStorage).first(variantCount)) {
        // An escaped NUL names no file, and a system call would read only the part before it.
        if (v.find('\0') != std::string::npos) {
            continue;
        }
        if (context.fileExists(v)) {
            return v;
        }
        if (v.size() > 1 && v.back() == '/') {
            std::string shorter = v.substr(0, v.size() - 1);
            if (context.fileExists(shorter)) {
                return shorter;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

namespace {

// What ends a bare path and what glues one to the text before it, for each ASCII code unit.
constexpr std::array<std::uint8_t, 128> kAsciiBarePathUnits = [] {
    std::array<std::uint8_t, 128> units{};
    for (char16_t u = 0; u < 128; ++u) {
        units[u] = static_cast<std::uint8_t>((endsBarePath(u) ? 1 : 0) | (gluesBarePath(u) ? 2 : 0));
    }
    return units;
}();

bool endsBarePathUnit(char16_t u) {
    return u < 0x80 ? (kAsciiBarePathUnits[u] & 1) != 0 : endsBarePath(u);
}

bool gluesBarePathUnit(char16_t u) {
    return u < 0x80 && (kAsciiBarePathUnits[u] & 2) != 0;
}

// The bare-path scan over UTF-16 code units, or over the bytes of an ASCII line (which are its code
// units): `onSpan` gets each span in order.
template <typename Unit, typename OnSpan>
void forEachBarePathSpan(std::basic_string_view<Unit> text, OnSpan&& onSpan) {
    const auto line = [&text](std::size_t i) {
        return static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
    };
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n) {
        const char16_t u = line(p);
        std::size_t body = 0;
        if (u == u'/' && p + 1 < n && line(p + 1) != u'/') {
            body = p + 1;
        } else if (u == u'~' && p + 1 < n && line(p + 1) == u'/') {
            body = p + 2;
        }
        if (body == 0 || (p > 0 && gluesBarePathUnit(line(p - 1)))) {
            ++p;
            continue;
        }
        std::size_t q = body;
        while (q < n) {
            if (line(q) == u'\\' && q + 1 < n && line(q + 1) == u' ') {
                q += 2;
            } else if (!endsBarePathUnit(line(q))) {
                ++q;
            } else {
                break;
            }
        }
        if (q == body) {
            ++p;
            continue;
        }
        onSpan(LineSpan{static_cast<std::int32_t>(p), static_cast<std::int32_t>(q - p)});
        p = q;
    }
}

template <typename Unit>
std::vector<LineSpan> barePathSpansOf(std::basic_string_view<Unit> text) {
    std::vector<LineSpan> spans;
    forEachBarePathSpan(text, [&spans](LineSpan span) { spans.push_back(span); });
    return spans;
}

}  // namespace

std::vector<LineSpan> barePathSpans(std::u16string_view line) {
    return barePathSpansOf(line);
}

std::vector<LineSpan> barePathSpansOfAscii(std::string_view line) {
    return barePathSpansOf(line);
}

namespace {

struct LineCandidate {
    BoundedRegex::Scanner::Span range;  // UTF-16 code units of the line
    std::string raw;
    bool allowInlinePunctuationTrim = false;
    int priority = 0;
};

// One scanner per pattern for the whole call, reset for every line.
class LineScanners {
  public:
    void collect(std::u16string_view line, const PathScanFlags& flags, std::vector<LineCandidate>& out) {
        if (flags.containsQuote) {
            scan(quoted_, quotedPathRegex(), line, [&](const BoundedRegex::Scanner& s) {
                for (std::int32_t g = 1; g <= 3; ++g) {
                    if (const auto span = s.group(g)) {
                        out.push_back({*s.group(0), slice(line, *span), false, 0});
                        return;
                    }
                }
            });
        }
        if (flags.containsFileScheme) {
            scan(fileURL_, fileURLRegex(), line, [&](const BoundedRegex::Scanner& s) {
                const auto span = *s.group(0);
                out.push_back({span, slice(line, span), true, 1});
            });
        }
        if (flags.containsPathStart && line.size() <= kHandScannedLineUnits) {
            for (const LineSpan span : barePathSpans(line)) {
                const BoundedRegex::Scanner::Span range{span.location, span.length};
                out.push_back({range, slice(line, range), true, 2});
            }
        } else if (flags.containsPathStart) {
            scan(bare_, barePathRegex(), line, [&](const BoundedRegex::Scanner& s) {
                if (const auto span = s.group(1)) {
                    out.push_back({*span, slice(line, *span), true, 2});
                }
            });
        }
    }

  private:
    static std::string slice(std::u16string_view line, BoundedRegex::Scanner::Span span) {
        return toUtf8(
            line.substr(static_cast<std::size_t>(span.location), static_cast<std::size_t>(span.length)));
    }

    // Every match of the pattern over the line; running out of time ends the walk (no further match).
    template <typename OnMatch>
    static void scan(std::optional<BoundedRegex::Scanner>& scanner, const std::optional<BoundedRegex>& regex,
                     std::u16string_view line, OnMatch onMatch) {
        if (!regex) {
            return;
        }
        if (!scanner) {
            scanner.emplace(*regex);
        }
        scanner->reset(line);
        while (scanner->next()) {
            onMatch(*scanner);
        }
    }

    std::optional<BoundedRegex::Scanner> quoted_;
    std::optional<BoundedRegex::Scanner> fileURL_;
    std::optional<BoundedRegex::Scanner> bare_;
};

void collectPaths(std::string_view line, const PathScanFlags& flags, Context& context,
                  LineScanners& scanners) {
    if (line.empty() || !(flags.containsSlash || flags.containsTilde)) {
        return;
    }
    // A selection that is exactly one path costs no pattern search.
    if (auto whole = resolveCandidate(line, false, context)) {
        context.report(std::move(*whole));
        return;
    }
    if (!flags.containsSlash ||
        !(flags.containsFileScheme || flags.containsQuote || flags.containsPathStart)) {
        return;
    }
    if (!flags.containsFileScheme && !flags.containsQuote && line.size() <= kHandScannedLineUnits &&
        utf8::isAscii(line)) {
        // Bare paths alone in an ASCII line (the usual one): its bytes are its code units, so the
        // spans are cut from the bytes. They come in order without overlapping, as sorted below.
        std::int64_t acceptedEnd = 0;
        forEachBarePathSpan(line, [&](LineSpan span) {
            if (span.location < acceptedEnd) {
                return;
            }
            const std::string_view raw =
                line.substr(static_cast<std::size_t>(span.location), static_cast<std::size_t>(span.length));
            // A span that is the whole line was looked up as it stands above: only its forms without
            // trailing punctuation are left, and a line that ends in none has none.
            const bool wholeLine = raw.size() == line.size();
            if (wholeLine && trimTrailingPathPunctuation(raw).size() == raw.size()) {
                return;
            }
            if (auto path = resolveCandidate(raw, true, context, wholeLine)) {
                acceptedEnd = std::int64_t{span.location} + span.length;
                context.report(std::move(*path));
            }
        });
        return;
    }
    const std::u16string utf16 = toUtf16(line);
    std::vector<LineCandidate> candidates;
    scanners.collect(utf16, flags, candidates);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LineCandidate& a, const LineCandidate& b) {
                         if (a.range.location != b.range.location) {
                             return a.range.location < b.range.location;
                         }
                         if (a.priority != b.priority) {
                             return a.priority < b.priority;
                         }
                         return a.range.length > b.range.length;
                     });
    // Candidates come in order of location, so one overlaps an accepted range exactly when it
    // starts before the furthest accepted end.
    std::int32_t acceptedEnd = 0;
    for (const auto& candidate : candidates) {
        if (candidate.range.location < acceptedEnd) {
            continue;
        }
        if (auto path = resolveCandidate(candidate.raw, candidate.allowInlinePunctuationTrim, context)) {
            acceptedEnd = std::max(acceptedEnd, candidate.range.location + candidate.range.length);
            context.report(std::move(*path));
        }
    }
}

bool isLineBreakScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string expandTilde(std::string_view path, std::string_view homeDirectory) {
    if (path != "~" && !path.starts_with("~/")) {
        return std::string(path);
    }
    std::string_view home = homeDirectory;
    if (home.size() > 1 && home.ends_with('/')) {
        home.remove_suffix(1);
    }
    if (path == "~") {
        return std::string(home);
    }
    const std::string_view rest = path.substr(1);
    if (home == "/") {
        return std::string(rest);
    }
    return std::string(home) + std::string(rest);
}

std::string fileURLToPath(std::string_view text) {
    if (!startsWithFileScheme(text)) {
        return std::string(text);
    }
    if (auto parsed = parsedFileURLPath(text)) {
        return *parsed;
    }
    std::string_view rest = text.substr(7);
    static constexpr std::string_view kLocalhost = "localhost/";
    if (rest.size() >= kLocalhost.size()) {
        bool isLocalhost = true;
        for (std::size_t i = 0; i < kLocalhost.size(); ++i) {
            auto b = static_cast<unsigned char>(rest[i]);
            if (b >= 'A' && b <= 'Z') {
                b = static_cast<unsigned char>(b + 32);
            }
            if (b != static_cast<unsigned char>(kLocalhost[i])) {
                isLocalhost = false;
                break;
            }
        }
        if (isLocalhost) {
            rest.remove_prefix(9);
        }
    }
    if (auto decoded = percentDecoded(rest)) {
        return *decoded;
    }
    return std::string(rest);
}

std::string_view stripLineSuffix(std::string_view text) {
    if (text.find(':') == std::string_view::npos || text.size() <= 2) {
        return text;
    }
    const auto isDigit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    std::size_t end = text.size();
    if (text[end - 1] == ':') {
        --end;
    }
    std::size_t start = end;
    while (start > 0 && isDigit(start - 1)) {
        --start;
    }
    std::optional<std::size_t> cut;
    if (start < end && start > 0 && text[start - 1] == ':') {
        cut = start - 1;
        std::size_t earlier = *cut;
        while (earlier > 0 && isDigit(earlier - 1)) {
            --earlier;
        }
        if (earlier < *cut && earlier > 0 && text[earlier - 1] == ':') {
            cut = earlier - 1;
        }
    }
    if (cut && *cut >= 1) {
        return text.substr(0, *cut);
    }
    return text;
}

bool looksLikePathStart(std::string_view text) {
    if (text.starts_with('/')) {
        return text.size() >= 2 && text[1] != '/';
    }
    return text == "~" || text.starts_with("~/");
}

std::string_view trimTrailingPathPunctuation(std::string_view text) {
    // Bracket balance of the whole text, counted when a closer is first met at the end (most paths
    // end in none) and kept up to date as the end is cut.
    std::array<std::ptrdiff_t, 3> opens{};
    std::array<std::ptrdiff_t, 3> closes{};
    bool counted = false;
    static constexpr std::string_view kClosers = ")]}";
    // Most paths end in a letter or a digit: nothing to cut.
    if (!text.empty() && utf8::isAsciiAlphanumeric(static_cast<unsigned char>(text.back()))) {
        return text;
    }
    while (!text.empty()) {
        std::size_t start = text.size();
        const char32_t last = utf8::decodePrevious(text, start);
        // The last character must be this scalar alone: a prepended mark joins it to the one before.
        std::size_t before = start;
        // No ASCII character is a prepended mark.
        const bool joined = start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0x80 &&
                            u_getIntPropertyValue(static_cast<UChar32>(utf8::decodePrevious(text, before)),
                                                  UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
        if (joined) {
            break;
        }
        if (isTrailingPathPunctuation(last)) {
            text = text.substr(0, start);
            continue;
        }
        const std::size_t kind =
            last < 0x80 ? kClosers.find(static_cast<char>(last)) : std::string_view::npos;
        if (kind != std::string_view::npos && !counted) {
            counted = true;
            for (const char c : text) {
                switch (c) {
                    case '(':
                        ++opens[0];
                        break;
                    case '[':
                        ++opens[1];
                        break;
                    case '{':
                        ++opens[2];
                        break;
                    case ')':
                        ++closes[0];
                        break;
                    case ']':
                        ++closes[1];
                        break;
                    case '}':
                        ++closes[2];
                        break;
                    default:
                        break;
                }
            }
        }
        if (kind != std::string_view::npos && closes[kind] > opens[kind]) {
            --closes[kind];
            text = text.substr(0, start);
            continue;
        }
        break;
    }
    return text;
}

namespace {

// A "/" at i: a file link's, or the start of a path after a boundary.
void addSlashFlags(std::string_view text, std::size_t i, PathScanFlags& flags) {
    const std::size_t n = text.size();
    flags.containsSlash = true;
    // Only the second slash of "file://" can end one.
    if (i >= 6 && text[i - 1] == '/' && startsWithFileScheme(text.substr(i - 6))) {
        flags.containsFileScheme = true;
    }
    if ((i == 0 || mayPrecedePathStart(static_cast<unsigned char>(text[i - 1]))) && i + 1 < n &&
        !isAsciiSpace(static_cast<unsigned char>(text[i + 1])) && text[i + 1] != '/') {
        flags.containsPathStart = true;
    }
}

// A "~" at i: "~/" starting a path after a boundary.
void addTildeFlags(std::string_view text, std::size_t i, PathScanFlags& flags) {
    flags.containsTilde = true;
    if ((i == 0 || mayPrecedePathStart(static_cast<unsigned char>(text[i - 1]))) && i + 2 < text.size() &&
        text[i + 1] == '/' && !isAsciiSpace(static_cast<unsigned char>(text[i + 2]))) {
        flags.containsPathStart = true;
    }
}

PathScanFlags scanPathFlagsByteByByte(std::string_view text) {
    // The bytes that set or may set a flag; a run of any other byte is passed over.
    static constexpr std::array<bool, 256> kFlagByte = [] {
        std::array<bool, 256> table{};
        for (const unsigned char b : std::string_view("/~\"'`\x0A\x0B\x0C\x0D\xC2\xE2")) {
            table[b] = true;
        }
        return table;
    }();
    PathScanFlags flags;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!kFlagByte[b]) {
            continue;
        }
        switch (b) {
            case '/':
                addSlashFlags(text, i, flags);
                break;
            case '~':
                addTildeFlags(text, i, flags);
                break;
            case '"':
            case '\'':
            case '`':
                flags.containsQuote = true;
                break;
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
                flags.containsLineBreak = true;
                break;
            case 0xC2:  // U+0085
                flags.containsLineBreak = flags.containsLineBreak || (i + 1 < n && text[i + 1] == '\x85');
                break;
            case 0xE2:  // U+2028, U+2029
                flags.containsLineBreak =
                    flags.containsLineBreak ||
                    (i + 2 < n && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'));
                break;
            default:
                break;
        }
    }
    return flags;
}

PathScanFlags shortAsciiPathFlags(std::string_view text, const ShortAsciiBytes& b) {
    PathScanFlags flags;
    for (std::uint64_t slashes = b.slashes; slashes != 0; slashes &= slashes - 1) {
        addSlashFlags(text, static_cast<std::size_t>(std::countr_zero(slashes)), flags);
    }
    for (std::uint64_t tildes = b.tildes; tildes != 0; tildes &= tildes - 1) {
        addTildeFlags(text, static_cast<std::size_t>(std::countr_zero(tildes)), flags);
    }
    flags.containsQuote = b.has(ShortAsciiBytes::bitsOf("\"'`"));
    flags.containsLineBreak = b.has(ShortAsciiBytes::bitsOf("\n\v\f\r"));
    return flags;
}

}  // namespace

PathScanFlags scanPathFlags(std::string_view text) {
    return withShortAsciiBytes(text,
                               [text](const ShortAsciiBytes* bytes) { return scanPathFlags(text, bytes); });
}

PathScanFlags scanPathFlags(std::string_view text, const ShortAsciiBytes* shortBytes) {
    return shortBytes != nullptr ? shortAsciiPathFlags(text, *shortBytes) : scanPathFlagsByteByByte(text);
}

std::string normalizeCandidate(std::string_view candidate) {
    std::string e(unwrapEnclosingPair(unicode::trimWhitespaceAndNewlines(candidate)));
    if (startsWithFileScheme(e)) {
        e = fileURLToPath(e);
    }
    e.resize(stripLineSuffix(e).size());
    return e;
}

std::vector<std::string> extractPaths(std::string_view text, std::string_view homeDirectory,
                                      const FileExists& fileExists) {
    return withShortAsciiBytes(text, [&](const ShortAsciiBytes* bytes) {
        return extractPaths(text, homeDirectory, fileExists, bytes);
    });
}

std::vector<std::string> extractPaths(std::string_view text, std::string_view homeDirectory,
                                      const FileExists& fileExists, const ShortAsciiBytes* shortBytes) {
    if (text.empty() || !fileExists) {
        return {};
    }
    const PathScanFlags flags = scanPathFlags(text, shortBytes);
    if (!((flags.containsSlash || flags.containsTilde) && (flags.containsTilde || flags.containsFileScheme ||
                                                           flags.containsPathStart || flags.containsQuote))) {
        return {};
    }
    Context context{homeDirectory, fileExists, {}, {}};
    LineScanners scanners;
    if (!flags.containsLineBreak) {
        collectPaths(unicode::trimWhitespaceAndNewlines(text), flags, context, scanners);
        return std::move(context.result);
    }
    std::size_t lineStart = 0;
    std::size_t offset = 0;
    const auto finishLine = [&](std::size_t lineEnd) {
        const std::string_view line =
            unicode::trimWhitespaceAndNewlines(text.substr(lineStart, lineEnd - lineStart));
        if (!line.empty()) {
            collectPaths(line, scanPathFlags(line), context, scanners);
        }
    };
    while (offset < text.size()) {
        const std::size_t scalarStart = offset;
        // Plain ASCII, the bulk of most texts, needs no decoding.
        const auto b = static_cast<unsigned char>(text[offset]);
        if (b < 0x80 && (b < 0x0A || b > 0x0D)) {
            ++offset;
            continue;
        }
        const char32_t c = utf8::decodeNext(text, offset);
        if (!isLineBreakScalar(c)) {
            continue;
        }
        if (c == U'\r' && offset < text.size() && text[offset] == '\n') {
            ++offset;  // CR LF is one break
        }
        finishLine(scalarStart);
        lineStart = offset;
    }
    finishLine(text.size());
    return std::move(context.result);
}

std::string replacedEscapedSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace glimmet::PathMatcher

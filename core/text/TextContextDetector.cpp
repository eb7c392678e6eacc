/*
 * Turns one selected text into a TextAnalysis: it mends the UTF-8, trims the ends, counts
 * characters and lines, then runs the detectors. One scan of the trimmed text gathers ScanHints,
 * cheap signs such as "a digit and an operator occur", and these decide which costlier detectors
 * run. A hint may be too generous, because the detector behind it still decides, but a hint that
 * misses silences its detector. Order matters in analyze: links and paths are found first, since
 * the word, arithmetic and command steps read those results. Short ASCII texts get their hints
 * from byte masks and other texts from the byte loop, so a change to one route needs the same
 * change in the other.
 */
#include "core/text/TextContextDetector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/support/FindBytes.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/MathEvaluator.h"
#include "core/text/detail/AnalysisSteps.h"
#include "core/text/detail/ColorDetection.h"
#include "core/text/detail/CommandDetection.h"
#include "core/text/detail/DangerousCommand.h"
#include "core/text/detail/EnclosingPair.h"
#include "core/text/links/LinkExtraction.h"
#include "core/text/links/OpenableURL.h"
#include "core/text/links/detail/URLMatcherPrimitives.h"

namespace glimmet::TextContextDetector {
namespace {

constexpr std::int64_t kMaxURLCount = 25;
constexpr std::int64_t kMaxDomainCount = 10;
// Counted in scalars from the start of the trimmed text; later scalars have no say in the language
// hint.
constexpr std::size_t kLanguageSampleScalars = 1000;
// A longer text is not searched for a colour function at all, which also bounds the repeated
// look-back from each "(".
constexpr std::size_t kColorFunctionMaxBytes = 56;
// Measured in grapheme clusters; singleWord uses the byte size only as a cheap first test.
constexpr std::size_t kSingleWordMaxCharacters = 80;

using utf8::isAsciiAlphanumeric;

// What an ASCII byte tells the scan, gathered over the text in one word; the rarer questions
// (a line break's count, "--", a colour function, "localhost") are answered after the pass, only
// where a byte of theirs was seen.
enum AsciiFlag : std::uint16_t {
    kDigitFlag = 1 << 0,
    kOperatorFlag = 1 << 1,  // % * + ^ ( - /
    kHashFlag = 1 << 2,
    kShellFlag = 1 << 3,  // & > |
    kPathFlag = 1 << 4,   // / ~
    kEqualsFlag = 1 << 5,
    kLinkFlag = 1 << 6,  // . : @
    kLineBreakFlag = 1 << 7,
    kCarriageReturnFlag = 1 << 8,
    kDashFlag = 1 << 9,
    kParenthesisFlag = 1 << 10,
    kLetterLFlag = 1 << 11,  // "localhost" begins with it
    // Must stay the highest bit in use: asciiRun adds f >> 12 to its count, which is 0 or 1 only
    // while no flag sits above bit 12.
    kAlphanumericFlag = 1 << 12,
};

constexpr std::array<std::uint16_t, 128> kAsciiFlags = [] {
    std::array<std::uint16_t, 128> flags{};
    const auto add = [&flags](std::string_view bytes, std::uint16_t flag) {
        for (const char c : bytes) {
            // Flags are joined with OR because a byte may be listed several times: "/" is an
            // operator and a path sign, "-" an operator and a dash.
            flags[static_cast<unsigned char>(c)] |= flag;
        }
    };
    add("0123456789", kDigitFlag | kAlphanumericFlag);
    add("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", kAlphanumericFlag);
    add("%*+^(-/", kOperatorFlag);
    add("#", kHashFlag);
    add("&>|", kShellFlag);
    add("/~", kPathFlag);
    add("=", kEqualsFlag);
    add(".:@", kLinkFlag);
    add("\n\r", kLineBreakFlag);
    add("\r", kCarriageReturnFlag);
    add("-", kDashFlag);
    add("(", kParenthesisFlag);
    add("lL", kLetterLFlag);
    return flags;
}();

// Two ranges with a gap at 0x4DC0 to 0x4DFF, which scanHints handles in a branch of its own.
// Ideographs encoded in four bytes are not covered, so they never count as Chinese in the sample.
bool isCJKIdeograph(char32_t s) {
    return (s >= 0x3400 && s <= 0x4DBF) || (s >= 0x4E00 && s <= 0x9FFF);
}

bool isLetterOrNumber(char32_t s) {
    return unicode::isAlphabetic(s) || unicode::isNumeric(s);
}

// The bytes just before `end` spell `word`, ASCII letters compared without case.
bool precededBy(std::string_view text, std::size_t end, std::string_view word) {
    // Without this test the unsigned end - word.size() would wrap round, for example for a "(" at
    // offset 0.
    if (end < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        auto b = static_cast<unsigned char>(text[end - word.size() + i]);
        // Only the text is folded, so callers must pass `word` in lower case.
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<unsigned char>(b + 32);
        }
        if (b != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    return true;
}

// "localhost" in any letter case anywhere in the text.
bool containsLocalhost(std::string_view text) {
    static constexpr std::string_view kWord = "localhost";
    // Adding on the left keeps a text shorter than nine bytes from wrapping an unsigned
    // subtraction.
    for (std::size_t i = 0; i + kWord.size() <= text.size(); ++i) {
        // Setting bit 0x20 turns "L" into "l", and no other byte but "l" itself gives that value,
        // so the full comparison runs only at real candidates.
        if ((text[i] | 0x20) == 'l' && precededBy(text, i + kWord.size(), kWord)) {
            return true;
        }
    }
    return false;
}

// "localhost" in any letter case starting at one of the "l"s of the mask.
bool containsLocalhostAt(std::string_view text, std::uint64_t letterL) {
    static constexpr std::string_view kWord = "localhost";
    // Bit i stands for byte i. Each round takes the lowest set bit and then clears it, so
    // candidates come in text order. "local" has bits 0 and 4; 0 + 9 is already past its 5 bytes,
    // so the search ends at once.
    for (; letterL != 0; letterL &= letterL - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(letterL));
        if (i + kWord.size() > text.size()) {
            return false;  // the later ones end past the text too
        }
        if (precededBy(text, i + kWord.size(), kWord)) {
            return true;
        }
    }
    return false;
}

// A run of ASCII bytes from `i`: where it ends, the flags of its bytes, and how many of its first
// `sampled` bytes are letters or digits.
struct AsciiRun {
    std::size_t end = 0;
    std::uint32_t flags = 0;
    std::size_t alphanumerics = 0;
};

// Splits the run in two loops so that bytes beyond the language sample pay only for the flag
// lookup. With `sampled` at 0 the first loop is empty and the second does all the work.
AsciiRun asciiRun(const unsigned char* bytes, std::size_t i, std::size_t n, std::size_t sampled) {
    AsciiRun run;
    std::uint32_t flags = 0;
    std::size_t alphanumerics = 0;
    std::size_t j = i;
    const std::size_t stop = std::min(n, i + sampled);
    for (; j < stop; ++j) {
        const unsigned char b = bytes[j];
        if (b >= 0x80) {
            break;
        }
        const std::uint16_t f = kAsciiFlags[b];
        flags |= f;
        alphanumerics += f >> 12;
    }
    // Reaching `stop` means the sample or the text ran out; a break at a non-ASCII byte leaves j
    // below it, and the run is then already complete.
    if (j == stop) {
        for (; j < n; ++j) {
            const unsigned char b = bytes[j];
            if (b >= 0x80) {
                break;
            }
            flags |= kAsciiFlags[b];
        }
    }
    run.end = j;
    run.flags = flags;
    run.alphanumerics = alphanumerics;
    return run;
}

std::int64_t exactCharacterCount(std::string_view text) {
    return static_cast<std::int64_t>(unicode::graphemeCount(text));
}

std::string lowered(std::string_view text) {
    return unicode::toLower(text);
}

bool isPureURL(std::string_view trimmed, const std::string& link) {
    const std::string_view u = unwrapEnclosingPair(trimmed);
    if (u == link) {
        return true;
    }
    const std::string lu = lowered(u);
    const std::string ll = lowered(link);
    if (ll == "https://" + lu || ll == "http://" + lu || ll == "mailto:" + lu ||
        ll == "http://[" + lu + "]" || ll == "https://[" + lu + "]") {
        return true;
    }
    // A text that begins with "//" lacks only the scheme and its colon, so the prefixes above
    // would double the slashes.
    if (lu.starts_with("//") && (ll == "https:" + lu || ll == "http:" + lu)) {
        return true;
    }
    // Last resort for spellings that differ but share a deduplication key. A text that cannot be
    // normalized yields no value, and the && stops before it is read.
    const auto normalized = URLMatcher::normalizeOpenableURLString(trimmed);
    return normalized &&
           URLMatcher::canonicalDeduplicationKey(*normalized) == URLMatcher::canonicalDeduplicationKey(link);
}

// Rebuilds the forms in which the selection could have led to `path`: home expanded (a), line
// suffix dropped as well (b), escaped spaces replaced (e). Any one match is enough.
bool isPurePath(std::string_view trimmed, const std::string& path, std::string_view homeDirectory) {
    const std::string c =
        PathMatcher::fileURLToPath(unwrapEnclosingPair(unicode::trimWhitespaceAndNewlines(trimmed)));
    const std::string a = PathMatcher::expandTilde(c, homeDirectory);
    const std::string b = PathMatcher::expandTilde(PathMatcher::stripLineSuffix(c), homeDirectory);
    const std::string e = PathMatcher::replacedEscapedSpaces(a);
    if (path == a || path == b || path == e) {
        return true;
    }
    // A trailing slash is forgiven: when a is "/tmp/logs/", the path "/tmp/logs" still matches.
    return a.ends_with('/') && std::string_view(a).substr(0, a.size() - 1) == path;
}

}  // namespace

std::int64_t lineCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    std::int64_t lines = 1;
    if (text.find('\r') == std::string_view::npos) {
        // Without CR only LF counts, and memchr finds it fastest.
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
            ++lines;
        }
        // A final line break ends the last line and opens no new one: "a\nb\n" counts 3 in the
        // loop and returns 2.
        return text.back() == '\n' ? lines - 1 : lines;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
        } else if (text[i] == '\r') {
            ++lines;
            // Skips the LF of a CR LF pair so that it is not counted a second time. "a\r\nb\r"
            // goes from 1 to 2 at the pair and to 3 at the last CR, and the step after the loop
            // brings it back to 2.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        }
    }
    if (text.back() == '\r' || text.back() == '\n') {
        --lines;
    }
    return lines;
}

namespace {

// Some "(" of the short text ends "rgb", "hsl", "rgba" or "hsla".
bool hasColorFunctionIn(std::string_view text) {
    for (std::size_t at = text.find('('); at != std::string_view::npos; at = text.find('(', at + 1)) {
        // The four-letter names need their own tests, because the three bytes before the "(" of
        // "rgba(" are "gba". Nothing checks what stands before the name, so "xrgb(" passes too and
        // is left to the colour parser.
        if (precededBy(text, at, "rgb") || precededBy(text, at, "hsl") || precededBy(text, at, "rgba") ||
            precededBy(text, at, "hsla")) {
            return true;
        }
    }
    return false;
}

// A short ASCII text from its masks: every byte one scalar and one character but CR LF, no
// ideograph among the letters.
ScanHints shortAsciiHints(std::string_view text, const ShortAsciiBytes& b) {
    using Bytes = ShortAsciiBytes;
    // needsExactCount and isPredominantlyChinese keep their false defaults, which are right for
    // pure ASCII.
    ScanHints hints;
    hints.hasASCII = !text.empty();
    std::int64_t crlf = 0;
    if (b.has(Bytes::bitsOf("\r"))) {
        for (std::size_t at = findBytes(text, "\r\n"); at != std::string_view::npos;
             at = findBytes(text, "\r\n", at + 2)) {
            ++crlf;
        }
    }
    // Each CR LF pair is two bytes but one character: "a\r\nb" has 4 bytes and 1 pair, so 3
    // characters.
    hints.fastCharacterCount = static_cast<std::int64_t>(text.size()) - crlf;
    hints.lineCount = b.has(Bytes::bitsOf("\n\r")) ? lineCount(text) : 1;
    // With the slash mask this is the same set of seven signs that kOperatorFlag marks; if they
    // differed, the length of a text would change whether it is tried as arithmetic.
    hints.mayBeArithmetic = b.digits != 0 && (b.slashes != 0 || b.has(Bytes::bitsOf("%*+^(-")));
    hints.mayContainLink = (b.dots | b.colons | b.ats) != 0 || containsLocalhostAt(text, b.letterL);
    hints.mayContainPath = (b.slashes | b.tildes) != 0;
    hints.hasHash = b.has(Bytes::bitsOf("#"));
    hints.hasEquals = b.has(Bytes::bitsOf("="));
    hints.hasShellOperator = b.has(Bytes::bitsOf("&>|"));
    hints.hasDoubleDash = b.has(Bytes::bitsOf("-")) && findBytes(text, "--") != std::string_view::npos;
    hints.hasColorFunction =
        b.has(Bytes::bitsOf("(")) && text.size() <= kColorFunctionMaxBytes && hasColorFunctionIn(text);
    return hints;
}

}  // namespace

ScanHints scanHints(std::string_view text) {
    // The pointer may be null, and the overload below then takes the general route.
    return withShortAsciiBytes(text, [text](const ShortAsciiBytes* bytes) { return scanHints(text, bytes); });
}

// With masks the answer comes from them alone. Otherwise one loop walks the text, taking ASCII in
// whole runs and other scalars one by one, and the flags are turned into hints at the end. Scalars
// that could join a neighbour into one character set needsExactCount, which gives up the fast
// count for the whole text.
ScanHints scanHints(std::string_view text, const ShortAsciiBytes* shortBytes) {
    if (shortBytes != nullptr) {
        return shortAsciiHints(text, *shortBytes);
    }
    ScanHints hints;
    std::int64_t fast = 0;
    std::size_t examined = 0;
    std::int64_t letters = 0;
    std::int64_t chinese = 0;
    std::uint32_t ascii = 0;  // the AsciiFlag bits of every ASCII byte
    bool digit = false;
    bool op = false;
    const std::size_t n = text.size();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    // Enters one scalar into the language sample; once the sample is full it does nothing.
    const auto examine = [&](bool letter) {
        if (examined < kLanguageSampleScalars) {
            ++examined;
            if (letter) {
                ++letters;
            }
        }
    };
    while (i < n) {
        if (bytes[i] < 0x80) {
            // A run of ASCII: each byte one scalar, its flags gathered; the letters and digits of
            // the language sample counted while it lasts.
            const std::size_t sampled = kLanguageSampleScalars - std::min(examined, kLanguageSampleScalars);
            const AsciiRun run = asciiRun(bytes, i, n, sampled);
            ascii |= run.flags;
            letters += static_cast<std::int64_t>(run.alphanumerics);
            // Only the part of the run inside the sample counts here. With 990 scalars examined
            // and a run of 50, `sampled` is 10, `examined` becomes 1000 and `fast` still grows by
            // 50.
            examined += std::min(run.end - i, sampled);
            fast += static_cast<std::int64_t>(run.end - i);
            hints.hasASCII = true;
            i = run.end;
            continue;
        }
        const auto b = bytes[i];
        const std::size_t length = utf8::sequenceLength(b);
        // A byte that opens no multi-byte sequence, or whose sequence would pass the end, is
        // stepped over alone. analyze mends the text beforehand, but this function can also be
        // called directly.
        if (length < 2 || i + length > n) {
            hints.needsExactCount = true;
            ++i;
            continue;
        }
        std::size_t offset = i;
        const char32_t s = utf8::decodeNext(text, offset);
        if (length == 3) {
            if (isCJKIdeograph(s)) {
                // Ideographs are the only scalars that raise both `letters` and `chinese`, so they
                // pull the language ratio up.
                ++fast;
                if (examined < kLanguageSampleScalars) {
                    ++examined;
                    ++letters;
                    ++chinese;
                }
            } else if (s >= 0x4DC0 && s <= 0x4DFF) {
                // This block lies between the two ideograph ranges and holds symbols, so it counts
                // as examined but not as letters.
                hints.needsExactCount = true;
                examine(false);
            } else if ((s >= 0x3000 && s <= 0x3029) || s == 0x2013 || s == 0x2014 ||
                       (s >= 0x2018 && s <= 0x201F) || s == 0x2026) {
                // These signs stand alone as one character each. The first range stops at 0x3029
                // because the combining tone marks begin at 0x302A and would join the character
                // before them.
                ++fast;
                examine(false);
            } else if (s >= 0xFF01 && s <= 0xFF60) {
                ++fast;
                // Full-width forms of % ( * + - and /, which the ASCII flags cannot see.
                if (s == 0xFF05 || s == 0xFF08 || s == 0xFF0A || s == 0xFF0B || s == 0xFF0D || s == 0xFF0F) {
                    op = true;
                }
                // A full-width colon before "//" counts as a link sign, since such a text may hold
                // no ASCII ".", ":" or "@". The colon takes 3 bytes and the slashes 2, hence i +
                // 5.
                if (s == 0xFF1A && i + 5 <= n && text.substr(i + 3, 2) == "//") {
                    hints.mayContainLink = true;
                }
                examine((s >= 0xFF10 && s <= 0xFF19) || (s >= 0xFF21 && s <= 0xFF3A) ||
                        (s >= 0xFF41 && s <= 0xFF5A));
            } else {
                // The mathematical minus sign, an operator like the ASCII hyphen.
                if (s == 0x2212) {
                    op = true;
                }
                hints.needsExactCount = true;
                // The sample is tested here as well as in `examine`, so that the Unicode property
                // lookup is not paid for once the sample is full.
                if (examined < kLanguageSampleScalars) {
                    const bool inPunctuationBlocks =
                        (s >= 0x2000 && s <= 0x206F) || (s >= 0x3000 && s <= 0x303F);
                    examine(!inPunctuationBlocks && isLetterOrNumber(s));
                }
            }
        } else {
            hints.needsExactCount = true;
            if (length == 2) {
                // The Greek letter pi stands in for a digit, so a formula such as "π×π" without
                // any ASCII digit still reaches the evaluator.
                if (s == 0x03C0) {
                    digit = true;
                } else if (s == 0x00D7 || s == 0x00F7) {
                    // The multiplication and division signs.
                    op = true;
                }
            }
            if (examined < kLanguageSampleScalars) {
                examine(isLetterOrNumber(s));
            }
        }
        i += length;
    }
    // CR LF is one character and one line break.
    std::int64_t crlf = 0;
    if ((ascii & kCarriageReturnFlag) != 0) {
        // Searching on from at + 2 passes over the pair just counted.
        for (std::size_t at = findBytes(text, "\r\n"); at != std::string_view::npos;
             at = findBytes(text, "\r\n", at + 2)) {
            ++crlf;
        }
    }
    hints.lineCount = (ascii & kLineBreakFlag) != 0 ? lineCount(text) : 1;
    // The fast count is reported as 0 when it cannot be used, so equal texts always give equal
    // hints.
    hints.fastCharacterCount = hints.needsExactCount ? 0 : fast - crlf;
    hints.mayBeArithmetic = (digit || (ascii & kDigitFlag) != 0) && (op || (ascii & kOperatorFlag) != 0);
    // The search for "localhost" comes last and runs only if no other link sign was seen and the
    // text has an "l" or "L".
    hints.mayContainLink = hints.mayContainLink || (ascii & kLinkFlag) != 0 ||
                           ((ascii & kLetterLFlag) != 0 && containsLocalhost(text));
    hints.mayContainPath = (ascii & kPathFlag) != 0;
    hints.hasHash = (ascii & kHashFlag) != 0;
    hints.hasEquals = (ascii & kEqualsFlag) != 0;
    hints.hasShellOperator = (ascii & kShellFlag) != 0;
    hints.hasDoubleDash = (ascii & kDashFlag) != 0 && findBytes(text, "--") != std::string_view::npos;
    hints.hasColorFunction =
        (ascii & kParenthesisFlag) != 0 && n <= kColorFunctionMaxBytes && hasColorFunctionIn(text);
    // At least three letters in ten must be ideographs, written without division. With 3
    // ideographs among 10 letters, 30 >= 30 holds; among 11, 30 >= 33 fails. The test letters > 0
    // keeps a text without letters from passing as 0 >= 0.
    hints.isPredominantlyChinese = letters > 0 && 10 * chinese >= 3 * letters;
    return hints;
}

namespace {

constexpr bool isAsciiEdgePunctuation(char32_t s) {
    if (isAsciiAlphanumeric(static_cast<unsigned char>(s))) {
        return false;
    }
    // The ranges leave out $ + = ^ | and ~, so these stay attached to a word: "$HOME," loses only
    // its comma.
    return (s >= 0x21 && s <= 0x23) || (s >= 0x25 && s <= 0x2A) || (s >= 0x2C && s <= 0x2F) ||
           (s >= 0x3A && s <= 0x3C) || (s >= 0x3E && s <= 0x40) || (s >= 0x5B && s <= 0x5D) || s == 0x5F ||
           s == 0x60 || s == 0x7B || s == 0x7D;
}

constexpr std::array<bool, 128> kAsciiEdgePunctuation = [] {
    std::array<bool, 128> table{};
    for (char32_t s = 0; s < 128; ++s) {
        table[s] = isAsciiEdgePunctuation(s);
    }
    return table;
}();

// The text without edge punctuation at either end; an ASCII byte (one scalar alone) is told from
// the table without decoding.
std::string_view trimEdgePunctuation(std::string_view text) {
    std::size_t begin = 0;
    // Each end is peeled until the first scalar that is not edge punctuation: "(hello)," becomes
    // "hello", while the hyphen inside "re-use" is never reached.
    while (begin < text.size()) {
        const auto b = static_cast<unsigned char>(text[begin]);
        if (b < 0x80) {
            if (!kAsciiEdgePunctuation[b]) {
                break;
            }
            ++begin;
            continue;
        }
        std::size_t next = begin;
        if (!isEdgePunctuation(utf8::decodeNext(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    // Stops at `begin`, so a text made only of punctuation gives an empty view instead of crossing
    // over.
    while (end > begin) {
        const auto b = static_cast<unsigned char>(text[end - 1]);
        if (b < 0x80) {
            if (!kAsciiEdgePunctuation[b]) {
                break;
            }
            --end;
            continue;
        }
        std::size_t previous = end;
        // decodePrevious moves `previous` back to the start of the scalar, which becomes the new
        // end only if that scalar is dropped.
        if (!isEdgePunctuation(utf8::decodePrevious(text, previous))) {
            break;
        }
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

bool isEdgePunctuation(char32_t s) {
    if (s < 0x80) {
        return kAsciiEdgePunctuation[s];
    }
    // Answers for common ideographs before the costlier property lookup at the end.
    if (isCJKIdeograph(s)) {
        return false;
    }
    switch (s) {
        case 0x3001:
        case 0x3002:
        case 0xFF01:
        case 0xFF08:
        case 0xFF09:
        case 0xFF0C:
        case 0xFF1A:
        case 0xFF1B:
        case 0xFF1F:
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
            return true;
        default:
            break;
    }
    // CJK angle, corner and lenticular brackets.
    if (s >= 0x300A && s <= 0x3011) {
        return true;
    }
    return unicode::isPunctuation(s);
}

// Trims first and then looks for inner white space, so "(hello)!" gives "hello" and "two words"
// gives nothing. A text of punctuation alone gives nothing either.
std::optional<std::string> singleWord(std::string_view trimmed) {
    const std::string_view word = trimEdgePunctuation(trimmed);
    if (word.empty()) {
        return std::nullopt;
    }
    std::size_t offset = 0;
    // Eight bytes a step while all are ASCII above the space (no white space among them). A borrow
    // of the subtraction reaches only bytes above one below 0x21, so a step stops exactly when it
    // holds such a byte or one that is not ASCII; the walk below reads it.
    static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    static constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (std::uint64_t bytes = 0; offset + sizeof bytes <= word.size(); offset += sizeof bytes) {
        // Copied with memcpy because the word may start at any address, where a direct 64-bit read
        // would be undefined.
        std::memcpy(&bytes, word.data() + offset, sizeof bytes);
        // A space shows how it works: 0x20 - 0x21 wraps to 0xFF, and masked with ~0x20 it keeps
        // its high bit, so the step stops. "A" gives 0x41 - 0x21 = 0x20, whose high bit is clear.
        // The plain `bytes` term catches non-ASCII.
        if (((bytes | ((bytes - kOnes * 0x21) & ~bytes)) & kHighBits) != 0) {
            break;
        }
    }
    // Reads on from the block that stopped the loop above, or through the last few bytes. A
    // control byte may have stopped it without being white space, and it is accepted here.
    while (offset < word.size()) {
        const auto b = static_cast<unsigned char>(word[offset]);
        if (b < 0x80) {
            if (unicode::isWhitespaceOrNewline(b)) {
                return std::nullopt;
            }
            ++offset;
        } else if (unicode::isWhitespaceOrNewline(utf8::decodeNext(word, offset))) {
            return std::nullopt;
        }
    }
    // A character takes at least one byte, so a word of 80 bytes or fewer needs no cluster count.
    // Forty ideographs take 120 bytes but count as 40 and are kept.
    if (word.size() > kSingleWordMaxCharacters &&
        unicode::graphemeCount(word) > static_cast<std::size_t>(kSingleWordMaxCharacters)) {
        return std::nullopt;
    }
    return std::string(word);
}

bool isPureURLOrPath(std::string_view trimmed, const std::vector<std::string>& urls,
                     const std::vector<std::string>& paths, std::string_view homeDirectory) {
    // Exactly one find in total is required: two links, or a link along with a path, make the text
    // mixed.
    if (urls.size() == 1 && paths.empty()) {
        return isPureURL(trimmed, urls.front());
    }
    if (paths.size() == 1 && urls.empty()) {
        return isPurePath(trimmed, paths.front(), homeDirectory);
    }
    return false;
}

// Fills the result step by step, with early returns for an empty text, one over the scan limit and
// one of white space only. Fields that a skipped step would have set keep their defaults.
TextAnalysis analyze(std::string_view input, std::string_view homeDirectory,
                     const PathMatcher::FileExists& fileExists) {
    // One object returned on every path, so that it is built in the caller's place (the empty
    // text's analysis is the default one).
    TextAnalysis result;
    if (input.empty()) {
        return result;
    }
    // The byte scanners rely on whole UTF-8 sequences: mend the text once so no offset moves later.
    std::string repairedStorage;
    std::string_view text = input;
    if (!utf8::isValid(input)) {
        // `text` and the trimmed `t` are views into this storage, so it must live until the
        // function returns.
        repairedStorage = utf8::repaired(input);
        text = repairedStorage;
    }
    const std::string_view t = unicode::trimWhitespaceAndNewlines(text);

    std::optional<std::int64_t> characterCount;
    // A text of at most this many bytes cannot have more characters than that, so only larger ones
    // need the bounded count.
    if (text.size() > static_cast<std::size_t>(TextAnalysis::maxScanCharacters)) {
        // Counting stops past the limit, so a text of any length costs no more than one at the limit.
        characterCount = static_cast<std::int64_t>(
            unicode::graphemeCountUpTo(text, static_cast<std::size_t>(TextAnalysis::maxScanCharacters)));
        if (*characterCount > TextAnalysis::maxScanCharacters) {
            // The count covers the text with its outer white space, while the line count and the
            // trimmed text leave it out.
            result.characterCount = *characterCount;
            result.lineCount = lineCount(t);
            result.trimmedText = std::string(t);
            result.isTruncatedForScanning = true;
            return result;
        }
    }
    if (t.empty()) {
        // A selection of white space only still reports its characters, while its line count stays
        // 0.
        result.characterCount = characterCount ? *characterCount : exactCharacterCount(text);
        return result;
    }

    // A short ASCII selection's bytes are classified once, for every pass below that reads them.
    const std::optional<ShortAsciiBytes> shortAscii = ShortAsciiBytes::of(t);
    // Points into the local optional above and must not outlive it. Null sends the steps that take
    // it down their general route.
    const ShortAsciiBytes* const shortBytes = shortAscii ? &*shortAscii : nullptr;
    const ScanHints hints = scanHints(t, shortBytes);
    if (characterCount) {
        // The count made for the size check was complete and is used again.
        result.characterCount = *characterCount;
    } else if (hints.needsExactCount) {
        result.characterCount = exactCharacterCount(text);
    } else {
        // Every character of t is in the fast set, and none of those joins a neighbouring white-space
        // character into one cluster, so only the trimmed ends need the exact count.
        const auto lead = static_cast<std::size_t>(t.data() - text.data());
        // For "  a\r\nb\n" the trimmed part counts 3, the two leading spaces 2 and the final LF 1,
        // so 6 in all.
        result.characterCount = hints.fastCharacterCount + exactCharacterCount(text.substr(0, lead)) +
                                exactCharacterCount(text.substr(lead + t.size()));
    }

    if (hints.mayContainLink) {
        auto [urls, domains] =
            URLMatcher::extractURLsAndDomainsOfValidText(t, kMaxURLCount, kMaxDomainCount, shortBytes);
        result.urls = std::move(urls);
        result.detectedDomainsOrIPs = std::move(domains);
    }
    // An empty `fileExists` is allowed and simply leaves the path list empty.
    if (hints.mayContainPath && fileExists) {
        result.filePaths = PathMatcher::extractPaths(t, homeDirectory, fileExists, shortBytes);
    }
    // Must follow both extractions and come before the word, arithmetic and command steps, which
    // depend on it.
    result.isPureURLOrPath = isPureURLOrPath(t, result.urls, result.filePaths, homeDirectory);
    if (!result.isPureURLOrPath) {
        result.singleWord = singleWord(t);
    }

    // A "#" decides for the hexadecimal parser, and the functional form is then not tried even if
    // that parser finds nothing.
    if (hints.hasHash) {
        result.detectedColor = parseHexColor(t);
    } else if (hints.hasColorFunction) {
        result.detectedColor = parseFunctionalColor(t);
    }

    // Arithmetic runs only when nothing else has claimed the text. "1.5/2" also raises the link
    // and path hints through "." and "/", but it is evaluated all the same if those steps report
    // nothing. The size limit comes last, just before the evaluator.
    if (hints.lineCount == 1 && !result.isPureURLOrPath && result.urls.empty() && result.filePaths.empty() &&
        !result.detectedColor && hints.mayBeArithmetic && t.size() <= MathEvaluator::maxExpressionUTF8Bytes) {
        result.mathResult = MathEvaluator::evaluate(t);
    }

    if (hints.hasASCII) {
        // Comes before looksLikeCommand, which takes the danger verdict as an argument.
        result.dangerousCommandReason = detectDangerousCommand(t, shortBytes);
        result.isDangerousCommand = result.dangerousCommandReason.has_value();
        result.isLikelyCommand =
            !result.mathResult &&
            looksLikeCommand(t, static_cast<std::size_t>(hints.lineCount), result.isPureURLOrPath,
                             result.isDangerousCommand, hints.hasEquals, hints.hasShellOperator,
                             hints.hasDoubleDash);
    }

    result.isPredominantlyChinese = hints.isPredominantlyChinese;
    result.lineCount = hints.lineCount;
    result.trimmedText = std::string(t);
    return result;
}

TextAnalysis analyzeWithoutFiles(std::string_view text, std::string_view homeDirectory) {
    // Built once on the first call and never changed, so threads can share it. It is a test that
    // answers no, not an empty function, so path extraction still runs but no file is confirmed.
    static const PathMatcher::FileExists noFiles = [](const std::string&) { return false; };
    return analyze(text, homeDirectory, noFiles);
}

}  // namespace glimmet::TextContextDetector

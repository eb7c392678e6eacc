#include "core/text/links/LinkExtraction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <unordered_set>

#include "core/support/Utf8.h"
#include "core/text/detail/BoundedRegex.h"
#include "core/text/detail/ShortAsciiBytes.h"
#include "core/text/links/detail/ByteBitmap.h"
#include "core/text/links/detail/LinkCandidateScanners.h"
#include "core/text/links/detail/LinkDataDetector.h"
#include "core/text/links/detail/LinkExtractionSteps.h"
#include "core/text/links/detail/LinkFeaturePrescan.h"
#include "core/text/links/detail/LinkHintBytes.h"
#include "core/text/links/detail/LinkSchemes.h"
#include "core/text/links/detail/NameVerdicts.h"
#include "core/text/links/detail/SchemelessLinkScanners.h"
#include "core/text/links/detail/TrailingPunctuation.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {
namespace {

// Work limit of one scheme pattern's walk over a text (ICU time units). A crafted text that makes
// a pattern backtrack ends that pattern's walk with what it found so far.
constexpr std::int32_t kSchemePatternWorkLimit = 100;

enum class SchemePattern { mailto, magnet, tel, sms, facetime, systemPreferences };

// The characters that end a scheme link: white space, quotes, angle brackets and CJK punctuation.
#define GLIMMET_LINK_STOPS "\\s<>\"`。，；：！？（）【】《》「」『』、“”‘’"
#define GLIMMET_LINK_PREFIX "(?i)(?<![a-zA-Z0-9+.-])"

const std::array<std::optional<BoundedRegex>, 6>& schemePatterns() {
    static const std::array<std::optional<BoundedRegex>, 6> patterns = [] {
        constexpr std::string_view stop = "[^" GLIMMET_LINK_STOPS "']";
        constexpr std::string_view stopWithApostrophe = "[^" GLIMMET_LINK_STOPS "]";
        const std::string prefix = GLIMMET_LINK_PREFIX;
        const auto compile = [](const std::string& pattern) {
            return BoundedRegex::compile(pattern, kSchemePatternWorkLimit);
        };
        return std::array<std::optional<BoundedRegex>, 6>{
            compile(prefix + "mailto:" + std::string(stop) + "+@" + std::string(stop) + "+"),
            compile(prefix + "magnet:\\?" + std::string(stopWithApostrophe) + "+"),
            compile(prefix + "tel:[+]?[0-9][0-9\\-.\\(\\)]*"),
            compile(prefix + "sms:(?://)?[+]?[0-9a-zA-Z._%+\\-/?=&]+"),
            compile(prefix + "facetime(?:-audio)?:" + std::string(stop) + "+"),
            compile(prefix + "x-apple\\.systempreferences:" + std::string(stop) + "+"),
        };
    }();
    return patterns;
}

#undef GLIMMET_LINK_STOPS
#undef GLIMMET_LINK_PREFIX

// The text in UTF-16, built at most once per call and only when a pattern or the detector needs it.
class Utf16Text {
  public:
    explicit Utf16Text(std::string_view bytes) : bytes_(bytes) {}
    std::u16string_view get() {
        if (!text_) {
            text_ = toUtf16(bytes_);
        }
        return *text_;
    }

  private:
    std::string_view bytes_;
    std::optional<std::u16string> text_;
};

// ASCII bytes that set no hint of the pre-scan on their own (the byte after a dot still does).
// Bytes whose hint is set already join them: digits once one was seen (bit 0 of the index), "l"
// once "localhost" was (bit 1), "@" once one was (bit 2).
constexpr std::array<std::array<bool, 256>, 8> kSetsNoLinkHint = [] {
    std::array<std::array<bool, 256>, 8> tables{};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (std::size_t b = 0; b < 0x80; ++b) {
            tables[t][b] = true;
        }
        for (const char c : std::string_view("./:")) {
            tables[t][static_cast<unsigned char>(c)] = false;
        }
        for (const char c : std::string_view("0123456789")) {
            tables[t][static_cast<unsigned char>(c)] = (t & 1) != 0;
        }
        tables[t]['l'] = tables[t]['L'] = (t & 2) != 0;
        tables[t]['@'] = (t & 4) != 0;
    }
    return tables;
}();

bool isWWW(unsigned char b) {
    return b == 'w' || b == 'W';
}

bool coversWholeText(const CoveredRanges& covered, std::int64_t count) {
    return covered.size() == 1 && covered.ranges().front() == ByteRange{0, count};
}

void setColonHints(std::string_view bytes, std::int64_t colon, LinkScanHints& hints) {
    const std::int64_t n = byteCount(bytes);
    if (colon + 1 >= n) {
        return;
    }
    const unsigned char next = byteAt(bytes, colon + 1);
    if (next == '/') {
        return;
    }
    if (next == '?') {
        if (endsWithSchemeWord(bytes, colon, "magnet")) {
            hints.hasMagnetScheme = true;
        }
        return;
    }
    // The scheme words are told apart by their last letter, so each colon compares at most two.
    const unsigned char last = colon > 0 ? asciiLower(byteAt(bytes, colon - 1)) : 0;
    switch (last) {
        case 'l':
            if ((next == '+' || isAsciiDigit(next)) && endsWithSchemeWord(bytes, colon, "tel")) {
                hints.hasTelScheme = true;
            }
            break;
        case 's':
            if (endsWithSchemeWord(bytes, colon, "sms")) {
                hints.hasSmsScheme = true;
            } else if (endsWithSchemeWord(bytes, colon, "x-apple.systempreferences")) {
                hints.hasSystemPreferencesScheme = true;
            }
            break;
        case 'o':
            if (endsWithSchemeWord(bytes, colon, "mailto")) {
                hints.hasMailtoScheme = true;
            } else if (endsWithSchemeWord(bytes, colon, "facetime-audio")) {
                hints.hasFacetimeScheme = true;
            }
            break;
        case 'e':
            if (endsWithSchemeWord(bytes, colon, "facetime")) {
                hints.hasFacetimeScheme = true;
            }
            break;
        default:
            break;
    }
}

void applyDotRules(unsigned char before, unsigned char after, LinkScanHints& hints) {
    const bool letter = isAsciiLetter(after);
    const bool digit = isAsciiDigit(after);
    const bool dash = after == '-';
    if (isAsciiAlphanumeric(before)) {
        if (letter) {
            hints.hasAlphanumericAfterDot = true;
            hints.hasLetterAfterDot = true;
            hints.hasHostLikeDot = true;
        } else if (digit) {
            hints.hasAlphanumericAfterDot = true;
        } else if (dash) {
            hints.hasHostLikeDot = true;
        }
    } else if (before >= 0x80) {
        if (letter || dash) {
            hints.hasHostLikeDot = true;
            hints.hasNonASCIIAtDot = true;
        }
    } else if (before == '-') {
        if (letter || dash) {
            hints.hasHostLikeDot = true;
        }
    }
}

// The scheme patterns whose hint is set, in their fixed order.
void matchSchemePatterns(std::string_view bytes, const LinkScanHints& hints, Utf16Text& utf16,
                         MatchLists& lists) {
    const std::array<bool, 6> wanted{hints.hasMailtoScheme && hints.hasAt,
                                     hints.hasMagnetScheme,
                                     hints.hasTelScheme,
                                     hints.hasSmsScheme,
                                     hints.hasFacetimeScheme,
                                     hints.hasSystemPreferencesScheme};
    if (std::find(wanted.begin(), wanted.end(), true) == wanted.end()) {
        return;  // the usual text names none of these schemes
    }
    const auto& patterns = schemePatterns();
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!wanted[p] || !patterns[p]) {
            continue;
        }
        BoundedRegex::Scanner scanner(*patterns[p]);
        scanner.reset(utf16.get());
        while (scanner.next()) {
            const auto span = scanner.group(0);
            if (!span) {
                continue;
            }
            const auto range = byteOffsets(span->location, span->length, bytes, hints.isASCII);
            if (!range) {
                continue;
            }
            std::string candidate = trimTrailingPunctuation(slice(bytes, range->start, range->end));
            if (candidate.empty() || !isPlausibleLink(candidate)) {
                continue;
            }
            const ByteRange claimed{range->start, range->start + byteCount(candidate)};
            if (lists.covered.overlaps(claimed)) {
                continue;
            }
            lists.record(claimed, std::move(candidate));
        }
    }
}

std::optional<std::string> schemeOfURL(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    return asciiLowercased(url.substr(0, colon));
}

void runLinkDetector(std::string_view bytes, bool isASCII, Utf16Text& utf16, MatchLists& lists) {
    const std::vector<LinkDataMatch> found = detectSharedLinks([&utf16] { return utf16.get(); });
    const std::int64_t n = byteCount(bytes);
    for (const LinkDataMatch& match : found) {
        const auto range = byteOffsets(match.utf16Location, match.utf16Length, bytes, isASCII);
        if (!range || lists.covered.overlaps(*range)) {
            continue;
        }
        if (!match.url) {
            continue;
        }
        const auto scheme = schemeOfURL(*match.url);
        if (!scheme || !supportedCustomSchemes().containsText(*scheme)) {
            continue;
        }
        const std::string candidate = trimTrailingPunctuation(slice(bytes, range->start, range->end));
        if (candidate.empty()) {
            continue;
        }
        std::string value;
        if (hasSupportedSchemeForm(candidate)) {
            if (!isPlausibleLink(candidate)) {
                continue;
            }
            value = candidate;
        } else if (*scheme == "mailto") {
            if (candidate.find('@') == std::string::npos || candidate.find('/') != std::string::npos) {
                continue;
            }
            value = "mailto:" + candidate;
        } else if (startsWithWWWDot(candidate)) {
            value = std::string(defaultSchemePrefix(candidate, false)) + candidate;
        } else {
            if (range->start > 0) {
                const unsigned char before = byteAt(bytes, range->start - 1);
                if (before == '@' || before == '\\' || before == '~' || before == '.' || before == '/') {
                    continue;
                }
            }
            if (looksLikeFileName(candidate)) {
                continue;
            }
            value = std::string(defaultSchemePrefix(candidate, false)) + candidate;
        }
        const ByteRange claimed{range->start, std::min(range->start + byteCount(candidate), n)};
        lists.record(claimed, std::move(value));
    }
}

// Every link detector in its fixed order; the first to claim a stretch of text wins it.
void collectURLMatches(std::string_view bytes, const LinkScanHints& hints,
                       std::vector<SchemeSeparator>& separators, bool separatorsListed, MatchLists& links,
                       MatchLists* domains) {
    const std::int64_t n = byteCount(bytes);
    Utf16Text utf16(bytes);
    if (!separatorsListed && (hints.hasWebSchemeSeparator || hints.hasCustomSchemeSeparator)) {
        findSchemeSeparators(bytes, separators);
    }
    if (hints.hasWebSchemeSeparator) {
        scanWebSchemeSeparators(bytes, separators, &links, domains, false);
    }
    if (hints.hasFullwidthWebSchemeSeparator) {
        scanFullwidthColonLinks(bytes, &links, domains, false);
    }
    if (hints.hasCustomSchemeSeparator) {
        scanCustomSchemeSeparators(bytes, separators, &links, domains, false);
    }
    matchSchemePatterns(bytes, hints, utf16, links);
    if (hints.hasSchemeRelativeSlashes) {
        scanSchemeRelativeLinks(bytes, &links, domains, false);
    }
    if (hints.hasWWWPrefix) {
        scanWWWLinks(bytes, &links, domains, false);
    }
    if (coversWholeText(links.covered, n)) {
        return;
    }

    bool atSign = hints.hasAt;
    bool domain = hints.hasLetterAfterDot;
    bool international = hints.hasNonASCIIAtDot;
    bool address = hints.hasDigit && hints.dotCount > 2;
    bool colon = hints.hasColon;
    if (!links.covered.empty()) {
        const LinkFeatureFlags flags = prescanLinkFeatures(bytes, hints.isASCII, links.covered);
        atSign = flags.atSign;
        domain = flags.letterAfterDot;
        international = flags.nonASCIIAtDot;
        address = flags.digitDotDigit && hints.hasDigit && hints.dotCount > 2;
        colon = flags.colon;
    }
    const bool ipv6 = colon && (hints.hasDoubleColon || hints.colonCount > 6);

    bool leftForDetector = false;
    if (atSign && hints.hasDot) {
        leftForDetector = scanEmailAddresses(bytes, hints.isASCII, links) || leftForDetector;
    }
    if (domain) {
        leftForDetector = scanBareHosts(bytes, links) || leftForDetector;
    }
    if (ipv6) {
        scanIPv6Literals(bytes, links);
    }
    if (address) {
        scanIPv4Addresses(bytes, links);
    }
    if (hints.hasLocalhost) {
        scanLocalhost(bytes, links);
    }
    if (international) {
        leftForDetector = scanInternationalHosts(bytes, links) || leftForDetector;
    }
    if (leftForDetector) {
        runLinkDetector(bytes, hints.isASCII, utf16, links);
    }
}

void collectDomainOnlyMatches(std::string_view bytes, const LinkScanHints& hints,
                              std::vector<SchemeSeparator>& separators, bool separatorsListed,
                              MatchLists& domains) {
    if (!separatorsListed && (hints.hasWebSchemeSeparator || hints.hasRemoteSchemeSeparator)) {
        findSchemeSeparators(bytes, separators);
    }
    if (hints.hasWebSchemeSeparator) {
        scanWebSchemeSeparators(bytes, separators, nullptr, &domains, true);
    }
    if (hints.hasFullwidthWebSchemeSeparator) {
        scanFullwidthColonLinks(bytes, nullptr, &domains, true);
    }
    if (hints.hasRemoteSchemeSeparator) {
        scanCustomSchemeSeparators(bytes, separators, nullptr, &domains, true);
    }
    if (hints.hasSchemeRelativeSlashes) {
        scanSchemeRelativeLinks(bytes, nullptr, &domains, true);
    }
    if (hints.hasWWWPrefix) {
        scanWWWLinks(bytes, nullptr, &domains, true);
    }
}

void addBareDomains(std::string_view bytes, const LinkScanHints& hints, MatchLists& domains) {
    if (coversWholeText(domains.covered, byteCount(bytes))) {
        return;
    }
    if (hints.hasDigit && hints.dotCount > 2) {
        scanBareIPv4Addresses(bytes, hints.hasSlash, domains);
    }
    if (hints.hasLetterAfterDot) {
        scanBareDomains(bytes, domains);
    }
}

// The text as valid UTF-8: a view of the original, or of the repaired copy kept in `storage`.
std::string_view validBytes(std::string_view text, std::string& storage) {
    if (utf8::isValid(text)) {
        return text;
    }
    storage = utf8::repaired(text);
    return storage;
}

std::vector<std::string> takeURLValues(std::vector<PositionedMatch>& matches, std::int64_t maxCount) {
    std::vector<std::string> out;
    if (maxCount <= 0) {
        return out;
    }
    // One match, the usual selection that is a link: nothing to order or compare.
    if (matches.size() == 1) {
        out.push_back(matches.front().value.take());
        return out;
    }
    DeduplicationKeys seen;
    std::string text;
    std::string key;
    for (const std::uint32_t index : firstOfEachValueInPositionOrder(matches)) {
        if (static_cast<std::int64_t>(out.size()) >= maxCount) {
            break;
        }
        PositionedMatch& match = matches[index];
        if (seen.insert(canonicalDeduplicationKey(match.value.view(text), key))) {
            out.push_back(match.value.take());
        }
    }
    return out;
}

// What one scan borrows: outside ScratchLists, which holds it in a std::optional, so the type is
// complete (member initialisers included) before that class needs it.
struct ScratchListSet {
    MatchLists links;
    MatchLists domains;
    std::vector<SchemeSeparator> separators;
    ByteBitmap dots;
    ByteBitmap slashes;
    bool inUse = false;
};

// Match lists kept per thread between calls: a link-dense text builds lists of thousands of
// matches, and handing that much memory back to the system after every call (and faulting it in
// again on the next) cost more than the scan itself. A nested call gets lists of its own. The list of
// scheme separators is kept the same way.
class ScratchLists {
  public:
    // Taken for a text of `textSize` bytes.
    explicit ScratchLists(std::size_t textSize) {
        NameVerdicts::forget(textSize);
        if (!pool_.inUse) {
            pool_.inUse = true;
            owned_ = true;
            lists_ = &pool_;
        } else {
            lists_ = &local_.emplace();
        }
    }
    ~ScratchLists() {
        if (owned_) {
            release(pool_.links);
            release(pool_.domains);
            if (pool_.separators.capacity() > kKeptCapacity) {
                pool_.separators = {};
            }
            for (ByteBitmap* bitmap : {&pool_.dots, &pool_.slashes}) {
                if (bitmap->storageWords() > kKeptCapacity) {
                    *bitmap = ByteBitmap{};
                }
            }
            pool_.separators.clear();
            pool_.inUse = false;
        }
    }
    ScratchLists(const ScratchLists&) = delete;
    ScratchLists& operator=(const ScratchLists&) = delete;

    MatchLists& links() { return lists_->links; }
    MatchLists& domains() { return lists_->domains; }
    std::vector<SchemeSeparator>& separators() { return lists_->separators; }

    // Lends both lists the text's dots and slashes, for a text long enough that the scanners'
    // searches cost more than one pass over it.
    void lendPositions(std::string_view bytes, const LinkScanHints& hints) {
        if (bytes.size() < kLentPositionsTextSize) {
            return;
        }
        if (hints.hasDot) {
            lists_->dots.assign(bytes, '.');
            lists_->links.dots = lists_->domains.dots = &lists_->dots;
        }
        if (hints.hasSlash) {
            lists_->slashes.assign(bytes, '/');
            lists_->links.slashes = lists_->domains.slashes = &lists_->slashes;
        }
    }

  private:
    using Lists = ScratchListSet;
    static constexpr std::size_t kLentPositionsTextSize = 256;
    // Lists grown beyond this many matches are not kept, so one huge text does not pin its memory.
    static constexpr std::size_t kKeptCapacity = 16384;

    static void release(MatchLists& lists) {
        if (lists.matches.capacity() > kKeptCapacity) {
            lists = MatchLists{};
        } else {
            lists.clear();
        }
    }

    static thread_local Lists pool_;
    // Built only for a nested call: the usual call uses the pool and has no lists to build or free.
    std::optional<Lists> local_;
    Lists* lists_ = nullptr;
    bool owned_ = false;
};

thread_local ScratchLists::Lists ScratchLists::pool_;

// A short text whose only sign of a link is a dot or two, each between digits ("12.5 + 7"), with
// no "//" and no "l": its pre-scan would set no hint that lets a scanner run.
bool opensNoScanner(const ShortAsciiBytes& b) {
    const std::uint64_t betweenDigits = b.dots & (b.digits << 1) & (b.digits >> 1);
    return (b.colons | b.ats | b.letterL) == 0 && b.dots == betweenDigits && std::popcount(b.dots) <= 2 &&
           (b.slashes & (b.slashes >> 1)) == 0;
}

// Some scanner may run for a list that is wanted.
bool anyScannerRuns(const LinkScanHints& hints, std::int64_t maxURLCount, std::int64_t maxDomainCount) {
    const bool wantDomains = maxDomainCount > 0 && hints.domainGate();
    // A dot between digits ("12.5") opens the domain gate, yet no scanner below may run.
    const bool anyDomainScanner = hints.hasWebSchemeSeparator || hints.hasFullwidthWebSchemeSeparator ||
                                  hints.hasRemoteSchemeSeparator || hints.hasSchemeRelativeSlashes ||
                                  hints.hasWWWPrefix || (hints.hasDigit && hints.dotCount > 2) ||
                                  hints.hasLetterAfterDot;
    return (maxURLCount > 0 && hints.urlGate()) || (wantDomains && anyDomainScanner);
}

// Both lists with the scanners the hints let run, once anyScannerRuns said some may;
// `separatorsListed` when the pre-scan already listed the scheme separators.
std::pair<std::vector<std::string>, std::vector<std::string>> extractBoth(
    std::string_view bytes, const LinkScanHints& hints, ScratchLists& scratch, bool separatorsListed,
    std::int64_t maxURLCount, std::int64_t maxDomainCount) {
    const bool wantLinks = maxURLCount > 0;
    const bool wantDomains = maxDomainCount > 0 && hints.domainGate();
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    scratch.lendPositions(bytes, hints);
    MatchLists& domains = scratch.domains();
    if (wantLinks && hints.urlGate()) {
        MatchLists& links = scratch.links();
        collectURLMatches(bytes, hints, scratch.separators(), separatorsListed, links,
                          wantDomains ? &domains : nullptr);
        out.first = takeURLValues(links.matches, maxURLCount);
        if (!wantDomains) {
            return out;
        }
    } else if (wantDomains) {
        collectDomainOnlyMatches(bytes, hints, scratch.separators(), separatorsListed, domains);
    } else {
        return out;
    }
    addBareDomains(bytes, hints, domains);
    out.second = takeDomainValues(domains.matches, maxDomainCount);
    return out;
}

// The pre-scan; with `listed`, every ASCII "://" with its scheme is passed to `record` in order.
// With `shortBytes` (the text's masks) the hint bytes are the masks' without a byte walk.
template <typename Record>
[[gnu::noinline]] LinkScanHints scanLinkHintsRecording(std::string_view bytes, bool listed, Record&& record,
                                                       const ShortAsciiBytes* shortBytes = nullptr) {
    LinkScanHints hints;
    const std::int64_t n = byteCount(bytes);
    // The bytes before a position are read where they stand: in valid UTF-8 a byte of a skipped
    // sequence is never ASCII, which is all the rules below tell of it.
    const auto before = [&bytes](std::int64_t at, std::int64_t back) -> unsigned char {
        return at >= back ? byteAt(bytes, at - back) : 0;
    };
    // Bytes whose hint is set already join the runs (the byte after a dot is looked at with the dot).
    const std::array<bool, 256>* plain = &kSetsNoLinkHint[0];
    // The chunk's mask covers [chunkEnd - 64, chunkEnd); a text's last 63 bytes go byte by byte,
    // but for a short text whose masks are given: they make its one chunk.
    std::int64_t chunkEnd = 0;
    std::uint64_t chunk = 0;
    if (shortBytes != nullptr) {
        chunkEnd = 64;
        chunk = shortBytes->dots | shortBytes->slashes | shortBytes->colons | shortBytes->digits |
                shortBytes->letterL | shortBytes->ats;
    }
    const auto widenRuns = [&] {
        plain = &kSetsNoLinkHint[(hints.hasDigit ? 1U : 0U) | (hints.hasLocalhost ? 2U : 0U) |
                                 (hints.hasAt ? 4U : 0U)];
        if (shortBytes != nullptr) {
            chunk &= ~((hints.hasDigit ? shortBytes->digits : 0) |
                       (hints.hasLocalhost ? shortBytes->letterL : 0) | (hints.hasAt ? shortBytes->ats : 0));
        }
    };
    // Most of a text is letters and spaces, passed over sixty-four bytes at a time: a chunk's mask
    // marks the bytes that may set a hint, by the kinds settled when it was taken. A byte whose
    // kind has settled since sets again what it set before, so it may be looked at again.
    const auto nextHintByte = [&](std::int64_t from) {
        while (true) {
            if (from < chunkEnd) {
                const std::uint64_t ahead = chunk & (~std::uint64_t{0} << (from - (chunkEnd - 64)));
                if (ahead != 0) {
                    return chunkEnd - 64 + std::countr_zero(ahead);
                }
                from = chunkEnd;
            }
            if (from + 64 > n) {
                while (from < n && (*plain)[byteAt(bytes, from)]) {
                    ++from;
                }
                return from;
            }
            chunkEnd = from + 64;
            chunk = linkHintByteMask(bytes.data() + from, (hints.hasDigit ? kSettledDigits : 0U) |
                                                              (hints.hasLocalhost ? kSettledLetterL : 0U) |
                                                              (hints.hasAt ? kSettledAt : 0U));
        }
    };
    std::int64_t i = 0;
    while ((i = nextHintByte(i)) < n) {
        const unsigned char c = byteAt(bytes, i);
        if (c >= 0x80) {
            hints.isASCII = false;
            if (before(i, 1) == '.') {
                // Its dot rule was applied at the dot, and the sequence is never a separator.
                ++i;
                continue;
            }
            if (c == 0xEF && i + 4 < n && byteAt(bytes, i + 1) == 0xBC && byteAt(bytes, i + 2) == 0x9A &&
                byteAt(bytes, i + 3) == '/' && byteAt(bytes, i + 4) == '/') {
                if (classifySchemeBeforeSeparator(bytes, i).kind == LinkSchemeKind::web) {
                    hints.hasFullwidthWebSchemeSeparator = true;
                }
                i += 3;
                continue;
            }
            i += (c >= 0xE0 && c <= 0xEF && i + 2 < n) ? 3 : 1;
            continue;
        }
        const unsigned char b1 = before(i, 1);
        switch (c) {
            case '.':
                ++hints.dotCount;
                hints.hasDot = true;
                if (isWWW(b1) && isWWW(before(i, 2)) && isWWW(before(i, 3))) {
                    hints.hasWWWPrefix = true;
                }
                if (i + 1 < n) {
                    const unsigned char after = byteAt(bytes, i + 1);
                    if (after < 0x80) {
                        applyDotRules(b1, after, hints);
                    } else if (isAsciiAlphanumeric(b1) || b1 == '-' || b1 >= 0x80) {
                        hints.hasHostLikeDot = true;
                        hints.hasNonASCIIAtDot = true;
                    }
                }
                break;
            case '/':
                hints.hasSlash = true;
                if (b1 == '/') {
                    const unsigned char b2 = before(i, 2);
                    // Once every kind of separator was seen, another adds nothing to the hints.
                    const bool everySeparator = hints.hasWebSchemeSeparator &&
                                                hints.hasCustomSchemeSeparator &&
                                                hints.hasRemoteSchemeSeparator;
                    if (b2 == ':' && everySeparator && !listed) {
                        break;
                    }
                    if (b2 == ':') {
                        const SchemeClassification scheme = classifySchemeBeforeSeparator(bytes, i - 2);
                        if (listed) {
                            record(SchemeSeparator{i - 2, scheme});
                        }
                        const LinkSchemeKind kind = scheme.kind;
                        if (kind == LinkSchemeKind::web) {
                            hints.hasWebSchemeSeparator = true;
                        } else if (kind == LinkSchemeKind::remote || kind == LinkSchemeKind::app) {
                            hints.hasCustomSchemeSeparator = true;
                            hints.hasRemoteSchemeSeparator =
                                hints.hasRemoteSchemeSeparator || kind == LinkSchemeKind::remote;
                        }
                    } else if (b2 != '/' && b2 != '\\' && !isAsciiAlphanumeric(b2) && i + 1 < n &&
                               byteAt(bytes, i + 1) != '/') {
                        hints.hasSchemeRelativeSlashes = true;
                    }
                }
                break;
            case ':':
                ++hints.colonCount;
                hints.hasColon = true;
                if (b1 == ':') {
                    hints.hasDoubleColon = true;
                }
                setColonHints(bytes, i, hints);
                break;
            case '@':
                hints.hasAt = true;
                widenRuns();
                break;
            case 'l':
            case 'L':
                // Most "l"s are followed by no "o": told here without the call.
                if (!hints.hasLocalhost && i + 9 <= n && (byteAt(bytes, i + 1) | 0x20) == 'o' &&
                    hasLocalhostAt(bytes, i)) {
                    hints.hasLocalhost = true;
                    widenRuns();
                }
                break;
            default:
                if (isAsciiDigit(c)) {
                    hints.hasDigit = true;
                    widenRuns();
                }
                break;
        }
        ++i;
    }
    return hints;
}

}  // namespace

bool LinkScanHints::urlGate() const {
    return hasAt || hasWebSchemeSeparator || hasFullwidthWebSchemeSeparator || hasCustomSchemeSeparator ||
           hasSchemeRelativeSlashes || hasMailtoScheme || hasMagnetScheme || hasTelScheme || hasSmsScheme ||
           hasFacetimeScheme || hasSystemPreferencesScheme || hasWWWPrefix || hasLocalhost ||
           hasHostLikeDot || (hasDigit && dotCount > 2) || hasDoubleColon || colonCount > 6;
}

LinkScanHints scanLinkHints(std::string_view bytes, std::vector<SchemeSeparator>* separators,
                            const ShortAsciiBytes* shortBytes) {
    return scanLinkHintsRecording(
        bytes, separators != nullptr,
        [separators](const SchemeSeparator& found) { separators->push_back(found); }, shortBytes);
}

std::vector<std::string> finalizeURLMatches(std::vector<PositionedMatch> matches, std::int64_t maxCount) {
    return takeURLValues(matches, maxCount);
}

bool hasSupportedSchemeForm(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string scheme = asciiLowercased(text.substr(0, colon));
    if (!supportedCustomSchemes().containsText(scheme)) {
        return false;
    }
    const std::string_view rest = text.substr(colon + 1);
    if (scheme == "mailto" || scheme == "tel" || scheme == "sms" || scheme == "facetime" ||
        scheme == "facetime-audio" || scheme == "x-apple.systempreferences") {
        return !rest.empty();
    }
    if (scheme == "magnet") {
        return rest.starts_with('?');
    }
    return rest.starts_with("//");
}

bool startsWithWWWDot(std::string_view text) {
    return text.size() >= 4 && isWWW(static_cast<unsigned char>(text[0])) &&
           isWWW(static_cast<unsigned char>(text[1])) && isWWW(static_cast<unsigned char>(text[2])) &&
           text[3] == '.';
}

std::string_view hostPrefix(std::string_view text) {
    return text.substr(0, text.find_first_of(":/?#"));
}

bool looksLikeFileName(std::string_view text) {
    const std::string_view host = hostPrefix(text);
    const std::size_t dot = host.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= host.size()) {
        return false;
    }
    const std::string extension = lowercasedIfNeeded(host.substr(dot + 1));
    if (fileExtensions().containsText(extension)) {
        return true;
    }
    if (extension == "app") {
        const std::string_view name = host.substr(0, dot);
        return name.find('.') == std::string_view::npos && containsAsciiUpper(name);
    }
    return false;
}

std::vector<std::string> extractURLs(std::string_view text, std::int64_t maxCount) {
    if (maxCount <= 0 || text.empty()) {
        return {};
    }
    std::string storage;
    const std::string_view bytes = validBytes(text, storage);
    ScratchLists scratch(bytes.size());
    const LinkScanHints hints = scanLinkHints(bytes, &scratch.separators());
    if (!hints.urlGate()) {
        return {};
    }
    scratch.lendPositions(bytes, hints);
    MatchLists& links = scratch.links();
    collectURLMatches(bytes, hints, scratch.separators(), true, links, nullptr);
    return takeURLValues(links.matches, maxCount);
}

std::vector<std::string> extractDomainsOrIPs(std::string_view text, std::int64_t maxCount) {
    if (maxCount <= 0 || text.empty()) {
        return {};
    }
    std::string storage;
    const std::string_view bytes = validBytes(text, storage);
    ScratchLists scratch(bytes.size());
    const LinkScanHints hints = scanLinkHints(bytes, &scratch.separators());
    if (!hints.domainGate()) {
        return {};
    }
    scratch.lendPositions(bytes, hints);
    MatchLists& domains = scratch.domains();
    collectDomainOnlyMatches(bytes, hints, scratch.separators(), true, domains);
    addBareDomains(bytes, hints, domains);
    return takeDomainValues(domains.matches, maxCount);
}

std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomains(
    std::string_view text, std::int64_t maxURLCount, std::int64_t maxDomainCount) {
    if (text.empty() || (maxURLCount < 1 && maxDomainCount < 1)) {
        return {};
    }
    std::string storage;
    return extractURLsAndDomainsOfValidText(validBytes(text, storage), maxURLCount, maxDomainCount);
}

std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomainsOfValidText(
    std::string_view bytes, std::int64_t maxURLCount, std::int64_t maxDomainCount,
    const ShortAsciiBytes* shortBytes) {
    if (bytes.empty() || (maxURLCount < 1 && maxDomainCount < 1)) {
        return {};
    }
    if (shortBytes != nullptr && opensNoScanner(*shortBytes)) {
        return {};
    }
    // The scratch lists are taken only when a separator or a scanner needs them.
    std::optional<ScratchLists> scratch;
    const LinkScanHints hints = scanLinkHintsRecording(
        bytes, true,
        [&scratch, bytes](const SchemeSeparator& found) {
            if (!scratch) {
                scratch.emplace(bytes.size());
            }
            scratch->separators().push_back(found);
        },
        shortBytes);
    if (!anyScannerRuns(hints, maxURLCount, maxDomainCount)) {
        return {};
    }
    if (!scratch) {
        scratch.emplace(bytes.size());
    }
    return extractBoth(bytes, hints, *scratch, true, maxURLCount, maxDomainCount);
}

LinkScanHints everyScannerHints(std::string_view bytes) {
    LinkScanHints hints;
    hints.isASCII = utf8::isAscii(bytes);
    hints.hasColon = hints.hasDoubleColon = hints.hasDot = hints.hasAt = hints.hasSlash = hints.hasDigit =
        true;
    hints.hasWebSchemeSeparator = hints.hasFullwidthWebSchemeSeparator = hints.hasCustomSchemeSeparator =
        true;
    hints.hasRemoteSchemeSeparator = hints.hasSchemeRelativeSlashes = hints.hasMailtoScheme = true;
    hints.hasMagnetScheme = hints.hasTelScheme = hints.hasSmsScheme = hints.hasFacetimeScheme = true;
    hints.hasSystemPreferencesScheme = hints.hasWWWPrefix = hints.hasLocalhost = hints.hasHostLikeDot = true;
    hints.hasNonASCIIAtDot = hints.hasAlphanumericAfterDot = hints.hasLetterAfterDot = true;
    hints.colonCount = hints.dotCount = std::numeric_limits<std::int64_t>::max();
    return hints;
}

std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomainsWithHints(
    std::string_view bytes, const LinkScanHints& hints, std::int64_t maxURLCount,
    std::int64_t maxDomainCount) {
    if (bytes.empty() || (maxURLCount < 1 && maxDomainCount < 1)) {
        return {};
    }
    if (!anyScannerRuns(hints, maxURLCount, maxDomainCount)) {
        return {};
    }
    ScratchLists scratch(bytes.size());
    return extractBoth(bytes, hints, scratch, false, maxURLCount, maxDomainCount);
}

}  // namespace glimmet::URLMatcher

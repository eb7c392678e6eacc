#include "core/support/GraphemeClusterCounter.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/ucpmap.h>
#include <unicode/ucptrie.h>
#include <unicode/umutablecptrie.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace glimmet::unicode {
namespace {

// The break iterator's character rules this machine models (ICU 72, Unicode 15.0 with CLDR's
// rule for Indic conjuncts), as the iterator reports them.
constexpr std::string_view kModelledRules =
    "!!quoted_literals_only;$CR=[\\p{Grapheme_Cluster_Break=CR}];$LF=[\\p{Grapheme_Cluster_Break=LF}];"
    "$Control=[[\\p{Grapheme_Cluster_Break=Control}]];$Extend=[[\\p{Grapheme_Cluster_Break=Extend}]];"
    "$ZWJ=[\\p{Grapheme_Cluster_Break=ZWJ}];$Regional_Indicator=[\\p{Grapheme_Cluster_Break=Regional_"
    "Indicator}];$Prepend=[\\p{Grapheme_Cluster_Break=Prepend}];$SpacingMark=[\\p{Grapheme_Cluster_Break="
    "SpacingMark}];$Virama=[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}&\\p{Indic_"
    "Syllabic_Category=Virama}];$LinkingConsonant=[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}"
    "\\p{sc=Deva}&\\p{Indic_Syllabic_Category=Consonant}];$ExtCccZwj=[[\\p{gcb=Extend}-\\p{ccc=0}]\\p{gcb="
    "ZWJ}];$L=[\\p{Grapheme_Cluster_Break=L}];$V=[\\p{Grapheme_Cluster_Break=V}];$T=[\\p{Grapheme_Cluster_"
    "Break=T}];$LV=[\\p{Grapheme_Cluster_Break=LV}];$LVT=[\\p{Grapheme_Cluster_Break=LVT}];$Extended_Pict=["
    ":ExtPict:];!!chain;!!lookAheadHardBreak;$CR$LF;$L($L|$V|$LV|$LVT);($LV|$V)($V|$T);($LVT|$T)$T;[^$"
    "Control$CR$LF]($Extend|$ZWJ);[^$Control$CR$LF]$SpacingMark;$Prepend[^$Control$CR$LF];$"
    "LinkingConsonant$ExtCccZwj*$Virama$ExtCccZwj*$LinkingConsonant;$Extended_Pict$Extend*$ZWJ$Extended_"
    "Pict;^$Prepend*$Regional_Indicator$Regional_Indicator/$Regional_Indicator;^$Prepend*$Regional_"
    "Indicator$Regional_Indicator;.;";

// The classes the rules tell apart. In a plain state the first four begin a cluster and the next
// four join the one before (see `laneScalars`).
enum Class : std::uint8_t {
    other,
    hangulLV,
    hangulLVT,
    pictographic,  // Extended_Pictographic (of break class Other)
    extend,        // Grapheme_Cluster_Break Extend, canonical combining class 0
    extendCcc,     // Extend with a combining class (the $ExtCccZwj of the Indic rule)
    virama,
    spacingMark,
    zwj,
    cr,
    lf,
    control,
    regionalIndicator,
    prepend,
    hangulL,
    hangulV,
    hangulT,
    linkingConsonant,  // a consonant of the Indic rule's scripts (of break class Other)
    unmodelled,
};
constexpr int kClassCount = unmodelled + 1;
constexpr std::uint8_t kLastStarterClass = pictographic;
constexpr std::uint8_t kLastLaneClass = spacingMark;

// Where the rules stand after a scalar: what the next one may join.
enum State : std::uint8_t {
    afterControl,  // also the text's start: the next scalar begins a cluster
    afterCR,
    plain,
    afterPrepend,
    afterL,
    afterVorLV,
    afterTorLVT,
    pictographicRun,        // $Extended_Pict $Extend*
    pictographicJoiner,     // $Extended_Pict $Extend* $ZWJ
    oddRegionalIndicator,   // an unpaired regional indicator
    linkingConsonantRun,    // $LinkingConsonant $ExtCccZwj*
    linkingConsonantVirama  // $LinkingConsonant $ExtCccZwj* $Virama $ExtCccZwj*
};
constexpr int kStateCount = linkingConsonantVirama + 1;

constexpr bool isMark(Class c) {
    return c == extend || c == extendCcc || c == virama || c == zwj || c == spacingMark;
}

// Whether a boundary comes before a scalar of class `c` in state `s`.
constexpr bool breaksBefore(State s, Class c) {
    if (s == afterCR) {
        return c != lf;
    }
    if (s == afterControl || c == cr || c == lf || c == control) {
        return true;
    }
    if (isMark(c)) {
        return false;
    }
    switch (s) {
        case afterPrepend:
            return false;
        case afterL:
            return !(c == hangulL || c == hangulV || c == hangulLV || c == hangulLVT);
        case afterVorLV:
            return !(c == hangulV || c == hangulT);
        case afterTorLVT:
            return c != hangulT;
        case pictographicJoiner:
            return c != pictographic;
        case oddRegionalIndicator:
            return c != regionalIndicator;
        case linkingConsonantVirama:
            return c != linkingConsonant;
        default:
            return true;
    }
}

constexpr State stateAfter(State s, Class c) {
    const bool joined = !breaksBefore(s, c);
    const bool linking = joined && (s == linkingConsonantRun || s == linkingConsonantVirama);
    switch (c) {
        case cr:
            return afterCR;
        case lf:
        case control:
            return afterControl;
        case prepend:
            return afterPrepend;
        case hangulL:
            return afterL;
        case hangulV:
        case hangulLV:
            return afterVorLV;
        case hangulT:
        case hangulLVT:
            return afterTorLVT;
        case pictographic:
            return pictographicRun;
        case linkingConsonant:
            return linkingConsonantRun;
        case regionalIndicator:
            return s == oddRegionalIndicator ? plain : oddRegionalIndicator;
        case extend:
            return joined && s == pictographicRun ? pictographicRun : plain;
        case extendCcc:
            return joined && s == pictographicRun ? pictographicRun : linking ? s : plain;
        case virama:
            return joined && s == pictographicRun ? pictographicRun
                   : linking                      ? linkingConsonantVirama
                                                  : plain;
        case zwj:
            return joined && s == pictographicRun ? pictographicJoiner : linking ? s : plain;
        default:
            return plain;
    }
}

// One byte per (state, class): the state after it, shifted left once, and 1 for a boundary before it.
constexpr std::array<std::uint8_t, kStateCount* kClassCount> kTransitions = [] {
    std::array<std::uint8_t, kStateCount * kClassCount> table{};
    for (int s = 0; s < kStateCount; ++s) {
        for (int c = 0; c < unmodelled; ++c) {
            const auto state = static_cast<State>(s);
            const auto cls = static_cast<Class>(c);
            table[static_cast<std::size_t>(s * kClassCount + c)] =
                static_cast<std::uint8_t>((stateAfter(state, cls) << 1) | (breaksBefore(state, cls) ? 1 : 0));
        }
    }
    return table;
}();

Class classOfBreakValue(std::uint32_t value) {
    switch (static_cast<UGraphemeClusterBreak>(value)) {
        case U_GCB_OTHER:
            return other;
        case U_GCB_CR:
            return cr;
        case U_GCB_LF:
            return lf;
        case U_GCB_CONTROL:
            return control;
        case U_GCB_EXTEND:
            return extend;
        case U_GCB_ZWJ:
            return zwj;
        case U_GCB_REGIONAL_INDICATOR:
            return regionalIndicator;
        case U_GCB_PREPEND:
            return prepend;
        case U_GCB_SPACING_MARK:
            return spacingMark;
        case U_GCB_L:
            return hangulL;
        case U_GCB_V:
            return hangulV;
        case U_GCB_T:
            return hangulT;
        case U_GCB_LV:
            return hangulLV;
        case U_GCB_LVT:
            return hangulLVT;
        default:
            // The emoji classes of Unicode 9 and 10, which the modelled rules do not name.
            return unmodelled;
    }
}

struct TrieCloser {
    void operator()(UCPTrie* trie) const { ucptrie_close(trie); }
};
struct MutableTrieCloser {
    void operator()(UMutableCPTrie* trie) const { umutablecptrie_close(trie); }
};
struct SetCloser {
    void operator()(USet* set) const { uset_close(set); }
};

bool iteratorHasModelledRules() {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const auto* rules = dynamic_cast<const icu::RuleBasedBreakIterator*>(iterator.get());
    if (U_FAILURE(status) || rules == nullptr) {
        return false;
    }
    std::string text;
    rules->getRules().toUTF8String(text);
    return text == kModelledRules;
}

std::unique_ptr<USet, SetCloser> setOf(const char16_t* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, SetCloser> set(uset_openPattern(pattern, -1, &status));
    return U_SUCCESS(status) ? std::move(set) : nullptr;
}

// Gives `cls` to the scalars of `set` whose class so far is `from`; any other is left unmodelled.
void refine(UMutableCPTrie* trie, const USet* set, Class from, Class cls, UErrorCode& status) {
    for (std::int32_t i = 0; i < uset_getItemCount(set); ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0) {
            continue;  // a string, not a range
        }
        for (UChar32 c = start; c <= end; ++c) {
            const bool fits = umutablecptrie_get(trie, c) == from;
            umutablecptrie_set(trie, c, fits ? cls : unmodelled, &status);
        }
    }
}

// Every scalar's class, from ICU's data (the version the break iterator uses too).
std::unique_ptr<UCPTrie, TrieCloser> buildClassTrie() {
    if (!iteratorHasModelledRules()) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCPMap* breaks = u_getIntPropertyMap(UCHAR_GRAPHEME_CLUSTER_BREAK, &status);
    const USet* pictographs = u_getBinaryPropertySet(UCHAR_EXTENDED_PICTOGRAPHIC, &status);
    const auto viramas = setOf(
        u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}&\\p{Indic_Syllabic_Category="
        u"Virama}]");
    const auto consonants = setOf(
        u"[\\p{Gujr}\\p{sc=Telu}\\p{sc=Mlym}\\p{sc=Orya}\\p{sc=Beng}\\p{sc=Deva}&\\p{Indic_Syllabic_Category="
        u"Consonant}]");
    std::unique_ptr<UMutableCPTrie, MutableTrieCloser> building(
        umutablecptrie_open(other, unmodelled, &status));
    if (U_FAILURE(status) || !viramas || !consonants) {
        return nullptr;
    }
    for (UChar32 start = 0; start <= 0x10FFFF;) {
        std::uint32_t value = 0;
        const UChar32 end = ucpmap_getRange(breaks, start, UCPMAP_RANGE_NORMAL, 0, nullptr, nullptr, &value);
        if (end < start) {
            return nullptr;
        }
        Class cls = classOfBreakValue(value);
        if (cls == extend) {
            // Split by combining class, which the Indic rule's $ExtCccZwj asks.
            for (UChar32 c = start; c <= end; ++c) {
                umutablecptrie_set(building.get(), c, u_getCombiningClass(c) == 0 ? extend : extendCcc,
                                   &status);
            }
        } else {
            umutablecptrie_setRange(building.get(), start, end, cls, &status);
        }
        start = end + 1;
    }
    refine(building.get(), viramas.get(), extendCcc, virama, status);
    refine(building.get(), consonants.get(), other, linkingConsonant, status);
    refine(building.get(), pictographs, other, pictographic, status);
    std::unique_ptr<UCPTrie, TrieCloser> trie(
        umutablecptrie_buildImmutable(building.get(), UCPTRIE_TYPE_FAST, UCPTRIE_VALUE_BITS_8, &status));
    return U_SUCCESS(status) ? std::move(trie) : nullptr;
}

struct ClassTables {
    std::unique_ptr<UCPTrie, TrieCloser> trie;
    // The class of every scalar below U+20000 (the basic and the first supplementary plane, the
    // pictographs' among them), one byte each, read with a single look-up.
    std::unique_ptr<std::uint8_t[]> bmp;
    // Leads of two and three bytes all of whose scalars are of class `other`.
    std::array<bool, 256> leadOfOthers{};
    // Every scalar from U+0300 to U+036F (the combining marks of decomposed Latin, Greek and
    // Cyrillic) joins the scalar before it in a lane state.
    bool combiningMarksJoin = false;
};

constexpr UChar32 kTabledScalars = 0x20000;

ClassTables buildClassTables() {
    ClassTables tables{buildClassTrie(), nullptr, {}};
    if (const UCPTrie* trie = tables.trie.get()) {
        tables.bmp = std::make_unique<std::uint8_t[]>(kTabledScalars);
        for (UChar32 c = 0; c < kTabledScalars; ++c) {
            tables.bmp[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(ucptrie_get(trie, c));
        }
        const auto allOthers = [trie](UChar32 first, UChar32 last) {
            for (UChar32 c = first; c <= last; ++c) {
                if (UCPTRIE_FAST_BMP_GET(trie, UCPTRIE_8, c) != other) {
                    return false;
                }
            }
            return true;
        };
        for (unsigned b = 0xC2; b <= 0xDF; ++b) {
            tables.leadOfOthers[b] = allOthers(static_cast<UChar32>((b & 0x1F) << 6),
                                               static_cast<UChar32>((b & 0x1F) << 6) + 0x3F);
        }
        for (unsigned b = 0xE1; b <= 0xEF; ++b) {
            // ED begins nothing from U+D800 (surrogates).
            const auto first = static_cast<UChar32>((b & 0x0F) << 12);
            tables.leadOfOthers[b] = allOthers(first, b == 0xED ? 0xD7FF : first + 0xFFF);
        }
        tables.combiningMarksJoin = true;
        for (UChar32 c = 0x300; c <= 0x36F; ++c) {
            const std::uint8_t cls = tables.bmp[static_cast<std::size_t>(c)];
            tables.combiningMarksJoin =
                tables.combiningMarksJoin && cls > kLastStarterClass && cls <= kLastLaneClass;
        }
    }
    return tables;
}

const ClassTables& classTables() {
    static const ClassTables tables = buildClassTables();
    return tables;
}

constexpr std::array<std::uint8_t, 128> kAsciiClass = [] {
    std::array<std::uint8_t, 128> classes{};
    for (std::size_t b = 0; b < classes.size(); ++b) {
        classes[b] = b < 0x20 || b == 0x7F ? control : other;
    }
    classes['\r'] = cr;
    classes['\n'] = lf;
    return classes;
}();

constexpr bool isPrintableAscii(unsigned char b) {
    return static_cast<unsigned char>(b - 0x20) < 0x5F;
}

// The length of the run of printable ASCII bytes (U+0020 to U+007E) at `p`.
inline std::size_t printableAsciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* at = p;
#if defined(__SSE2__)
    const __m128i belowSpace = _mm_set1_epi8(0x1F);
    const __m128i deleteByte = _mm_set1_epi8(0x7F);
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Signed: bytes from 0x80 are below 0x1F.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, deleteByte));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
        if (mask != 0xFFFF) {
            return static_cast<std::size_t>(at - p) + static_cast<std::size_t>(__builtin_ctz(~mask));
        }
        at += 16;
    }
#endif
    while (at < end && isPrintableAscii(*at)) {
        ++at;
    }
    return static_cast<std::size_t>(at - p);
}

inline std::uint8_t classOfTwoBytes(const ClassTables& tables, const unsigned char* p) {
    return tables.bmp[(static_cast<std::size_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3FU)];
}

inline std::uint8_t classOfThreeBytes(const ClassTables& tables, const unsigned char* p) {
    return tables.bmp[(static_cast<std::size_t>(p[0] & 0x0F) << 12) | ((p[1] & 0x3FU) << 6) | (p[2] & 0x3FU)];
}

inline std::uint8_t classOfFourBytes(const ClassTables& tables, const unsigned char* p) {
    const char32_t c = (static_cast<char32_t>(p[0] & 0x07) << 18) | ((p[1] & 0x3FU) << 12) |
                       ((p[2] & 0x3FU) << 6) | (p[3] & 0x3FU);
    return c < kTabledScalars ? tables.bmp[c] : UCPTRIE_FAST_SUPP_GET(tables.trie.get(), UCPTRIE_8, c);
}

// From `p` in the state `plain`: sixteen bytes a step while they hold only printable ASCII and
// combining marks of U+0300 to U+036F (decomposed accents), each ASCII byte a cluster and
// each mark joining it. Stops before a step that would reach `stopAt`. Returns where it stopped;
// the state there is `plain`.
inline const unsigned char* asciiWithCombiningMarks(const unsigned char* p, const unsigned char* end,
                                                    std::size_t& counted, std::size_t stopAt) {
#if defined(__SSE2__)
    const __m128i belowSpace = _mm_set1_epi8(0x1F);
    const __m128i deleteByte = _mm_set1_epi8(0x7F);
    // Signed: continuation bytes (0x80 to 0xBF) lie below -64, those up to 0xAF below -80.
    const __m128i continuationLimit = _mm_set1_epi8(-64);
    const __m128i markLimit = _mm_set1_epi8(-80);
    const __m128i leadCC = _mm_set1_epi8(static_cast<char>(0xCC));
    const __m128i leadCD = _mm_set1_epi8(static_cast<char>(0xCD));
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i printableBytes =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, deleteByte));
        const auto printable = static_cast<unsigned>(_mm_movemask_epi8(printableBytes));
        const auto continuation =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, continuationLimit)));
        const auto markContinuation =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, markLimit)));
        const auto cc = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, leadCC)));
        const auto cd = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, leadCD)));
        if ((printable | continuation | cc | cd) != 0xFFFF) {
            break;
        }
        // A lead in the last byte is left for the next step, with its continuation.
        const unsigned width = ((cc | cd) & 0x8000) != 0 ? 15 : 16;
        const unsigned inStep = (1U << width) - 1;
        // Every continuation follows a lead directly, and one after U+0340's lead stays below U+0370.
        if ((continuation & inStep) != (((cc | cd) << 1) & inStep) ||
            ((cd << 1) & inStep & ~markContinuation) != 0) {
            break;
        }
        // The printable bytes counted by summing ones (a lead left for the next step is not one):
        // without the popcnt instruction std::popcount is a library call.
        const __m128i sums =
            _mm_sad_epu8(_mm_and_si128(printableBytes, _mm_set1_epi8(1)), _mm_setzero_si128());
        const auto clusters = static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        if (counted + clusters >= stopAt) {
            break;
        }
        counted += clusters;
        p += width;
    }
#else
    static_cast<void>(end);
    static_cast<void>(counted);
    static_cast<void>(stopAt);
#endif
    return p;
}

// Whether the state is one in which every scalar of the lane's classes behaves as after a plain
// one: a starter begins a cluster, a mark joins it (V and T, which join Hangul syllables, and the
// joiner, which may join two pictographs, are not the lane's).
constexpr bool isLaneState(State s) {
    return s == plain || s == afterVorLV || s == afterTorLVT || s == pictographicRun;
}

// The state after a scalar of the lane's classes in a lane state, looked up: marks other than a
// spacing one keep a pictograph's run going (a joiner after them may still join the next
// pictograph).
constexpr std::array<std::array<std::uint8_t, kLastLaneClass + 1>, kStateCount> kLaneStateAfter = [] {
    std::array<std::array<std::uint8_t, kLastLaneClass + 1>, kStateCount> table{};
    for (int s = 0; s < kStateCount; ++s) {
        for (int c = 0; c <= kLastLaneClass; ++c) {
            table[static_cast<std::size_t>(s)][static_cast<std::size_t>(c)] =
                stateAfter(static_cast<State>(s), static_cast<Class>(c));
        }
    }
    return table;
}();

// Scalars from `p` in lane states (most of most text): each starter begins a cluster, each mark
// joins it. Stops at a scalar of another class, or once `counted` reaches `stopAt`. Each length
// steps by a constant of its own branch, so the next scalar's address never waits for this one's
// class; a lead all of whose scalars are `other` (CJK ideographs, most Latin, Greek and Cyrillic)
// needs no look-up, and a run of them counts in a loop of its own.
inline const unsigned char* laneScalars(const ClassTables& tables, const unsigned char* p,
                                        const unsigned char* end, std::size_t& counted, std::size_t stopAt,
                                        State& state) {
    // A scalar of a looked-up class: false where the lane ends before it or the count is over.
    const auto classed = [&](std::uint8_t cls) {
        if (cls > kLastLaneClass) {
            return false;
        }
        counted += cls <= kLastStarterClass ? 1 : 0;
        state = static_cast<State>(kLaneStateAfter[state][cls]);
        return counted != stopAt;
    };
    // A run of scalars of `length` bytes under leads all of whose scalars are `other`: a cluster
    // each. False once the count is over.
    const auto runOfOthers = [&](std::size_t length) {
        const bool threeBytes = length == 3;
        do {
            if (++counted == stopAt) {
                return false;
            }
            p += length;
        } while (p < end && tables.leadOfOthers[*p] && (*p >= 0xE0) == threeBytes);
        state = plain;
        return true;
    };
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (!isPrintableAscii(b)) {
                break;
            }
            const std::size_t run = end - p > 1 && isPrintableAscii(p[1]) ? printableAsciiRun(p, end) : 1;
            if (counted + run >= stopAt) {
                counted = stopAt;
                break;
            }
            counted += run;
            p += run;
            state = plain;
            // Combining marks of two bytes on the letter (decomposed Latin, Greek, Cyrillic) join it.
            const unsigned char* const marks = p;
            while (end - p > 1 && (*p & 0xE0) == 0xC0 && !tables.leadOfOthers[*p]) {
                const std::uint8_t cls = classOfTwoBytes(tables, p);
                if (cls <= kLastStarterClass || cls > kLastLaneClass) {
                    break;
                }
                p += 2;
            }
            // Letters with marks of U+0300 to U+036F after them: the rest of such a text goes sixteen
            // bytes a step.
            if (p != marks && tables.combiningMarksJoin && (p[-2] & 0xFEU) == 0xCC) {
                p = asciiWithCombiningMarks(p, end, counted, stopAt);
            }
        } else if (b < 0xE0) {
            if (tables.leadOfOthers[b]) {
                if (!runOfOthers(2)) {
                    return p;
                }
            } else {
                do {
                    if (!classed(classOfTwoBytes(tables, p))) {
                        return p;
                    }
                    p += 2;
                } while (p < end && *p >= 0xC0 && *p < 0xE0 && !tables.leadOfOthers[*p]);
            }
        } else if (b < 0xF0) {
            if (tables.leadOfOthers[b]) {
                if (!runOfOthers(3)) {
                    return p;
                }
            } else {
                // A run of scalars under one lead (Thai, kana, Devanagari): one look-up each.
                const std::uint8_t* const block =
                    tables.bmp.get() + (static_cast<std::size_t>(b & 0x0F) << 12);
                do {
                    if (!classed(block[((p[1] & 0x3FU) << 6) | (p[2] & 0x3FU)])) {
                        return p;
                    }
                    p += 3;
                } while (p < end && *p == b);
            }
        } else {
            if (!classed(classOfFourBytes(tables, p))) {
                break;
            }
            p += 4;
        }
    }
    return p;
}

}  // namespace

std::optional<std::size_t> countGraphemeClustersUpTo(std::string_view validText, std::size_t limit) {
    const ClassTables& tables = classTables();
    if (!tables.trie) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(validText.data());
    const unsigned char* const end = p + validText.size();
    const std::size_t stopAt = limit + 1;
    std::size_t counted = 0;
    State state = afterControl;
    while (p < end) {
        if (isLaneState(state)) {
            const unsigned char* const before = p;
            p = laneScalars(tables, p, end, counted, stopAt, state);
            if (counted == stopAt) {
                return stopAt;
            }
            if (p != before) {
                continue;
            }
        }
        // Every other scalar goes through the rules' state machine.
        const unsigned char b0 = *p;
        std::size_t length = 1;
        std::uint8_t cls = 0;
        if (b0 < 0x80) {
            cls = kAsciiClass[b0];
        } else if (b0 < 0xE0) {
            cls = classOfTwoBytes(tables, p);
            length = 2;
        } else if (b0 < 0xF0) {
            cls = classOfThreeBytes(tables, p);
            length = 3;
        } else {
            cls = classOfFourBytes(tables, p);
            length = 4;
        }
        if (cls == unmodelled) {
            return std::nullopt;
        }
        const std::uint8_t step = kTransitions[static_cast<std::size_t>(state) * kClassCount + cls];
        counted += step & 1U;
        if (counted == stopAt) {
            return stopAt;
        }
        state = static_cast<State>(step >> 1);
        p += length;
    }
    return counted;
}

}  // namespace glimmet::unicode

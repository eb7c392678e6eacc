#include "core/palette/PaletteRanking.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"

namespace glimmet {
namespace {

using Word = PaletteQuery::Word;

constexpr std::int64_t exactTitleScore = 1000;
constexpr std::int64_t titlePrefixBase = 820;
constexpr std::size_t titlePrefixLengthCap = 100;
constexpr std::int64_t titleWordStartBase = 700;
constexpr std::int64_t titleInsideBase = 620;
constexpr std::int64_t keywordStartScore = 560;
constexpr std::int64_t keywordInsideScore = 480;
constexpr std::int64_t subtitleScore = 400;
constexpr std::int64_t titleSubsequenceBase = 320;
constexpr std::int64_t keywordSubsequenceBase = 220;
constexpr std::int64_t subsequenceWordStartBonus = 12;
constexpr std::int64_t subsequenceStreakStep = 4;

// Eight bytes are handled as one little-endian word.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t lowBits = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// How a scalar folds. A standalone scalar is a character on its own whatever surrounds it and
// needs no normalisation; text made only of such scalars (and ASCII other than CR) is searched
// byte by byte. Everything else takes the full ICU path.
enum class ScalarFold : unsigned char {
    complex,
    standalone,          // and its own lower case
    lowersToStandalone,  // its simple lower case, as long in UTF-8, is standalone
};

bool breaksAlone(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_CONTROL:
        case U_GCB_LF:
        // Precomposed Hangul syllables only join conjoining jamo, which are not standalone.
        case U_GCB_LV:
        case U_GCB_LVT:
            return c != U'\r';
        default:
            return false;
    }
}

bool isNormalizedStarter(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
           u_getCombiningClass(static_cast<UChar32>(c)) == 0;
}

std::size_t utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

ScalarFold computeFold(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !breaksAlone(c) || !isNormalizedStarter(c)) {
        return ScalarFold::complex;
    }
    if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED)) {
        return ScalarFold::standalone;
    }
    // Capital I with dot above lowers to two scalars; capital sigma depends on its neighbours.
    if (c == 0x0130 || c == 0x03A3) {
        return ScalarFold::complex;
    }
    const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    if (lower == c || utf8Length(lower) != utf8Length(c) || !breaksAlone(lower) ||
        !isNormalizedStarter(lower) ||
        u_hasBinaryProperty(static_cast<UChar32>(lower), UCHAR_CHANGES_WHEN_LOWERCASED)) {
        return ScalarFold::complex;
    }
    return ScalarFold::lowersToStandalone;
}

ScalarFold foldOf(char32_t c) {
    // The whole Basic Multilingual Plane once, on first use (a few milliseconds).
    static const std::unique_ptr<const std::array<ScalarFold, 0x10000>> bmp = [] {
        auto table = std::make_unique<std::array<ScalarFold, 0x10000>>();
        for (char32_t s = 0; s < 0x10000; ++s) {
            (*table)[s] = computeFold(s);
        }
        return table;
    }();
    return c < 0x10000 ? (*bmp)[c] : computeFold(c);
}

// Decodes one well-formed multi-byte sequence at `offset`; nothing for ill-formed bytes.
std::optional<char32_t> decodeStrict(std::string_view text, std::size_t& offset) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
    const unsigned char b0 = at(0);
    std::size_t n = 0;
    char32_t c = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (offset + n > text.size() || at(1) < low || at(1) > high) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (!utf8::isContinuation(at(k))) {
            return std::nullopt;
        }
        c = (c << 6) | (at(k) & 0x3F);
    }
    offset += n;
    return c;
}

// A cheap filter: one bit per byte value modulo 64.
constexpr std::uint64_t byteBit(unsigned char byte) {
    return std::uint64_t{1} << (byte & 63);
}

std::uint64_t byteMask(std::string_view text) {
    std::uint64_t mask = 0;
    for (const char c : text) {
        mask |= byteBit(static_cast<unsigned char>(c));
    }
    return mask;
}

// Needles are a few bytes long: a plain loop beats a call to memcmp.
bool sameBytes(const char* a, const char* b, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (a[k] != b[k]) {
            return false;
        }
    }
    return true;
}

bool hasPrefix(std::string_view text, std::size_t at, std::string_view prefix) {
    return at <= text.size() && text.size() - at >= prefix.size() &&
           sameBytes(text.data() + at, prefix.data(), prefix.size());
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty() || needle.size() > text.size()) {
        return needle.empty() && from <= text.size() ? from : std::string_view::npos;
    }
    const std::size_t last = text.size() - needle.size();
    while (from <= last) {
        // Entry texts are short: a plain scan beats a call to memchr.
        std::size_t at = from;
#if defined(__SSE2__)
        const __m128i first = _mm_set1_epi8(needle[0]);
        while (at + 16 <= text.size() && at <= last) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, first)));
            if (hits != 0) {
                at += static_cast<std::size_t>(std::countr_zero(hits));
                break;
            }
            at += 16;
        }
#endif
        while (at <= last && text[at] != needle[0]) {
            ++at;
        }
        if (at > last) {
            break;
        }
        if (sameBytes(text.data() + at + 1, needle.data() + 1, needle.size() - 1)) {
            return at;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

using ByteProbe = PaletteQuery::ByteProbe;

// A text folded with a probe knows its byte mask exactly on the probe's classes only, which is
// all the query's words ask about.
std::optional<ByteProbe> probeOf(std::uint64_t wordsMask) {
    const auto count = static_cast<std::size_t>(std::popcount(wordsMask));
    if (count == 0 || count > ByteProbe::capacity) {
        return std::nullopt;
    }
    ByteProbe probe;
    std::size_t k = 0;
    for (std::uint64_t rest = wordsMask; rest != 0; rest &= rest - 1) {
        probe.classes[k++] = static_cast<unsigned char>(std::countr_zero(rest));
    }
    for (; k < ByteProbe::capacity; ++k) {
        probe.classes[k] = probe.classes[0];
    }
    for (k = 0; k < ByteProbe::capacity; ++k) {
        probe.lanes[k].fill(probe.classes[k]);
    }
    return probe;
}

// A text lower-cased in the root locale and normalised (NFC), with its character boundaries.
// Buffers are reused from one entry to the next.
class FoldedText {
  public:
    void assign(std::string_view source, const ByteProbe* probe = nullptr) {
        // Read from the source and write the folded bytes (never longer) into the buffer.
        text_.resize(source.size());
        clusterStarts_.clear();
        const char* const in = source.data();
        char* const bytes = text_.data();
        const std::size_t size = source.size();
        std::size_t count = 0;
        std::uint64_t mask = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at once while a probe tells which byte classes matter: lower-case the
        // ASCII bytes, refuse CR, and note which of the probe's classes occur.
        __m128i seen[ByteProbe::capacity];    // NOLINT: std::array drops the vector attributes
        __m128i wanted[ByteProbe::capacity];  // NOLINT
        if (probe != nullptr) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
                seen[k] = _mm_setzero_si128();
                wanted[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe->lanes[k].data()));
            }
        }
        // 0xFF in the lanes at and after `ascii` when loaded from 16 - ascii.
        alignas(16) static constexpr std::array<unsigned char, 32> tailLanes{
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif
        while (i < size) {
#if defined(__SSE2__)
            if (probe != nullptr && i + 16 <= size) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                const auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(v));
                const auto ascii = static_cast<std::size_t>(nonAscii == 0 ? 16 : std::countr_zero(nonAscii));
                if (ascii > 0) {
                    const unsigned valid = (1U << ascii) - 1;
                    if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))) &
                         valid) != 0) {
                        return assignSlowly(source);
                    }
                    // Lanes of non-ASCII bytes are negative and stay as they are.
                    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                                        _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
                    v = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
                    // Bytes after the ASCII run are written again by the paths below.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), v);
                    const __m128i classes = _mm_or_si128(
                        _mm_and_si128(v, _mm_set1_epi8(0x3F)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(tailLanes.data() + 16 - ascii)));
#pragma GCC unroll 8
                    for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
                        seen[k] = _mm_or_si128(seen[k], _mm_cmpeq_epi8(classes, wanted[k]));
                    }
                    i += ascii;
                    count += ascii;
                    continue;
                }
            }
#endif
            // The ASCII bytes of the next eight at once: lower-case A to Z, refuse CR.
            if (i + 8 <= size) {
                std::uint64_t v = 0;
                std::memcpy(&v, in + i, 8);
                const std::uint64_t high = v & highBits;
                const auto ascii = static_cast<std::size_t>(high == 0 ? 8 : std::countr_zero(high) / 8);
                if (ascii > 0) {
                    if (ascii < 8) {
                        v &= (std::uint64_t{1} << (8 * ascii)) - 1;  // the bytes after them read as NUL
                    }
                    const std::uint64_t cr = v ^ (lowBits * '\r');
                    if (((cr - lowBits) & ~cr & highBits) != 0) {
                        return assignSlowly(source);
                    }
                    const std::uint64_t atLeastA = v + lowBits * (0x80 - 'A');
                    const std::uint64_t aboveZ = v + lowBits * (0x80 - 'Z' - 1);
                    v |= ((atLeastA & ~aboveZ) & highBits) >> 2;
                    std::memcpy(bytes + i, &v, ascii);
                    for (std::size_t k = 0; k < ascii; ++k) {
                        mask |= byteBit(static_cast<unsigned char>(v >> (8 * k)));
                    }
                    i += ascii;
                    count += ascii;
                    continue;
                }
            }
            const auto b = static_cast<unsigned char>(in[i]);
            if (b < 0x80) {
                if (b == '\r') {
                    return assignSlowly(source);
                }
                const auto lower = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
                bytes[i] = static_cast<char>(lower);
                mask |= byteBit(lower);
                ++i;
                ++count;
                continue;
            }
            const std::size_t start = i;
            const std::optional<char32_t> c = decodeStrict(source, i);
            if (!c) {
                return assignSlowly(source);
            }
            switch (foldOf(*c)) {
                case ScalarFold::standalone:
                    std::memcpy(bytes + start, in + start, i - start);
                    break;
                case ScalarFold::lowersToStandalone: {
                    std::string lower;
                    utf8::append(lower, static_cast<char32_t>(u_tolower(static_cast<UChar32>(*c))));
                    std::memcpy(bytes + start, lower.data(), lower.size());
                    break;
                }
                case ScalarFold::complex:
                    return assignSlowly(source);
            }
            for (std::size_t k = start; k < i; ++k) {
                mask |= byteBit(static_cast<unsigned char>(bytes[k]));
            }
            ++count;
        }
#if defined(__SSE2__)
        if (probe != nullptr) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
                if (_mm_movemask_epi8(seen[k]) != 0) {
                    mask |= std::uint64_t{1} << probe->classes[k];
                }
            }
        }
#endif
        standalone_ = true;
        length_ = count;
        byteMask_ = mask;
    }

    std::string_view text() const {
        return text_;
    }
    std::size_t size() const {
        return text_.size();
    }
    // In characters.
    std::size_t length() const {
        return length_;
    }

    // False when some byte of the word occurs nowhere in the text: then the word is neither
    // inside the text nor are its characters found in order.
    bool mayHold(const Word& word) const {
        return (word.byteMask & ~byteMask_) == 0;
    }

    bool isBoundary(std::size_t offset) const {
        if (offset >= text_.size()) {
            return offset == text_.size();
        }
        return standalone_ ? !utf8::isContinuation(static_cast<unsigned char>(text_[offset]))
                           : clusterStarts_[offset] != 0;
    }

    // The end of the character starting at `offset` (a boundary below size()).
    std::size_t nextBoundary(std::size_t offset) const {
        if (standalone_) {
            return offset + utf8::sequenceLength(static_cast<unsigned char>(text_[offset]));
        }
        std::size_t next = offset + 1;
        while (next < text_.size() && clusterStarts_[next] == 0) {
            ++next;
        }
        return next;
    }

    // The character ending at `offset` (a boundary above 0).
    std::string_view characterBefore(std::size_t offset) const {
        std::size_t start = offset - 1;
        if (standalone_) {
            while (start > 0 && utf8::isContinuation(static_cast<unsigned char>(text_[start]))) {
                --start;
            }
        } else {
            while (start > 0 && clusterStarts_[start] == 0) {
                --start;
            }
        }
        return std::string_view(text_).substr(start, offset - start);
    }

    // Characters before `offset` (a boundary).
    std::size_t charactersBefore(std::size_t offset) const {
        std::size_t count = 0;
        for (std::size_t k = 0; k < offset; ++k) {
            count += standalone_ ? !utf8::isContinuation(static_cast<unsigned char>(text_[k]))
                                 : clusterStarts_[k] != 0;
        }
        return count;
    }

    // The first occurrence at or after `from` that starts and ends on character boundaries.
    std::size_t find(std::string_view needle, std::size_t from = 0) const {
        const std::string_view text = text_;
        for (std::size_t at = findBytes(text, needle, from); at != std::string_view::npos;
             at = findBytes(text, needle, at + 1)) {
            if (isBoundary(at) && isBoundary(at + needle.size())) {
                return at;
            }
        }
        return std::string_view::npos;
    }

    bool startsWith(std::string_view needle) const {
        return hasPrefix(text_, 0, needle) && isBoundary(needle.size());
    }

    // The character starting at `offset` is exactly `character`.
    bool hasCharacterAt(std::size_t offset, std::string_view character) const {
        return hasPrefix(text_, offset, character) && nextBoundary(offset) == offset + character.size();
    }

  private:
    void assignSlowly(std::string_view source) {
        const std::string valid = utf8::isValid(source) ? std::string(source) : utf8::repaired(source);
        text_ = unicode::toNFC(unicode::toLower(valid));
        clusterStarts_.assign(text_.size() + 1, 0);
        const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(text_);
        for (const std::size_t b : boundaries) {
            clusterStarts_[b] = 1;
        }
        standalone_ = false;
        length_ = boundaries.empty() ? 0 : boundaries.size() - 1;
        byteMask_ = byteMask(text_);
    }

    std::string text_;
    // One flag per byte (and the end) when not every scalar is a character of its own.
    std::vector<unsigned char> clusterStarts_;
    std::size_t length_ = 0;
    std::uint64_t byteMask_ = 0;
    bool standalone_ = true;
};

// An entry's texts, folded only when a rule first needs them.
class EntryTexts {
  public:
    void reset(std::string_view title, std::string_view subtitle, std::string_view keywords,
               const ByteProbe* probe = nullptr) {
        sources_ = {title, subtitle, keywords};
        folded_ = {false, false, false};
        probe_ = probe;
    }
    const FoldedText& title() { return get(0); }
    const FoldedText& subtitle() { return get(1); }
    const FoldedText& keywords() { return get(2); }

  private:
    const FoldedText& get(std::size_t index) {
        if (!folded_[index]) {
            texts_[index].assign(sources_[index], probe_);
            folded_[index] = true;
        }
        return texts_[index];
    }

    std::array<std::string_view, 3> sources_;
    std::array<bool, 3> folded_{};
    std::array<FoldedText, 3> texts_;
    const ByteProbe* probe_ = nullptr;
};

EntryTexts& scratchTexts() {
    thread_local EntryTexts texts;
    return texts;
}

std::optional<std::int64_t> subsequence(const Word& needle, const FoldedText& haystack) {
    const std::size_t haystackLength = haystack.length();
    if (haystackLength == 0 || haystackLength < needle.length()) {
        return std::nullopt;
    }
    const std::string_view needleText = needle.text;
    std::int64_t score = 0;
    std::int64_t streak = 0;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < needle.length(); ++i) {
        const std::string_view character =
            needleText.substr(needle.boundaries[i], needle.boundaries[i + 1] - needle.boundaries[i]);
        std::size_t matched = cursor;
        if (!haystack.hasCharacterAt(cursor, character)) {
            matched = haystack.find(character, haystack.nextBoundary(cursor));
            if (matched == std::string_view::npos) {
                return std::nullopt;
            }
            streak = 0;
        }
        if (matched == 0) {
            score += subsequenceWordStartBonus;
        } else {
            const std::string_view before = haystack.characterBefore(matched);
            if (before == " " || before == "-" || before == "_") {
                score += subsequenceWordStartBonus;
            }
        }
        streak += 1;
        score += subsequenceStreakStep * streak;
        if (i + 1 == needle.length()) {
            break;
        }
        cursor = matched + character.size();
        if (cursor >= haystack.size()) {
            return std::nullopt;
        }
    }
    const auto extra = static_cast<std::int64_t>(haystackLength - needle.length());
    return std::max<std::int64_t>(score - extra, 1);
}

bool isWordSeparatorBefore(const FoldedText& title, std::size_t offset) {
    if (offset == 0) {
        return true;
    }
    const std::string_view before = title.characterBefore(offset);
    return characters::isWhitespace(before) || before == "\u00B7";
}

std::optional<std::int64_t> wordScore(const Word& word, EntryTexts& texts) {
    const FoldedText& title = texts.title();
    const bool titleMayHold = title.mayHold(word);
    if (titleMayHold) {
        if (title.size() == word.text.size() && title.startsWith(word.text)) {
            return exactTitleScore;
        }
        if (title.startsWith(word.text)) {
            return titlePrefixBase -
                   static_cast<std::int64_t>(std::min(title.length(), titlePrefixLengthCap));
        }
        if (const std::size_t at = title.find(word.text); at != std::string_view::npos) {
            const std::int64_t base = isWordSeparatorBefore(title, at) ? titleWordStartBase : titleInsideBase;
            return base - static_cast<std::int64_t>(title.charactersBefore(at));
        }
    }
    const FoldedText& keywords = texts.keywords();
    const bool keywordsMayHold = keywords.mayHold(word);
    if (keywordsMayHold && keywords.find(word.text) != std::string_view::npos) {
        const bool atKeywordStart =
            keywords.startsWith(word.text) || keywords.find(word.afterSpace) != std::string_view::npos;
        return atKeywordStart ? keywordStartScore : keywordInsideScore;
    }
    const FoldedText& subtitle = texts.subtitle();
    if (subtitle.mayHold(word) && subtitle.find(word.text) != std::string_view::npos) {
        return subtitleScore;
    }
    if (titleMayHold) {
        if (const auto score = subsequence(word, title)) {
            return *score + titleSubsequenceBase;
        }
    }
    if (keywordsMayHold) {
        if (const auto score = subsequence(word, keywords)) {
            return *score + keywordSubsequenceBase;
        }
    }
    return std::nullopt;
}

// The word's text with its character boundaries, as found in the folded query.
Word makeWord(std::string_view text, std::vector<std::size_t> boundaries) {
    Word word;
    word.text = std::string(text);
    word.afterSpace = " " + word.text;
    word.boundaries = std::move(boundaries);
    word.byteMask = byteMask(word.text);
    return word;
}

// Folds a single text and takes it whole as one word (the internal scoring helpers' needle).
Word wholeWord(std::string_view text) {
    FoldedText folded;
    folded.assign(text);
    std::vector<std::size_t> boundaries{0};
    for (std::size_t at = 0; at < folded.size(); at = folded.nextBoundary(at)) {
        boundaries.push_back(folded.nextBoundary(at));
    }
    return makeWord(folded.text(), std::move(boundaries));
}

}  // namespace

PaletteQuery::PaletteQuery(std::string_view query) {
    FoldedText folded;
    folded.assign(unicode::trimWhitespaceAndNewlines(query));
    const std::string_view text = folded.text();
    // Words are split at space characters; a space carrying a combining mark is not one.
    std::size_t wordStart = 0;
    std::vector<std::size_t> boundaries{0};
    const auto finishWord = [&](std::size_t end) {
        if (end > wordStart) {
            words_.push_back(makeWord(text.substr(wordStart, end - wordStart), std::move(boundaries)));
        }
        boundaries = {0};
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = folded.nextBoundary(at);
        if (next == at + 1 && text[at] == ' ') {
            finishWord(at);
            wordStart = next;
        } else {
            boundaries.push_back(next - wordStart);
        }
        at = next;
    }
    finishWord(text.size());
    std::uint64_t wordsMask = 0;
    for (const Word& word : words_) {
        wordsMask |= word.byteMask;
    }
    probe_ = probeOf(wordsMask);
}

std::optional<std::int64_t> PaletteQuery::score(const PaletteItem& item) const {
    if (words_.empty()) {
        return 1;
    }
    EntryTexts& texts = scratchTexts();
    texts.reset(item.title, item.subtitle, item.searchKeywords, probe_ ? &*probe_ : nullptr);
    std::int64_t total = 0;
    for (const Word& word : words_) {
        const std::optional<std::int64_t> score = wordScore(word, texts);
        if (!score) {
            return std::nullopt;
        }
        total += *score;
    }
    return total + ActionPaletteEngine::categoryBonus(item.category);
}

std::vector<std::size_t> PaletteQuery::rankedPositions(const std::vector<PaletteItem>& candidates) const {
    std::vector<std::pair<std::int64_t, std::size_t>> kept;
    kept.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const auto score = this->score(candidates[i])) {
            kept.emplace_back(*score, i);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> positions;
    positions.reserve(kept.size());
    for (const auto& entry : kept) {
        positions.push_back(entry.second);
    }
    return positions;
}

std::vector<PaletteItem> PaletteQuery::rank(std::vector<PaletteItem> candidates) const {
    std::vector<PaletteItem> ranked;
    const std::vector<std::size_t> positions = rankedPositions(candidates);
    ranked.reserve(positions.size());
    for (const std::size_t position : positions) {
        ranked.push_back(std::move(candidates[position]));
    }
    return ranked;
}

namespace ActionPaletteEngine {

std::int64_t categoryBonus(PaletteItem::Category category) {
    switch (category) {
        case PaletteItem::Category::instant:
            return 400;
        case PaletteItem::Category::contextual:
            return 90;
        case PaletteItem::Category::action:
            return 50;
        case PaletteItem::Category::ai:
            return 40;
        case PaletteItem::Category::transform:
            return 20;
        case PaletteItem::Category::search:
            return 25;
        case PaletteItem::Category::custom:
            return 35;
    }
    return 0;
}

std::optional<std::int64_t> fuzzyScore(std::string_view query, const PaletteItem& item) {
    return PaletteQuery(query).score(item);
}

std::optional<std::int64_t> tokenScore(std::string_view word, std::string_view title,
                                       std::string_view subtitle, std::string_view keywords) {
    const Word needle = wholeWord(word);
    if (needle.text.empty()) {
        return std::nullopt;
    }
    EntryTexts texts;
    texts.reset(title, subtitle, keywords);
    return wordScore(needle, texts);
}

std::optional<std::int64_t> subsequenceScore(std::string_view needle, std::string_view haystack) {
    const Word word = wholeWord(needle);
    if (word.text.empty()) {
        return std::nullopt;
    }
    FoldedText folded;
    folded.assign(haystack);
    return subsequence(word, folded);
}

}  // namespace ActionPaletteEngine

}  // namespace glimmet

#include "core/palette/FoldedText.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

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

struct FoldTables {
    std::array<ScalarFold, 0x10000> bmp;
    // Lead bytes of three-byte sequences whose every scalar (64 x 64 of them) is standalone.
    std::array<bool, 16> standaloneThreeByteBlock;
};

const FoldTables& foldTables() {
    // The whole Basic Multilingual Plane once, on first use (a few milliseconds).
    static const std::unique_ptr<const FoldTables> tables = [] {
        auto built = std::make_unique<FoldTables>();
        for (char32_t s = 0; s < 0x10000; ++s) {
            built->bmp[s] = computeFold(s);
        }
        for (std::size_t lead = 0; lead < 16; ++lead) {
            const auto first = built->bmp.begin() + static_cast<std::ptrdiff_t>(lead << 12);
            built->standaloneThreeByteBlock[lead] =
                lead != 0 &&
                std::all_of(first, first + 0x1000, [](ScalarFold f) { return f == ScalarFold::standalone; });
        }
        return built;
    }();
    return *tables;
}

ScalarFold foldOf(char32_t c) {
    return c < 0x10000 ? foldTables().bmp[c] : computeFold(c);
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

// Writes a scalar whose UTF-8 form is known to be `length` bytes long.
void encodeSameLength(char32_t c, char* out, std::size_t length) {
    static constexpr std::array<unsigned char, 5> leadBits{0, 0, 0xC0, 0xE0, 0xF0};
    for (std::size_t k = length - 1; k > 0; --k) {
        out[k] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<char>(leadBits[length] | c);
}

// A cheap filter: one bit per byte value modulo 64.
constexpr std::uint64_t byteBit(unsigned char byte) {
    return std::uint64_t{1} << (byte & 63);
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

// Folding works on blocks of sixteen bytes; the folded buffer carries that many bytes of room
// past its text so that every block can be stored whole.
constexpr std::size_t blockSize = 16;

// Bits set in a block's 16-bit mask; without a population-count instruction in the baseline
// instruction set, a table beats the library call.
std::size_t bitCount16(unsigned bits) {
    static constexpr std::array<unsigned char, 256> counts = [] {
        std::array<unsigned char, 256> table{};
        for (std::size_t k = 1; k < table.size(); ++k) {
            table[k] = static_cast<unsigned char>(table[k / 2] + (k & 1));
        }
        return table;
    }();
    return std::size_t{counts[bits & 0xFF]} + counts[(bits >> 8) & 0xFF];
}

#if defined(__SSE2__)
using Block = __m128i;
#else
using Block = std::array<unsigned char, blockSize>;
#endif

// The sixteen bytes of `text` from `at`, NULs past its end. Reads nothing outside the text, and
// builds a short block in registers: a block stored in pieces and loaded whole would stall.
Block fetchBlock(std::string_view text, std::size_t at) {
    const char* const p = text.data() + at;
    const std::size_t n = std::min(blockSize, text.size() - at);
#if defined(__SSE2__)
    if (n == blockSize) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    const auto load64 = [](const char* from) {
        std::uint64_t v = 0;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    if (text.size() >= blockSize) {
        // The last sixteen bytes of the text, moved down by the bytes that came before `at`.
        lo = load64(text.data() + text.size() - blockSize);
        hi = load64(text.data() + text.size() - 8);
        const std::size_t shift = 8 * (blockSize - n);
        if (shift >= 64) {
            lo = hi >> (shift - 64);
            hi = 0;
        } else {
            lo = (lo >> shift) | (hi << (64 - shift));
            hi >>= shift;
        }
    } else if (n >= 8) {
        lo = load64(p);
        hi = n == 8 ? 0 : load64(p + n - 8) >> (8 * (blockSize - n));
    } else if (n >= 4) {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        lo = first | (std::uint64_t{last} << (8 * (n - 4)));
    } else {
        const auto byte = [&](std::size_t k) {
            return std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        };
        lo = byte(0) | byte(n / 2) | byte(n - 1);
    }
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
#else
    Block block{};
    std::memcpy(block.data(), p, n);
    return block;
#endif
}

// One bit per byte of a block.
struct BlockBits {
    unsigned nonAscii = 0;
    unsigned continuations = 0;  // 0x80 to 0xBF
    unsigned carriageReturns = 0;
};

// Lowers the ASCII letters of a block and tells what else it holds.
BlockBits lowerAscii(Block& block) {
    BlockBits bits;
#if defined(__SSE2__)
    const __m128i v = block;
    bits.nonAscii = static_cast<unsigned>(_mm_movemask_epi8(v));
    // Signed bytes: continuations are the ones below 0xC0 (-64).
    bits.continuations =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
    bits.carriageReturns = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    // Non-ASCII bytes are negative and never look like letters.
    const __m128i upper =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    block = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
#else
    for (std::size_t k = 0; k < blockSize; ++k) {
        const unsigned char b = block[k];
        bits.nonAscii |= static_cast<unsigned>(b >= 0x80) << k;
        bits.continuations |= static_cast<unsigned>(utf8::isContinuation(b)) << k;
        bits.carriageReturns |= static_cast<unsigned>(b == '\r') << k;
        if (b >= 'A' && b <= 'Z') {
            block[k] = static_cast<unsigned char>(b + ('a' - 'A'));
        }
    }
#endif
    return bits;
}

void storeBlock(char* to, const Block& block) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
#else
    std::memcpy(to, block.data(), blockSize);
#endif
}

// Notes which of a probe's byte classes occur in the blocks it is shown.
class ProbeCounter {
  public:
    explicit ProbeCounter(const ByteProbe* probe) : probe_(probe) {
#if defined(__SSE2__)
        if (probe_ != nullptr) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
                seen_[k] = _mm_setzero_si128();
                wanted_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe_->lanes[k].data()));
            }
        }
#endif
    }

    // The first `n` bytes of the block belong to the text.
    void add(const Block& block, std::size_t n) {
        if (probe_ == nullptr) {
            return;
        }
#if defined(__SSE2__)
        // 0xFF in the lanes at and after n when loaded from 16 - n: no class is that large.
        alignas(16) static constexpr std::array<unsigned char, 2 * blockSize> tailLanes{
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i classes =
            _mm_or_si128(_mm_and_si128(block, _mm_set1_epi8(0x3F)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(tailLanes.data() + blockSize - n)));
#pragma GCC unroll 8
        for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
            seen_[k] = _mm_or_si128(seen_[k], _mm_cmpeq_epi8(classes, wanted_[k]));
        }
#else
        for (std::size_t k = 0; k < n; ++k) {
            mask_ |= byteBit(block[k]);
        }
#endif
    }

    // Bytes written over the blocks already shown.
    void addBytes(std::string_view bytes) {
        mask_ |= byteMaskOf(bytes);
    }

    // The byte mask, exact on the probe's classes only; without a probe, every class.
    std::uint64_t mask() const {
        if (probe_ == nullptr) {
            return ~std::uint64_t{0};
        }
        std::uint64_t mask = mask_;
#if defined(__SSE2__)
        if (probe_ != nullptr) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < ByteProbe::capacity; ++k) {
                if (_mm_movemask_epi8(seen_[k]) != 0) {
                    mask |= std::uint64_t{1} << probe_->classes[k];
                }
            }
        }
#endif
        return mask;
    }

  private:
    const ByteProbe* probe_;
    std::uint64_t mask_ = 0;
#if defined(__SSE2__)
    __m128i seen_[ByteProbe::capacity];    // NOLINT: std::array drops the vector attributes
    __m128i wanted_[ByteProbe::capacity];  // NOLINT
#endif
};

// Folds the source's scalar at `at` (a lead byte) into `out`, which holds its bytes already; its
// length, or 0 when the text must take the slow path.
std::size_t foldScalar(const FoldTables& tables, std::string_view source, std::size_t at, char* out,
                       ProbeCounter& seen) {
    const auto byte = [&](std::size_t k) {
        return at + k < source.size() ? static_cast<unsigned char>(source[at + k]) : 0;
    };
    // Three-byte characters of a block where every character stands alone (most CJK).
    const unsigned char lead = byte(0);
    if (lead >= 0xE0 && lead < 0xF0 && tables.standaloneThreeByteBlock[lead & 0x0F] &&
        utf8::isContinuation(byte(1)) && utf8::isContinuation(byte(2))) {
        return 3;
    }
    std::size_t end = at;
    const std::optional<char32_t> c = decodeStrict(source, end);
    if (!c) {
        return 0;
    }
    switch (foldOf(*c)) {
        case ScalarFold::standalone:
            break;
        case ScalarFold::lowersToStandalone:
            encodeSameLength(static_cast<char32_t>(u_tolower(static_cast<UChar32>(*c))), out + at, end - at);
            seen.addBytes(std::string_view(out + at, end - at));
            break;
        case ScalarFold::complex:
            return 0;
    }
    return end - at;
}

}  // namespace

std::uint64_t byteMaskOf(std::string_view text) {
    std::uint64_t mask = 0;
    for (const char c : text) {
        mask |= byteBit(static_cast<unsigned char>(c));
    }
    return mask;
}

std::optional<ByteProbe> ByteProbe::of(std::uint64_t classMask) {
    const auto count = static_cast<std::size_t>(std::popcount(classMask));
    if (count == 0 || count > ByteProbe::capacity) {
        return std::nullopt;
    }
    ByteProbe probe;
    std::size_t k = 0;
    for (std::uint64_t rest = classMask; rest != 0; rest &= rest - 1) {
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

void FoldedText::assign(std::string_view source, const ByteProbe* probe) {
    // ASCII letters are lowered sixteen bytes at a time; then only the lead bytes of
    // multi-byte scalars are looked at one by one. A scalar that is not standalone, CR and
    // ill-formed UTF-8 take the slow path.
    const std::size_t size = source.size();
    text_.resize(size + blockSize);
    size_ = size;
    leads_.clear();
    char* const bytes = text_.data();
    ProbeCounter seen(probe);
    std::size_t continuations = 0;
    for (std::size_t block = 0; block < size; block += blockSize) {
        Block v = fetchBlock(source, block);
        const BlockBits bits = lowerAscii(v);
        if (bits.carriageReturns != 0) {
            return assignSlowly(source);
        }
        storeBlock(bytes + block, v);
        seen.add(v, std::min(blockSize, size - block));
        if (bits.nonAscii != 0) {
            continuations += bitCount16(bits.continuations);
            leads_.emplace_back(block, bits.nonAscii & ~bits.continuations);
        }
    }
    const FoldTables& tables = foldTables();
    std::size_t claimed = 0;
    for (const auto& [block, mask] : leads_) {
        for (unsigned leads = mask; leads != 0; leads &= leads - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(leads));
            const std::size_t length = foldScalar(tables, source, at, bytes, seen);
            if (length == 0) {
                return assignSlowly(source);
            }
            claimed += length - 1;
        }
    }
    // Every continuation byte belongs to the lead byte before it, or the text is ill-formed.
    if (claimed != continuations) {
        return assignSlowly(source);
    }
    standalone_ = true;
    length_ = size - continuations;
    byteMask_ = seen.mask();
}

bool FoldedText::isBoundary(std::size_t offset) const {
    if (offset >= size_) {
        return offset == size_;
    }
    return standalone_ ? !utf8::isContinuation(static_cast<unsigned char>(text_[offset]))
                       : clusterStarts_[offset] != 0;
}

std::size_t FoldedText::nextBoundary(std::size_t offset) const {
    if (standalone_) {
        return offset + utf8::sequenceLength(static_cast<unsigned char>(text_[offset]));
    }
    std::size_t next = offset + 1;
    while (next < size_ && clusterStarts_[next] == 0) {
        ++next;
    }
    return next;
}

std::string_view FoldedText::characterBefore(std::size_t offset) const {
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
    return text().substr(start, offset - start);
}

std::size_t FoldedText::charactersBefore(std::size_t offset) const {
    std::size_t count = 0;
    for (std::size_t k = 0; k < offset; ++k) {
        count += standalone_ ? !utf8::isContinuation(static_cast<unsigned char>(text_[k]))
                             : clusterStarts_[k] != 0;
    }
    return count;
}

std::size_t FoldedText::find(std::string_view needle, std::size_t from) const {
    const std::string_view text = this->text();
    for (std::size_t at = findBytes(text, needle, from); at != std::string_view::npos;
         at = findBytes(text, needle, at + 1)) {
        if (isBoundary(at) && isBoundary(at + needle.size())) {
            return at;
        }
    }
    return std::string_view::npos;
}

bool FoldedText::startsWith(std::string_view needle) const {
    return hasPrefix(text(), 0, needle) && isBoundary(needle.size());
}

bool FoldedText::hasCharacterAt(std::size_t offset, std::string_view character) const {
    return hasPrefix(text(), offset, character) && nextBoundary(offset) == offset + character.size();
}

void FoldedText::assignSlowly(std::string_view source) {
    const std::string valid = utf8::isValid(source) ? std::string(source) : utf8::repaired(source);
    text_ = unicode::toNFC(unicode::toLower(valid));
    size_ = text_.size();
    clusterStarts_.assign(size_ + 1, 0);
    const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(text_);
    for (const std::size_t b : boundaries) {
        clusterStarts_[b] = 1;
    }
    standalone_ = false;
    length_ = boundaries.empty() ? 0 : boundaries.size() - 1;
    byteMask_ = byteMaskOf(text_);
}

// Only four characters fold into ASCII (pinned by a test that folds every scalar): capital I
// with dot above, the Greek question mark, the Greek varia and the Kelvin sign.
bool mayFoldIntoAscii(std::string_view text) {
    static constexpr std::array<std::string_view, 4> sources{"\u0130", "\u037E", "\u1FEF", "\u212A"};
    const auto isSource = [&](std::size_t at) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](std::string_view c) { return hasPrefix(text, at, c); });
    };
#if defined(__SSE2__)
    for (std::size_t block = 0; block < text.size(); block += blockSize) {
        const __m128i v = fetchBlock(text, block);
        __m128i leads = _mm_setzero_si128();
        for (const std::string_view c : sources) {
            leads = _mm_or_si128(leads, _mm_cmpeq_epi8(v, _mm_set1_epi8(c[0])));
        }
        for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(leads)); hits != 0; hits &= hits - 1) {
            if (isSource(block + static_cast<std::size_t>(std::countr_zero(hits)))) {
                return true;
            }
        }
    }
    return false;
#else
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (isSource(at)) {
            return true;
        }
    }
    return false;
#endif
}

std::size_t findIgnoringAsciiCase(std::string_view text, unsigned char lower, std::size_t from) {
    const bool letter = lower >= 'a' && lower <= 'z';
    const unsigned char fold = letter ? 0x20 : 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(lower));
    const __m128i folding = _mm_set1_epi8(static_cast<char>(fold));
    for (; from < text.size(); from += blockSize) {
        // Lanes past the end read as NUL (a query can hold one): a hit there is none.
        const __m128i v = _mm_or_si128(fetchBlock(text, from), folding);
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        if (hits != 0) {
            const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(hits));
            return at < text.size() ? at : std::string_view::npos;
        }
    }
#else
    for (; from < text.size(); ++from) {
        if ((static_cast<unsigned char>(text[from]) | fold) == lower) {
            return from;
        }
    }
#endif
    return std::string_view::npos;
}

}  // namespace glimmet

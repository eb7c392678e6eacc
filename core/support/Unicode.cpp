/*
 * Answers property questions about single scalars and splits, counts, re-cases and normalises
 * UTF-8 text. The cluster functions share one walker, forEachBoundary, which hands ascending byte
 * offsets to a callback until the callback returns false. That walker uses one ICU iterator per
 * thread, so a callback must not start another walk. Counting, case mapping and normalisation
 * answer pure ASCII text without ICU; other text is converted to UTF-16 for the last two and back
 * again.
 */
#include "core/support/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>

#include "core/support/GraphemeClusterCounter.h"
#include "core/support/Utf8.h"

namespace glimmet::unicode {
namespace {

// Creating a break iterator costs far more than using one: keep one per thread.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation is stored as null for the rest of the thread's life: later walks take
        // the scalar fallback without trying again.
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

template <typename Visit>
void forEachBoundary(std::string_view text, Visit&& visit) {
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    // Opened over the UTF-8 bytes themselves, so the iterator's positions are byte offsets into
    // `text` and need no conversion.
    std::unique_ptr<UText, UTextCloser> ut(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (it == nullptr || U_FAILURE(status)) {
        // Without ICU data fall back to scalars, which is never worse than bytes.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            // The end is tested first, so text[i] is never read past it. A byte of the form
            // 10xxxxxx continues a scalar and is no boundary: "é" (C3 A9) gives 0 and 2.
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                if (!visit(i)) {
                    return;
                }
            }
        }
        return;
    }
    it->setText(ut.get(), status);
    // first() is offset 0, so even an empty text has one boundary.
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
        if (!visit(static_cast<std::size_t>(p))) {
            break;
        }
    }
    it->setText(icu::UnicodeString());
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

bool hasWhiteSpaceProperty(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isAlphabetic(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t c) {
    // Wider than isDecimalDigit: "½" and the ideograph "三" count here but not there.
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isPunctuation(char32_t c) {
    return u_ispunct(static_cast<UChar32>(c)) != 0;
}

bool isLetter(char32_t c) {
    return u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool isDecimalDigit(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isHan(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    // The script is looked up before `status` is tested, so the test sees the lookup's own result.
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isWordCharacterOfSpacedScript(char32_t c) {
    // Refused by block before any property is asked: a full-width "Ａ" (U+FF21) is a letter of
    // script Latin and would otherwise pass.
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0xFF00 && c <= 0xFFEF)) {
        return false;
    }
    const auto scalar = static_cast<UChar32>(c);
    const auto type = u_charType(scalar);
    // Marks are let through by category because u_isalnum is false for them; otherwise a combining
    // accent would break a word in two.
    if (!u_isalnum(scalar) && type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK &&
        type != U_ENCLOSING_MARK) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(scalar, &status)) {
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_KATAKANA_OR_HIRAGANA:
        case USCRIPT_BOPOMOFO:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_KHMER:
        case USCRIPT_MYANMAR:
        case USCRIPT_TIBETAN:
        case USCRIPT_YI:
            return false;
        // Shared characters end here too: ASCII digits have script Common and combining accents
        // Inherited, and both count as word characters.
        default:
            return U_SUCCESS(status);
    }
}

// The ranges start at U+3001, not U+3000: the ideographic space is whitespace and has to reach the
// property test.
bool isNonAsciiWhitespaceOrNewline(char32_t c) {
    // Ideographs, CJK punctuation and full-width forms are common and never space.
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3001 && c <= 0x303F) ||
        (c >= 0xFF01 && c <= 0xFF60)) {
        return false;
    }
    return c == 0x85 || c == 0x2028 || c == 0x2029 || hasWhiteSpaceProperty(c);
}

std::size_t graphemeCount(std::string_view text) {
    if (utf8::isAscii(text)) {
        // CR LF is the one ASCII cluster of two scalars.
        std::size_t n = text.size();
        // Written as i + 1 < size because size - 1 would wrap round on an empty text. "a\r\nb" has
        // four bytes and gives 3.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') {
                --n;
            }
        }
        return n;
    }
    // A text has no more clusters than bytes, so the count never stops early.
    return graphemeCountUpTo(text, text.size());
}

std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit) {
    if (const auto counted = countGraphemeClustersUpTo(text, limit)) {
        return *counted;
    }
    // Boundaries include the text's start, so the count reaches limit + 1 at boundary limit + 2.
    std::size_t boundaries = 0;
    // With limit 2 and five clusters, the fourth boundary stops the walk and the result is 3,
    // meaning "more than 2".
    forEachBoundary(text, [&](std::size_t) { return ++boundaries <= limit + 1; });
    return boundaries == 0 ? 0 : boundaries - 1;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> out;
    forEachBoundary(text, [&](std::size_t p) {
        out.push_back(p);
        return true;
    });
    if (out.empty()) {
        out.push_back(0);
    }
    return out;
}

// The boundary numbered `count` from zero ends the prefix: for "abc" and 2 the boundaries 0 and 1
// are passed and 2 is the end. A count of 0 stops at once with an empty view. The result points
// into `text` and lives no longer than it.
std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    std::size_t end = text.size();
    std::size_t seen = 0;
    forEachBoundary(text, [&](std::size_t p) {
        if (seen == count) {
            end = p;
            return false;
        }
        ++seen;
        return true;
    });
    return text.substr(0, end);
}

std::string toLower(std::string_view text) {
    if (utf8::isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    icu::UnicodeString s = fromUtf8(text);
    // The root locale keeps the result independent of the user's language, as the ASCII branch is;
    // Turkish rules would map "I" differently.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string toUpper(std::string_view text) {
    if (utf8::isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }
    icu::UnicodeString s = fromUtf8(text);
    // The length may change ("ﬁ", three bytes, becomes "FI", two), so offsets into the input do
    // not hold for the result.
    s.toUpper(icu::Locale::getRoot());
    return toUtf8(s);
}

std::string toNFC(std::string_view text) {
    if (utf8::isAscii(text)) {
        // ASCII text is already in form C.
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString normalized = nfc->normalize(fromUtf8(text), status);
    // A failure returns the text as it came, and the caller is not told.
    return U_SUCCESS(status) ? toUtf8(normalized) : std::string(text);
}

}  // namespace glimmet::unicode

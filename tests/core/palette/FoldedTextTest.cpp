#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/palette/FoldedText.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// What folding means, straight from ICU.
std::string icuFold(std::string_view text) {
    return unicode::toNFC(unicode::toLower(utf8::repaired(text)));
}

// Texts whose every byte prefix, shifted by 0 to 16 leading letters, must fold like ICU: block
// ends, lead bytes and cut sequences fall everywhere.
const std::vector<std::string> foldSamples{
    "Copy Clipboard ABCDEFGHIJKLMNOPQRSTUVWXYZ @[`{",
    "Polish \u00B7 Professional \u2192 LINE 0 \u21B5 \u2026",
    "CAF\u00C9 caf\u00E9 \u00C0\u00DE\u00FE \u0391\u0392\u0393",
    "\u590D\u5236 \u62F7\u8D1D \u95EEai \uD55C\uAD6D\uC5B4 \u3042\u30A2",
    "\u212Aelvin \u0130stanbul \u037E \u1FEF \u03A3\u039F\u03A3",
    "Cafe\u0301 Bru\u0302le\u0301e a\u0303q",
    "Alpha\r\nBeta\rGamma\n",
    "\U0001F44D\U0001F3FD Like \U0001F1FA\U0001F1F8 \U00010400\U00010428",
    "bad \xFF bytes \xC0\xAF overlong \xED\xA0\x80 surrogate \xE4\xB8 cut",
};

TEST(FoldedTextTest, FoldsLikeIcuAtEveryLengthAndAlignment) {
    FoldedText folded;  // reused, as the ranking does
    for (const std::string& sample : foldSamples) {
        for (std::size_t shift = 0; shift <= 16; ++shift) {
            const std::string text = std::string(shift, 'X') + sample;
            for (std::size_t n = 0; n <= text.size(); ++n) {
                const std::string_view source = std::string_view(text).substr(0, n);
                folded.assign(source);
                const std::string want = icuFold(source);
                ASSERT_EQ(folded.text(), want) << "prefix " << n << " of \"" << text << "\"";
                const std::vector<std::size_t> boundaries = unicode::graphemeBoundaries(want);
                ASSERT_EQ(folded.length(), boundaries.empty() ? 0 : boundaries.size() - 1) << want;
                const std::set<std::size_t> starts(boundaries.begin(), boundaries.end());
                for (std::size_t offset = 0; offset <= want.size(); ++offset) {
                    ASSERT_EQ(folded.isBoundary(offset), offset == 0 || starts.count(offset) == 1)
                        << "offset " << offset << " of \"" << want << "\"";
                }
            }
        }
    }
}

TEST(FoldedTextTest, ProbeNeverMissesAClassOfTheFoldedText) {
    // The folded bytes of "é" (C3 A9) differ from the source's "É" (C3 89): the probe must see
    // the folded ones. It may also report the source's (a filter may let too much through).
    const std::vector<std::string_view> probes{"c", "\u00E9", "\u6587\u672C", "x\u00E9z", "@"};
    FoldedText folded;
    for (const std::string_view probeText : probes) {
        const std::uint64_t classes = byteMaskOf(probeText);
        const std::optional<ByteProbe> probe = ByteProbe::of(classes);
        ASSERT_TRUE(probe.has_value());
        for (const std::string& sample : foldSamples) {
            for (std::size_t shift = 0; shift <= 16; ++shift) {
                const std::string text = std::string(shift, 'X') + sample;
                folded.assign(text, &*probe);
                const std::uint64_t present = byteMaskOf(icuFold(text)) & classes;
                EXPECT_TRUE(folded.mayHold(present))
                    << "probe \"" << probeText << "\", text \"" << text << "\"";
            }
        }
    }
    struct Case {
        std::string_view text;
        std::string_view probe;
        bool want;
    };
    const std::vector<Case> cases{
        {"Polish \u00B7 Professional", "c", false},
        {"Polish \u00B7 Professional and more than sixteen bytes", "c", false},
        {"CAF\u00C9", "\u00E9", true},
        {"\u6587", "\u672C", false},
        {"\u6587\u672C", "\u672C", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        const std::optional<ByteProbe> probe = ByteProbe::of(byteMaskOf(c.probe));
        folded.assign(c.text, &*probe);
        EXPECT_EQ(folded.mayHold(byteMaskOf(c.probe)), c.want)
            << "\"" << c.text << "\" for \"" << c.probe << "\"";
    }
    EXPECT_FALSE(ByteProbe::of(0).has_value());
    EXPECT_FALSE(ByteProbe::of(byteMaskOf("abcdefghi")).has_value()) << "nine classes";
    folded.assign("Copy");
    EXPECT_TRUE(folded.mayHold(byteMaskOf("zzz"))) << "without a probe every class may occur";
}

TEST(FoldedTextTest, SearchesStayOnCharacterBoundaries) {
    FoldedText folded;
    // q with a tilde has no composed form: one character of two scalars.
    folded.assign("Xq\u0303 xQt \u00C9e");
    EXPECT_EQ(folded.find("xq"), 5U) << "the first \"xq\" ends inside \"q\u0303\"";
    EXPECT_EQ(folded.find("xq", 6), std::string_view::npos);
    EXPECT_TRUE(folded.startsWith("x"));
    EXPECT_FALSE(folded.startsWith("xq"));
    EXPECT_EQ(folded.characterBefore(5), " ");
    EXPECT_EQ(folded.characterBefore(4), "q\u0303");
    EXPECT_EQ(folded.charactersBefore(5), 3U);
    EXPECT_TRUE(folded.hasCharacterAt(9, "\u00E9"));
    EXPECT_FALSE(folded.hasCharacterAt(1, "q"));
}

// Folding puts ASCII where there was none only for the characters mayFoldIntoAscii knows; ICU is
// asked about every scalar, so a new Unicode version cannot slip one past the ranking's filter.
TEST(FoldedTextTest, OnlyTheKnownCharactersFoldIntoAscii) {
    std::vector<char32_t> foldingIntoAscii;
    std::vector<char32_t> flagged;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        std::string text;
        utf8::append(text, c);
        const std::string fold = icuFold(text);
        if (std::any_of(fold.begin(), fold.end(),
                        [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
            foldingIntoAscii.push_back(c);
        }
        if (mayFoldIntoAscii(text)) {
            flagged.push_back(c);
        }
    }
    EXPECT_EQ(foldingIntoAscii, (std::vector<char32_t>{0x0130, 0x037E, 0x1FEF, 0x212A}));
    EXPECT_EQ(flagged, foldingIntoAscii);
    // Found at every offset within and across blocks; not fooled by their lead bytes alone.
    for (std::size_t shift = 0; shift <= 33; ++shift) {
        EXPECT_TRUE(mayFoldIntoAscii(std::string(shift, 'x') + "\u212A")) << shift;
        EXPECT_TRUE(mayFoldIntoAscii(std::string(shift, 'x') + "\u0130" + std::string(shift, 'y'))) << shift;
    }
    EXPECT_FALSE(mayFoldIntoAscii("\u2192 \u21B5 \u2026 \u0131 \u1FEE \u2129 plain"));
}

TEST(FoldedTextTest, FindIgnoringAsciiCase) {
    const std::string longText = std::string(40, '.') + "Q";
    struct Case {
        std::string_view text;
        unsigned char lower;
        std::size_t from;
        std::size_t want;
    };
    const std::vector<Case> cases{
        {"Copy", 'c', 0, 0},
        {"Copy", 'o', 0, 1},
        {"Copy", 'c', 1, std::string_view::npos},
        {"abcdefghijklmnopQ", 'q', 0, 16},
        {longText, 'q', 0, 40},
        {longText, 'q', 41, std::string_view::npos},
        {"x@y`", '`', 0, 3},  // not a letter: only itself
        {"x@y`", '@', 0, 1},
        {"\u00C9\u00E9", 'i', 0, std::string_view::npos},  // 0xC9 and 0xA9 are not letters
        {std::string_view("a\0b", 3), '\0', 0, 1},
        {"ab", 'b', 5, std::string_view::npos},
        {"", 'a', 0, std::string_view::npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findIgnoringAsciiCase(c.text, c.lower, c.from), c.want)
            << "\"" << c.text << "\" for '" << c.lower << "' from " << c.from;
    }
}

}  // namespace
}  // namespace glimmet

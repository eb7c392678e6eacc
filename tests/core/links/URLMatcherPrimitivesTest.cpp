/*
 * Tests the building blocks that the link scanners share: packed word keys, byte and token sets,
 * boundary checks, offset conversion, ordering of matches, deduplication and the record of covered
 * ranges. Simple rules are pinned by tables of input and answer. The parts with faster algorithms
 * are compared with a plain reference computed in the test, over many inputs from a random
 * generator with a fixed seed, so that a failure can be repeated. Ranges are half-open byte
 * offsets throughout: the end is the first byte not included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text/links/detail/URLMatcherPrimitives.h"

namespace glimmet::URLMatcher {
namespace {

// The bytes are packed with the first one highest, so "com" is 0x63, 0x6F, 0x6D read from left to
// right. Eight bytes fill the 64-bit key exactly; a ninth has no room, so a longer word gets no
// key instead of a cut one that could equal another word's. The empty word has none either.
TEST(URLMatcherPrimitivesTest, PacksWordsOfOneToEightBytesCaseFolded) {
    struct Case {
        std::string word;
        std::optional<std::uint64_t> key;
    };
    const Case cases[] = {
        {"Com", 0x636F6DU},          {"com", 0x636F6DU},    {"a", 0x61U}, {"ABCDEFGH", 0x6162636465666768U},
        {"abcdefghi", std::nullopt},                         // 9 bytes
        {"", std::nullopt},          {"\xC3\x89", 0xC389U},  // non-ASCII bytes are kept as they are
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packedLowercaseKey(c.word), c.key) << c.word;
    }
}

TEST(URLMatcherPrimitivesTest, ByteSetsHoldOnlyTheirAsciiMembers) {
    // The last two bytes of the literal are not ASCII and must be left out, not folded onto some
    // other member. Being constexpr, the set must also be computable at compile time.
    constexpr ByteSet set = asciiMask("a?\x7F\x01\xC3\xA9");
    // All 256 byte values are asked, so a lookup with a byte of 0x80 or more must answer false and
    // stay within the set.
    for (int b = 0; b < 256; ++b) {
        const bool expected = b == 'a' || b == '?' || b == 0x7F || b == 0x01;
        EXPECT_EQ(set.contains(static_cast<unsigned char>(b)), expected) << b;
    }
    EXPECT_EQ(asciiMask(""), ByteSet{});
}

TEST(URLMatcherPrimitivesTest, TokenSetsLookUpShortAndLongWordsByTheByteRule) {
    // The members straddle the eight-byte limit of a packed key: only "vscode-insiders" is longer,
    // which is what longCount counts below. Near misses such as "vscode-insider" and "vscod" make
    // sure that neither kind is matched by its beginning.
    const TokenSet set{"vscode", "vscode-insiders", "x", "Mixed"};
    struct Case {
        std::string word;
        bool member;
    };
    const Case cases[] = {
        {"vscode", true},
        {"VSCode", true},
        {"vscode-insiders", true},
        {"VSCode-Insiders", true},
        {"vscode-insider", false},
        {"x", true},
        {"", false},
        {"vscod", false},
        {"mixed", true},  // members fold like words
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.contains(c.word), c.member) << c.word;
    }
    // containsText compares without folding the text it is given, so "VSCode", which contains
    // accepts, is refused here.
    EXPECT_TRUE(set.containsText("vscode-insiders"));
    EXPECT_FALSE(set.containsText("VSCode"));
    EXPECT_EQ(set.size(), 4U);
    EXPECT_EQ(set.longCount(), 1U);
}

TEST(URLMatcherPrimitivesTest, LowercasesOnlyWhenAnAsciiCapitalIsPresent) {
    // The ASCII capital is only the trigger. Without one the text comes back as it is, even with a
    // capital Ü; with one the whole text is lowercased, the Ü included. A caller that needs every
    // capital folded cannot rely on this for text without ASCII capitals.
    EXPECT_EQ(lowercasedIfNeeded("\xC3\x9C.de"), "\xC3\x9C.de");  // Ü.de unchanged
    EXPECT_EQ(lowercasedIfNeeded("\xC3\x9C.DE"), "\xC3\xBC.de");  // Ü.DE -> ü.de
    EXPECT_EQ(lowercasedIfNeeded("\xC3\x89"
                                 "COLE.fr"),
              "\xC3\xA9"
              "cole.fr");
    EXPECT_EQ(lowercasedIfNeeded("plain"), "plain");
}

TEST(URLMatcherPrimitivesTest, FindsACapitalAtAnyPlaceAmongAnyBytes) {
    // Each byte value alone among lower-case letters, at every place of two eight-byte words and
    // the tail after them.
    for (int b = 0; b < 256; ++b) {
        // Nineteen bytes are two words of eight and a tail of three, so a capital must be found in
        // each word at each place and in the bytes left over.
        for (std::size_t at = 0; at < 19; ++at) {
            std::string text(19, 'z');
            text[at] = static_cast<char>(b);
            EXPECT_EQ(containsAsciiUpper(text), b >= 'A' && b <= 'Z') << b << " at " << at;
        }
    }
    // Neighbours of the range everywhere, and bytes whose low seven bits are capitals.
    EXPECT_FALSE(containsAsciiUpper(std::string(40, '@') + std::string(40, '[') + "\xC1\xDA\xC8"));
    EXPECT_FALSE(containsAsciiUpper(""));
}

// Letters, digits, plus, dot and hyphen can all be part of a scheme name, so after one of them the
// word is only the end of a longer name: "x-mailto" is another scheme. A bracket, a space or the
// start of the text is a boundary.
TEST(URLMatcherPrimitivesTest, SchemeWordNeedsABoundaryBeforeIt) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"(mailto", true},  {"mailto", true},   {"MailTo", true},   {"xmailto", false}, {"x-mailto", false},
        {"+mailto", false}, {".mailto", false}, {"7mailto", false}, {"ailto", false},   {" mailto", true},
    };
    for (const auto& c : cases) {
        // The second argument is the offset just past the word, here the end of the text.
        EXPECT_EQ(endsWithSchemeWord(c.text, static_cast<std::int64_t>(c.text.size()), "mailto"), c.expected)
            << c.text;
    }
    // An end of 7 in a text of six bytes must answer false and not read beyond it. On the next
    // line the end lies inside the text, and what follows it plays no part.
    EXPECT_FALSE(endsWithSchemeWord("mailto", 7, "mailto"));  // end beyond the buffer
    EXPECT_TRUE(endsWithSchemeWord("mailto:x", 6, "mailto"));
}

TEST(URLMatcherPrimitivesTest, CountsBytesEqualToACharacter) {
    EXPECT_EQ(countOccurrences(')', "a(b)c)"), 2U);
    EXPECT_EQ(countOccurrences(')', ""), 0U);
}

// Neighbouring code points with different answers stand side by side, such as U+3002 (true) beside
// U+3007 (false), so a range that is one too wide or too narrow shows up.
TEST(URLMatcherPrimitivesTest, RecognisesBoundaryCharactersOnlyWhenWhole) {
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"\xC2\xA0", true},
        {"\xC2\x85", true},
        {"\xC2\xA9", false},  // © is no boundary
        {"\xE1\x9A\x80", true},
        {"\xE2\x80\x80", true},
        {"\xE2\x80\x8A", true},
        {"\xE2\x80\x8B", false},  // zero-width space
        {"\xE2\x80\x98", true},
        {"\xE2\x80\x9D", true},
        {"\xE2\x80\xA8", true},
        {"\xE2\x80\xAF", true},
        {"\xE2\x81\x9F", true},
        {"\xE3\x80\x80", true},
        {"\xE3\x80\x82", true},
        {"\xE3\x80\x88", true},  // 〈
        {"\xE3\x80\x89", true},  // 〉
        {"\xE3\x80\x87", false},
        {"\xEF\xBC\x82", true},  // ＂
        {"\xEF\xBC\x9C", true},  // ＜
        {"\xEF\xBC\x9E", true},  // ＞
        {"\xEF\xBC\xBB", true},  // ［
        {"\xEF\xBC\xBD", true},  // ］
        {"\xEF\xBC\xBC", false},
        {"\xEF\xBD\x9B", true},  // ｛
        {"\xEF\xBD\x9C", true},  // ｜
        {"\xEF\xBD\x9D", true},  // ｝
        {"\xEF\xBD\x9E", true},  // ～
        {"\xEF\xBD\x9F", false},
        {"\xE3\x83\xBB", false},  // ・ ends a host only
        {"\xE3\x80\x8A", true},
        {"\xE3\x80\x91", true},
        {"\xE3\x80\x92", false},
        {"\xEF\xBC\x8C", true},
        {"\xEF\xBC\x9A", true},
        {"\xEF\xBC\x8D", false},
        {"\xE3\x80", false},  // truncated ideographic space
        {"a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUnicodeBoundaryAt(c.text, 0), c.expected) << c.text;
    }
    // An offset past the end is answered with false.
    EXPECT_FALSE(isUnicodeBoundaryAt("x", 5));
    // Hosts end at more characters than links do: the katakana middle dot is false in the table
    // above but true here. The last line cuts that same character after two of its three bytes,
    // and a part of a character must not count.
    EXPECT_TRUE(isHostBoundaryAt("\xE3\x83\xBB", 0));
    EXPECT_TRUE(isHostBoundaryAt("\xEF\xBD\x9C", 0));
    EXPECT_FALSE(isHostBoundaryAt("\xE3\x83\xBC", 0));
    EXPECT_FALSE(isHostBoundaryAt("\xE3\x83", 0));
}

// A link may directly follow a character of a script written without spaces, such as Han, Hiragana
// or Thai, but not one of a script that puts spaces between words, where it would start in the
// middle of a word. The function looks back from an offset at the character ending there, so each
// text is asked at its own end. Offset 0 and a stray continuation byte have no such character and
// give false.
TEST(URLMatcherPrimitivesTest, KnowsWhenAPositionFollowsAWordCharacter) {
    struct Case {
        std::string text;
        bool expected;  // at the end of the text
    };
    const Case cases[] = {
        {"b\xC3\xBC", true},         // ü
        {"\xD0\xB4", true},          // Cyrillic
        {"\xD8\xB9", true},          // Arabic
        {"\xEA\xB0\x80", true},      // Hangul
        {"\xF0\x9D\x90\x80", true},  // mathematical bold A
        {"e\xCC\x81", true},         // a combining mark
        {"\xE4\xB8\xAD", false},     // Han
        {"\xE3\x81\x82", false},     // Hiragana
        {"\xE3\x83\xBC", false},     // the prolonged sound mark
        {"\xE0\xB8\x81", false},     // Thai
        {"\xEF\xBD\x81", false},     // full-width a
        {"\xC2\xB7", false},         // middle dot
        {"\xE2\x80\x9D", false},     // closing quote
        {"a", false},                // ASCII: the byte sets decide
        {"", false},
        {"\xBC", false},  // a stray continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(followsSpacedWordCharacter(c.text, static_cast<std::int64_t>(c.text.size())), c.expected)
            << c.text;
    }
}

TEST(URLMatcherPrimitivesTest, ConvertsUtf16RangesToByteOffsets) {
    // "é" is one UTF-16 unit and two bytes, "😀" two units and four bytes.
    EXPECT_EQ(byteOffsets(2, 3, "\xC3\xA9 abc", false), (ByteRange{3, 6}));
    // In ASCII text units and bytes coincide, so the flag may skip the conversion. The next line
    // gives the same answer with the flag off.
    EXPECT_EQ(byteOffsets(2, 3, "x abc", true), (ByteRange{2, 5}));
    EXPECT_EQ(byteOffsets(2, 3, "x abc", false), (ByteRange{2, 5}));
    // The emoji takes units 0 and 1 and bytes 0 to 3, the space unit 2 and byte 4, so unit 3 is
    // the letter at byte 5.
    EXPECT_EQ(byteOffsets(3, 1, "\xF0\x9F\x98\x80 a", false), (ByteRange{5, 6}));
    EXPECT_EQ(byteOffsets(1, 1, "\xF0\x9F\x98\x80 a", false), std::nullopt);  // splits the pair
    // Here the end falls between the two halves of the pair; a range cut there has no byte offset,
    // whichever of its ends it is.
    EXPECT_EQ(byteOffsets(0, 1, "\xF0\x9F\x98\x80 a", false), std::nullopt);
    EXPECT_EQ(byteOffsets(0, 2, "\xF0\x9F\x98\x80 a", false), (ByteRange{0, 4}));
    EXPECT_EQ(byteOffsets(3, 5, "abc", false), std::nullopt);
    // The bounds are checked on the ASCII path as well: 1 + 5 is more than three bytes.
    EXPECT_EQ(byteOffsets(1, 5, "abc", true), std::nullopt);
    // An empty range at the very end is valid, since the end offset may equal the size.
    EXPECT_EQ(byteOffsets(3, 0, "abc", true), (ByteRange{3, 3}));
}

TEST(URLMatcherPrimitivesTest, SortsByStartThenLongerFirstKeepingTies) {
    std::vector<PositionedMatch> matches = {
        {{5, 9}, "late"}, {{0, 3}, "short"}, {{0, 7}, "long"}, {{0, 3}, "short-second"}, {{2, 4}, "mid"},
    };
    std::vector<std::string> byOrder;
    // The indices refer to the vector as it stands now, so they must be used before the sort below
    // moves the elements.
    for (const std::uint32_t index : positionOrder(matches)) {
        byOrder.push_back(matches[index].value);
    }
    sortPositionedMatches(matches);
    std::vector<std::string> values;
    for (const auto& m : matches) {
        values.push_back(m.value);
    }
    // Start 0 comes first, and there the range to 7 precedes the two to 3. Those two are equal in
    // position and keep their input order, "short" before "short-second".
    EXPECT_EQ(values, (std::vector<std::string>{"long", "short", "short-second", "mid", "late"}));
    EXPECT_EQ(byOrder, values);
}

// The values in the order positionOrder gives, and in the order sortPositionedMatches leaves.
std::pair<std::vector<std::string>, std::vector<std::string>> valuesInBothOrders(
    std::vector<PositionedMatch> matches) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    // The vector is this function's own copy, and it is read through the indices before the sort
    // changes what they point at.
    for (const std::uint32_t index : positionOrder(matches)) {
        out.first.push_back(matches[index].value);
    }
    sortPositionedMatches(matches);
    for (const auto& m : matches) {
        out.second.push_back(m.value);
    }
    return out;
}

TEST(URLMatcherPrimitivesTest, PositionOrderIsTheStableSortWhateverTheRunsOfTheInput) {
    // As scanners leave them: each scanner's matches ascending, scanner after scanner; and shapes
    // with no order at all.
    const auto scannerRuns = [](std::mt19937& random, int runs) {
        std::vector<PositionedMatch> matches;
        for (int r = 0; r < runs; ++r) {
            // Each run starts afresh between 0 and 20, so the runs overlap and have to be merged,
            // not just joined.
            std::int64_t start = std::uniform_int_distribution<std::int64_t>(0, 20)(random);
            // The count may be 0, so a run can also be empty.
            for (int k = std::uniform_int_distribution<int>(0, 40)(random); k > 0; --k) {
                const std::int64_t length = std::uniform_int_distribution<std::int64_t>(0, 12)(random);
                // The value is the match's number in the order of creation. It is unique, so two
                // matches of equal range that swap places are noticed.
                matches.push_back({{start, start + length}, std::to_string(matches.size())});
                // A step of 0 gives neighbours with the same start and unrelated lengths, so even
                // a single run may break the longer-first rule.
                start += std::uniform_int_distribution<std::int64_t>(0, 15)(random);
            }
        }
        return matches;
    };
    const auto shuffled = [&scannerRuns](std::mt19937& random, int runs) {
        std::vector<PositionedMatch> matches = scannerRuns(random, runs);
        // Shuffling gives input with no runs to make use of.
        std::shuffle(matches.begin(), matches.end(), random);
        return matches;
    };
    const auto descending = [&scannerRuns](std::mt19937& random, int runs) {
        std::vector<PositionedMatch> matches = scannerRuns(random, runs);
        // Reversal also turns round the matches of equal range, and the stable order must then
        // follow the reversed input, not the numbers in the values.
        std::reverse(matches.begin(), matches.end());
        return matches;
    };
    using Shape = std::function<std::vector<PositionedMatch>(std::mt19937&, int)>;
    const std::pair<const char*, Shape> shapes[] = {
        {"scanner runs", scannerRuns}, {"shuffled", shuffled}, {"descending", descending}};
    std::mt19937 random(69);
    for (const auto& [name, shape] : shapes) {
        // With 0 runs the input is empty, which both orderings must accept.
        for (const int runs : {0, 1, 2, 3, 7, 12}) {
            for (int round = 0; round < 20; ++round) {
                // Both results come from the same copy of the input, so the comparison needs no
                // separately known order.
                const auto [byOrder, sorted] = valuesInBothOrders(shape(random, runs));
                ASSERT_EQ(byOrder, sorted) << name << ", " << runs << " runs, round " << round;
            }
        }
    }
}

TEST(URLMatcherPrimitivesTest, FirstOfEachValueIsPositionOrderLessTheRepeats) {
    // Scanner runs over a text of a few words, so that values repeat at many places, under other
    // ranges, and as held copies (never repeats); each run in order of position, the runs not.
    const std::string text = "a.example b.example a.example A.example b.example a.example";
    const std::string_view bytes = text;
    std::mt19937 random(69);
    for (int round = 0; round < 200; ++round) {
        std::vector<PositionedMatch> matches;
        for (int run = std::uniform_int_distribution<int>(0, 6)(random); run > 0; --run) {
            std::int64_t start = std::uniform_int_distribution<std::int64_t>(0, 10)(random);
            for (int k = std::uniform_int_distribution<int>(0, 30)(random); k > 0; --k) {
                // Each word is nine letters and a space, so the six words start at multiples of
                // ten: a draw of 3 gives offset 30, "A.example".
                const auto word =
                    static_cast<std::size_t>(10 * std::uniform_int_distribution<int>(0, 5)(random));
                // The range is drawn apart from the word, so the same value turns up under
                // different ranges, and a range says nothing about the value it carries.
                const std::int64_t length = std::uniform_int_distribution<std::int64_t>(0, 4)(random);
                const int form = std::uniform_int_distribution<int>(0, 3)(random);
                MatchValue value = form == 0   ? MatchValue::joined("https://", bytes.substr(word, 9))
                                   : form == 1 ? MatchValue::asciiLowered(bytes.substr(word, 9))
                                   : form == 2 ? MatchValue::joinedEscapingZone({}, bytes.substr(word, 9), 2)
                                               : MatchValue(std::string(bytes.substr(word, 9)));
                matches.push_back({{start, start + length}, std::move(value)});
                start += std::uniform_int_distribution<std::int64_t>(0, 3)(random);
            }
        }
        std::vector<std::uint32_t> expected;
        RepeatedValueFilter repeats(matches.size());
        // The filter remembers what it has been asked, so it must see each value once and in
        // position order. Then the index kept for a repeated value is its first place in the text,
        // which need not be its first place in the vector.
        for (const std::uint32_t index : positionOrder(matches)) {
            if (!repeats.repeated(matches[index].value)) {
                expected.push_back(index);
            }
        }
        // The indices themselves are compared, not the values, so keeping a later copy of the same
        // value would fail.
        ASSERT_EQ(firstOfEachValueInPositionOrder(matches), expected) << "round " << round;
    }
}

TEST(URLMatcherPrimitivesTest, CoveredRangesAcrossWordsAgreeWithALinearWalk) {
    // Ranges that start and end on and beside the edges of the sixty-four-bit words, and span several.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        CoveredRanges covered;
        std::vector<ByteRange> appended;
        // Counting down to 0 from a remainder of 0 to 4 makes one to five ranges, so the record is
        // not empty here.
        for (int i = static_cast<int>(random() % 5); i >= 0; --i) {
            // The starts are 0, 64, 128 and 192, one less or one more, and the maximum lifts the
            // -1 to 0. Both remainders are made signed before the subtraction, since the generator
            // yields unsigned numbers.
            const std::int64_t start =
                std::max<std::int64_t>(0, 64 * static_cast<std::int64_t>(random() % 4) +
                                              static_cast<std::int64_t>(random() % 3) - 1);
            // The length may be 0, and an empty range covers nothing, or up to 199, which reaches
            // across several words.
            const ByteRange r{start, start + static_cast<std::int64_t>(random() % 200)};
            covered.append(r);
            appended.push_back(r);
        }
        // The largest possible end is 193 + 199 = 392, so the last positions asked have nothing
        // covered after them and must give no next position.
        for (std::int64_t s = 0; s < 460; ++s) {
            bool linearCovered = false;
            std::optional<std::int64_t> linearNext;
            for (const auto& r : appended) {
                linearCovered = linearCovered || (r.start <= s && s < r.end);
            }
            for (std::int64_t t = s; t < 460 && !linearNext; ++t) {
                for (const auto& r : appended) {
                    if (r.start <= t && t < r.end) {
                        linearNext = t;
                    }
                }
            }
            ASSERT_EQ(covered.covers(s), linearCovered) << s << " round " << round;
            // A covered position is its own next covered position, as the reference search begins
            // at s itself.
            ASSERT_EQ(covered.nextCovered(s), linearNext) << s << " round " << round;
        }
    }
}

TEST(URLMatcherPrimitivesTest, CanonicalKeyFoldsOnlySchemeAndHost) {
    struct Case {
        std::string link;
        std::string key;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM/Path?Q=A#F", "https://example.com/Path?Q=A#F"},
        {"https://example.com/Path", "https://example.com/Path"},
        {"http://User:Pw@Host.COM:8080/X", "http://User:Pw@host.com:8080/X"},
        {"MAILTO:Someone", "mailto:Someone"},
        {"http://[FE80::1%En0]:80/A", "http://[fe80::1%en0]:80/A"},
        {"http://\xC3\x9C.de/", "http://\xC3\x9C.de/"},  // capitals, but no ASCII capital
        {"http://\xC3\x9C"
         "X.de/",
         "http://\xC3\xBCx.de/"},
        {"no colon here", "no colon here"},
        {"HTTP://", "http://"},
        {"http://example.com/", "http://example.com/"},
        {"http://a.com/", "http://a.com/"},
        {"x:", "x:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalDeduplicationKey(c.link), c.key) << c.link;
    }
    // The point of the key: links that differ only in the case of scheme or host count as one,
    // while the pair after it differs in its path and must stay two.
    EXPECT_EQ(canonicalDeduplicationKey("HTTP://EXAMPLE.com/a"),
              canonicalDeduplicationKey("http://example.COM/a"));
    EXPECT_NE(canonicalDeduplicationKey("http://example.com/A"),
              canonicalDeduplicationKey("http://example.com/a"));
}

// Thousands of keys, many repeated, some prefixes of others and the empty one: the set must say
// "new" exactly where a plain set does, through every growth of its table.
TEST(URLMatcherPrimitivesTest, DeduplicationKeysAnswerAsASetThroughEveryGrowth) {
    std::mt19937 random(85);
    std::uniform_int_distribution<int> pick(0, 2999);
    DeduplicationKeys keys;
    std::set<std::string> reference;
    for (int i = 0; i < 20000; ++i) {
        const int n = pick(random);
        std::string key = n == 0 ? std::string() : "http://h" + std::to_string(n % 700) + ".example/";
        key.append(static_cast<std::size_t>(n % 3), 'a');
        // Both inserts return true only when the key is new, so each repeat is checked at the
        // moment it arrives.
        EXPECT_EQ(keys.insert(key), reference.insert(key).second) << i;
    }
    // At most 700 * 3 + 1 = 2101 different keys can occur, the one being the empty key. More than
    // 2000 of them shows that the table really had to grow.
    EXPECT_GT(reference.size(), 2000u);
}

// The ordered union must answer exactly as a walk over the appended list does.
bool linearOverlaps(const std::vector<ByteRange>& ranges, ByteRange c) {
    for (const auto& r : ranges) {
        // Ranges that only touch do not overlap, and empty ranges in the list are passed over. The
        // candidate itself must not be empty: {12, 12} inside {10, 20} would count as overlapping
        // here, while CoveredRanges answers false for it.
        if (r.end > r.start && c.start < r.end && r.start < c.end) {
            return true;
        }
    }
    return false;
}

TEST(URLMatcherPrimitivesTest, CoveredRangesAgreeWithALinearWalk) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        CoveredRanges covered;
        std::vector<ByteRange> appended;
        for (int i = 0; i < 12; ++i) {
            const std::int64_t start = random() % 60;
            const ByteRange r{start, start + static_cast<std::int64_t>(random() % 8)};
            covered.append(r);
            appended.push_back(r);
        }
        // ranges() gives back the list as it was appended, in the same order, with overlapping and
        // empty ranges neither merged nor dropped.
        EXPECT_EQ(covered.ranges(), appended);
        // No range can end beyond 59 + 7 = 66, so the last positions lie past everything covered.
        for (std::int64_t s = 0; s < 70; ++s) {
            bool linearCovered = false;
            for (const auto& r : appended) {
                linearCovered = linearCovered || (r.start <= s && s < r.end);
            }
            EXPECT_EQ(covered.covers(s), linearCovered) << s;
            // The end starts one past s, which keeps every candidate non-empty as linearOverlaps
            // requires.
            for (std::int64_t e = s + 1; e < 72; e += 3) {
                EXPECT_EQ(covered.overlaps({s, e}), linearOverlaps(appended, {s, e})) << s << " " << e;
            }
        }
    }
}

// Scanners ask in rising order and claim as they go; the answers must not depend on what was asked
// before.
TEST(URLMatcherPrimitivesTest, CoveredRangesAnswerRightBetweenAppends) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        CoveredRanges covered;
        std::vector<ByteRange> appended;
        std::int64_t position = 0;
        for (int step = 0; step < 40; ++step) {
            // Zero claims a range anywhere, also behind the position; one claims at or after it;
            // two moves the position forward by up to 4 and asks; three jumps anywhere and asks.
            // The jumps back are needed to show that an answer does not depend on the order of the
            // questions.
            const auto action = random() % 4;
            if (action == 0) {
                const std::int64_t start = random() % 80;
                const ByteRange r{start, start + static_cast<std::int64_t>(random() % 10)};
                covered.append(r);
                appended.push_back(r);
            } else if (action == 1) {
                // A claim at or after the scanner's position, as a left-to-right scanner makes.
                const std::int64_t start = position + static_cast<std::int64_t>(random() % 6);
                const ByteRange r{start, start + 1 + static_cast<std::int64_t>(random() % 6)};
                covered.append(r);
                appended.push_back(r);
            } else {
                position = action == 2 ? position + static_cast<std::int64_t>(random() % 5)
                                       : static_cast<std::int64_t>(random() % 90);
                std::optional<std::int64_t> linearEnd;
                // Follows the covered stretch from the position until a whole pass adds nothing.
                // One pass is not enough, as the ranges are in order of appending: with {20, 25}
                // before {10, 20} and position 10, the first pass reaches 20, the second 25, and
                // the third changes nothing.
                for (bool grew = true; grew;) {
                    grew = false;
                    for (const auto& r : appended) {
                        // Until some range contains the position, the position itself is looked
                        // for; after that the search goes on from the end reached so far.
                        const std::int64_t from = linearEnd.value_or(position);
                        if (r.start <= from && from < r.end && (!linearEnd || r.end > *linearEnd)) {
                            linearEnd = r.end;
                            grew = true;
                        }
                        // A range that starts exactly at the end reached continues the stretch, as
                        // no byte lies uncovered between the two.
                        if (linearEnd && r.start <= *linearEnd && r.end > *linearEnd && r.start < r.end) {
                            linearEnd = r.end;
                            grew = true;
                        }
                    }
                }
                // If no range contains the position, linearEnd is still unset, and coveredEnd must
                // return no value as well.
                EXPECT_EQ(covered.coveredEnd(position), linearEnd) << round << " " << position;
                const ByteRange candidate{position, position + 1 + static_cast<std::int64_t>(random() % 7)};
                EXPECT_EQ(covered.overlaps(candidate), linearOverlaps(appended, candidate)) << round;
            }
        }
    }
}

// The first two ranges touch at 20 and so form one stretch, which is why asking at 10 gives 25 and
// not 20. Asking at 25, the end itself, gives nothing, because the end is not covered.
TEST(URLMatcherPrimitivesTest, CoveredEndIsTheEndOfTheCoveredStretch) {
    CoveredRanges covered;
    covered.append({10, 20});
    covered.append({20, 25});
    covered.append({40, 45});
    EXPECT_EQ(covered.coveredEnd(9), std::nullopt);
    EXPECT_EQ(covered.coveredEnd(10), 25);
    EXPECT_EQ(covered.coveredEnd(24), 25);
    EXPECT_EQ(covered.coveredEnd(25), std::nullopt);
    EXPECT_EQ(covered.coveredEnd(44), 45);
    // The candidate fills the gap between the stretches exactly and touches both, yet shares no
    // byte with either.
    EXPECT_FALSE(covered.overlaps({25, 40}));
    EXPECT_TRUE(covered.overlaps({24, 26}));
    // An empty candidate overlaps nothing, even in the middle of a covered range.
    EXPECT_FALSE(covered.overlaps({12, 12}));
    // The size counts the ranges appended, not the two stretches they form.
    EXPECT_EQ(covered.size(), 3U);
}

}  // namespace
}  // namespace glimmet::URLMatcher

#include <gtest/gtest.h>

#include <string>

#include "core/text/detail/BoundedRegex.h"

namespace glimmet {
namespace {

using Search = BoundedRegex::Search;
using Span = BoundedRegex::Scanner::Span;

// Nested quantifiers that fail at the end: exponential backtracking on a run of "a".
constexpr const char* kCatastrophic = "(a+)+b";

TEST(BoundedRegexTest, RefusesPatternsThatDoNotCompileAndLimitsBelowOne) {
    EXPECT_FALSE(BoundedRegex::compile("(", 10).has_value());
    EXPECT_FALSE(BoundedRegex::compile("[a-", 10).has_value());
    EXPECT_FALSE(BoundedRegex::compile("a", 0).has_value());
    EXPECT_TRUE(BoundedRegex::compile("a", 1).has_value());
}

TEST(BoundedRegexTest, SearchesAnywhereWithIcuSyntax) {
    struct Case {
        std::string pattern;
        std::string text;
        Search expected;
    };
    const Case cases[] = {
        {"b", "abc", Search::found},
        {"^b", "abc", Search::notFound},      // no multi-line option
        {"a.c", "a\nc", Search::notFound},    // "." stops at a line break
        {"(?i)ABC", "xabcx", Search::found},  // case folding on request only
        {"ABC", "xabcx", Search::notFound},   //
        {"\\s",
         "a\xE3\x80\x80"
         "b",
         Search::found},  // ideographic space is white space
        {"\xE4\xBD\xA0", "\xE4\xBD\xA0\xE5\xA5\xBD", Search::found},
        {"b", "", Search::notFound},
    };
    for (const auto& c : cases) {
        const auto regex = BoundedRegex::compile(c.pattern, 10);
        ASSERT_TRUE(regex) << c.pattern;
        EXPECT_EQ(regex->search(c.text), c.expected) << c.pattern << " on " << c.text;
    }
}

TEST(BoundedRegexTest, ReportsARunawaySearchAsTimedOutInsteadOfFinishingIt) {
    const auto regex = BoundedRegex::compile(kCatastrophic, 1);
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->search(std::string(40, 'a')), Search::timedOut);
    // The same pattern answers quickly where it can.
    EXPECT_EQ(regex->search("aaab"), Search::found);
    EXPECT_EQ(regex->search("aaa"), Search::notFound);
}

TEST(BoundedRegexTest, SearchesShareOneBudget) {
    const auto runaway = BoundedRegex::compile(kCatastrophic, 2);
    const auto cheap = BoundedRegex::compile("b", 2);
    ASSERT_TRUE(runaway && cheap);
    const std::u16string trap = toUtf16(std::string(40, 'a'));
    // Five units of thirty searches' worth: the runaway search takes its own limit each time.
    BoundedRegex::WorkBudget budget{5};
    EXPECT_EQ(runaway->search(trap, budget), Search::timedOut);
    EXPECT_EQ(budget.remaining, 3);
    EXPECT_EQ(cheap->search(u"ab", budget), Search::found);  // less than a unit
    EXPECT_EQ(budget.remaining, 3);
    EXPECT_EQ(runaway->search(trap, budget), Search::timedOut);
    EXPECT_EQ(runaway->search(trap, budget), Search::timedOut);
    EXPECT_EQ(budget.remaining, 0);
    // Nothing left: no search runs, not even one that would be quick.
    EXPECT_EQ(cheap->search(u"ab", budget), Search::timedOut);

    // A long search that finishes pays for the units it used.
    const auto scan = BoundedRegex::compile("(?:^|\\s)sudo\\s+", 50);
    ASSERT_TRUE(scan);
    BoundedRegex::WorkBudget large{100};
    EXPECT_EQ(scan->search(toUtf16(std::string(60000, ' ')), large), Search::notFound);
    EXPECT_LT(large.remaining, 99);
    EXPECT_GT(large.remaining, 50);
}

TEST(BoundedRegexTest, ScannerWalksEveryMatchInUtf16Offsets) {
    const auto regex = BoundedRegex::compile("(x)|(y+)", 10);
    ASSERT_TRUE(regex);
    // U+1F600 takes two UTF-16 units, "é" one.
    const std::u16string text = toUtf16("\xF0\x9F\x98\x80x \xC3\xA9yy");
    BoundedRegex::Scanner scanner(*regex);
    scanner.reset(text);

    ASSERT_TRUE(scanner.next());
    EXPECT_EQ(scanner.group(0), (Span{2, 1}));
    EXPECT_EQ(scanner.group(1), (Span{2, 1}));
    EXPECT_EQ(scanner.group(2), std::nullopt);  // took no part

    ASSERT_TRUE(scanner.next());
    EXPECT_EQ(scanner.group(0), (Span{5, 2}));
    EXPECT_EQ(scanner.group(1), std::nullopt);
    EXPECT_EQ(scanner.group(3), std::nullopt);  // no such group

    EXPECT_FALSE(scanner.next());
    EXPECT_FALSE(scanner.timedOut());
    EXPECT_EQ(scanner.group(0), std::nullopt);
}

TEST(BoundedRegexTest, ScannerStopsAtATimeOutAndResetRestoresTheBudget) {
    const auto regex = BoundedRegex::compile(std::string("x|") + kCatastrophic, 1);
    ASSERT_TRUE(regex);
    const std::u16string hostile = toUtf16("x" + std::string(40, 'a'));
    BoundedRegex::Scanner scanner(*regex);
    scanner.reset(hostile);
    ASSERT_TRUE(scanner.next());  // the "x" before the trap
    EXPECT_FALSE(scanner.next());
    EXPECT_TRUE(scanner.timedOut());
    EXPECT_FALSE(scanner.next());  // stays stopped

    const std::u16string plain = u"xx";
    scanner.reset(plain);
    EXPECT_FALSE(scanner.timedOut());
    EXPECT_TRUE(scanner.next());
    EXPECT_TRUE(scanner.next());
    EXPECT_FALSE(scanner.next());
}

TEST(BoundedRegexTest, ConvertsBetweenUtf8AndUtf16) {
    const std::string texts[] = {"", "abc", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xF0\x9F\x98\x80 x"};
    for (const auto& text : texts) {
        EXPECT_EQ(toUtf8(toUtf16(text)), text);
    }
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80").size(), 2u);
    EXPECT_EQ(toUtf8(toUtf16("a\xFF")), "a\xEF\xBF\xBD");  // invalid byte becomes U+FFFD
}

}  // namespace
}  // namespace glimmet

/*
 * Checks a filter that removes think blocks from text arriving in pieces. Each feed adds a chunk
 * and tells whether the visible text grew, while a possible tag start or an incomplete character
 * is held back until later input settles it. After the last chunk, finish decides what happens to
 * the held rest. The central rule is that the way the input is cut must not change the final text,
 * which the split tests check against one single feed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/ThinkTagFilter.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// Gives the reference result for the split tests. It is not the same as stripThinkTags, which also
// trims trailing blanks; the filter keeps them.
std::string filterWhole(std::string_view text) {
    ThinkTagFilter filter;
    filter.feed(text);
    filter.finish();
    return filter.visibleText();
}

TEST(ThinkTagFilterTest, StripsBlocksFromWholeText) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Blocks do not nest: the first closing tag ends the block, so in
    // "<think>a<think>b</think>c</think>d" the rest "c</think>d" stays. An unclosed block hides
    // everything after it. Only the outer blanks are trimmed, so removing a block between two
    // spaces leaves both.
    const Case cases[] = {
        {"<think>plan</think>Hello", "Hello"},
        {"<THINK>x</Think>y", "y"},
        {"a < b", "a < b"},
        {"Answer <thin", "Answer <thin"},
        {"Intro <think>never closed", "Intro"},
        {"<think>never closed", ""},
        {"<think>a<think>b</think>c</think>d", "c</think>d"},
        {"\n\n  Hello", "Hello"},
        {"\n \u0301Answer", "Answer"},  // a blank with a combining mark is one blank character
        {"  <think>x</think>\n\n  Answer  \n", "Answer"},
        {"a</think>b", "a</think>b"},  // a closing tag outside a block is plain text
        {"x <think>1</think> y <think>2</think> z", "x  y  z"},
        {"\xE3\x80\x80\xE2\x80\xA8<think>想</think>答案", "答案"},  // ideographic space, line separator
        {"<thinking>kept</thinking>", "<thinking>kept</thinking>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stripThinkTags(c.input), c.expected) << c.input;
    }
}

TEST(ThinkTagFilterTest, ReportsWhenVisibleTextGrows) {
    struct Step {
        const char* chunk;
        bool grew;
        const char* visible;
    };
    // "ok" followed by "<" reports no growth because the bracket might open a tag; the "b" then
    // rules that out and releases both as "<b". Leading blanks stay hidden until real text comes,
    // but blanks after it show at once, as in "Hi \n".
    const std::vector<std::vector<Step>> sequences = {
        {{"<thi", false, ""}, {"nk>plan</th", false, ""}, {"ink>\n\nAnswer", true, "Answer"}},
        {{"Hello <", true, "Hello "}, {"think>x</think> world", true, "Hello  world"}},
        {{"\n\n  ", false, ""}, {"  Hi", true, "Hi"}, {" \n", true, "Hi \n"}},
        {{"<Th", false, ""}, {"INK>x</THI", false, ""}, {"nk>y", true, "y"}},
        {{"ok", true, "ok"}, {"", false, "ok"}, {"<", false, "ok"}, {"b", true, "ok<b"}},
        // A character cut between deliveries is held back until it is whole.
        {{"\xE4\xBD", false, ""}, {"\xA0", true, "\xE4\xBD\xA0"}},
    };
    for (const auto& steps : sequences) {
        ThinkTagFilter filter;
        std::string trace;
        for (const Step& step : steps) {
            // The trace collects the chunks so far, so a failure message shows the whole path to
            // the failing step.
            trace += std::string("|") + step.chunk;
            EXPECT_EQ(filter.feed(step.chunk), step.grew) << trace;
            EXPECT_EQ(filter.visibleText(), step.visible) << trace;
        }
    }
}

TEST(ThinkTagFilterTest, FinishShowsHeldTailOnlyOutsideBlock) {
    ThinkTagFilter outside;
    outside.feed("Answer <thin");
    EXPECT_EQ(outside.visibleText(), "Answer ");
    outside.finish();
    EXPECT_EQ(outside.visibleText(), "Answer <thin");

    // Here the held "</thi" belongs to the hidden block, so finish drops it, and the filter still
    // reports being inside the block.
    ThinkTagFilter inside;
    inside.feed("A<think>b</thi");
    inside.finish();
    EXPECT_EQ(inside.visibleText(), "A");
    EXPECT_TRUE(inside.insideThink());

    // Bytes of a character that never completed come out as one replacement character.
    ThinkTagFilter cut;
    cut.feed("ab\xE4\xBD");
    EXPECT_EQ(cut.visibleText(), "ab");
    cut.finish();
    EXPECT_EQ(cut.visibleText(), "ab\xEF\xBF\xBD");
}

// Each text has places where a cut can do harm: inside tags of mixed case, inside multi-byte
// characters, before a combining accent, in leading blanks, and in a tag left unfinished at the
// end.
const char* const splitFixtures[] = {
    "<think>plan</think>Hello",
    "  \n<THINK>计划 😀</Think>\n\n答案：你好 <think>x</think>世界",
    "Hello <think>a<think>b</think>c</think>d <",
    "a < b <th <thinking> </thin",
    "\xE3\x80\x80 lead\xE2\x80\xA8 <think>\xF0\x9F\x98\x80</think>é\xCC\x81",
    "Answer <thin",
    "<think>never closed <",
    "x</think>y<think>",
};

TEST(ThinkTagFilterTest, EverySplitInTwoGivesTheWholeResult) {
    for (const std::string fixture : splitFixtures) {
        const std::string expected = filterWhole(fixture);
        // Cuts are byte positions, so they also fall inside characters; both ends are included,
        // which feeds an empty first or second half.
        for (std::size_t cut = 0; cut <= fixture.size(); ++cut) {
            ThinkTagFilter filter;
            filter.feed(std::string_view(fixture).substr(0, cut));
            // A copy is needed here, since the text shown after the first half is compared once
            // the filter has moved on.
            const std::string afterFirst = filter.visibleText();
            filter.feed(std::string_view(fixture).substr(cut));
            filter.finish();
            EXPECT_EQ(filter.visibleText(), expected) << fixture << " cut at " << cut;
            // What was shown early is never taken back and never ends inside a character.
            EXPECT_TRUE(expected.starts_with(afterFirst)) << fixture << " cut at " << cut;
            EXPECT_TRUE(utf8::isValid(afterFirst)) << fixture << " cut at " << cut;
        }
    }
}

TEST(ThinkTagFilterTest, EverySplitInThreeAndByteByByteGiveTheWholeResult) {
    for (const std::string fixture : splitFixtures) {
        const std::string expected = filterWhole(fixture);
        for (std::size_t first = 0; first <= fixture.size(); ++first) {
            // Starting at `first` allows an empty middle piece. The 12 bytes of "Answer <thin"
            // give 13 * 14 / 2 = 91 pairs of cuts.
            for (std::size_t second = first; second <= fixture.size(); ++second) {
                ThinkTagFilter filter;
                filter.feed(std::string_view(fixture).substr(0, first));
                filter.feed(std::string_view(fixture).substr(first, second - first));
                filter.feed(std::string_view(fixture).substr(second));
                filter.finish();
                ASSERT_EQ(filter.visibleText(), expected) << fixture << " cut at " << first << ", " << second;
            }
        }
        ThinkTagFilter bytewise;
        for (const char byte : fixture) {
            // The view points at the loop variable and is good for this one call only, so the
            // filter has to copy whatever it holds back.
            bytewise.feed(std::string_view(&byte, 1));
            ASSERT_TRUE(utf8::isValid(bytewise.visibleText())) << fixture;
        }
        bytewise.finish();
        EXPECT_EQ(bytewise.visibleText(), expected) << fixture;
    }
}

// The result is the length of the longest end of the text that could still grow into the tag,
// ignoring case; this is the part a filter must hold back. "abc <THI" gives 4, and "<<" gives 1
// because only the second bracket can start a tag.
TEST(ThinkTagFilterTest, PartialTagSuffixLength) {
    struct Case {
        const char* text;
        const char* tag;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abc <", "<think>", 1},     {"abc <THI", "<think>", 4}, {"<think", "<think>", 6},
        {"x<think>", "<think>", 0},  // the whole tag is never a partial one
        {"abc", "<think>", 0},       {"", "<think>", 0},         {"</thin", "</think>", 6},
        {"a</THINK", "</think>", 7}, {"<<", "<think>", 1},       {"<th\xC3\xA9", "<think>", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(partialTagSuffixLength(c.text, c.tag), c.expected) << c.text << " / " << c.tag;
    }
}

}  // namespace
}  // namespace glimmet

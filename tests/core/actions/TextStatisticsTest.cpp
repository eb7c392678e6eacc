/*
 * Checks the counts that TextTransformer::statistics takes from a text and the wording that
 * TextStatistics builds from them. Tables pair a text with all seven numbers, so a change to one
 * counting rule shows up beside the counts it must leave alone. The reading-time test sends
 * generated texts through the same call and follows the result into the last line of the report.
 * The other tests compare whole summaries and reports, in English for false and in Chinese for
 * true.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/actions/TextStatistics.h"

namespace glimmet {
namespace {

// A separator goes before each word but the first, so the text holds exactly count words with no
// blank at either end; zero gives the empty text.
std::string repeatedWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "word" : " word";
    }
    return text;
}

TEST(TextStatisticsTest, CountsMixedChineseAndEnglishText) {
    struct Case {
        std::string text;
        TextStatistics expected;  // chars, non-blank, words, CJK, lines, bytes, seconds
    };
    // Characters are what a reader sees, not code points: a flag built from two code points is
    // one. Each CJK character is also a word of its own, so abc plus two of them gives 1 + 2 = 3
    // words. Apostrophes, straight or curly, stay inside a word, while a hyphen or a point splits
    // it. Some literals are cut after an escape because a hex escape takes in every hex digit that
    // follows, and the next b or c would join it.
    const Case cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0}},
        {"hi there", {8, 7, 2, 0, 1, 8, 1}},
        {" \n\t \r\n", {5, 0, 0, 0, 0, 6, 0}},  // CR LF is one character
        {"\xE4\xBD\xA0\xE5\xA5\xBD world", {8, 7, 3, 2, 1, 12, 1}},
        {"abc\xE6\x97\xA5\xE6\x9C\xAC", {5, 5, 3, 2, 1, 9, 1}},  // a CJK character closes the word
        {"don't it\xE2\x80\x99s", {10, 9, 2, 0, 1, 12, 1}},
        {"e-mail", {6, 6, 2, 0, 1, 6, 1}},
        {"3.14", {4, 4, 2, 0, 1, 4, 1}},
        {"a\r\nb", {3, 2, 2, 0, 3, 4, 1}},                    // CR LF separates twice
        {"\n\nfirst\nsecond\n\n", {16, 11, 2, 0, 2, 16, 1}},  // edge lines do not count
        {"a\xE2\x80\xA8"
         "b\xC2\x85"
         "c",
         {5, 3, 3, 0, 3, 8, 1}},
        // Kana and Hangul count as CJK; a full-width comma does not and closes nothing.
        {"\xE3\x81\x8B\xE3\x82\xAB\xEA\xB0\x80\xEF\xBC\x8C", {4, 4, 3, 3, 1, 12, 1}},
        // Extension A; emoji with modifiers and flags are one character each.
        {"\xE3\x90\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3",
         {3, 3, 1, 1, 1, 19, 1}},
        {"e\xCC\x81t\xC3\xA9", {3, 3, 1, 0, 1, 6, 1}},
        {"\xE4\xB8\xAD\xE6\x96\x87 and English, \xE6\xB7\xB7\xE6\x8E\x92\xE3\x80\x82",
         {19, 16, 6, 4, 1, 29, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextTransformer::statistics(c.text), c.expected) << c.text;
    }
}

TEST(TextStatisticsTest, EstimatesReadingTime) {
    struct Case {
        int latinWords;
        int cjkCharacters;
        std::int64_t seconds;
        std::string englishTime;
        std::string chineseTime;
    };
    // The figures fit 220 Latin words or 350 CJK characters a minute: 110 / 220 + 175 / 350 is one
    // minute, 60 seconds. 200 words take 54.5 seconds and round to 55; a single word takes 0.27
    // and is raised to 1. The empty text has 0 seconds, yet its report still says 1. From 60
    // seconds on the report uses whole minutes, so 1364 / 60 = 22.7 reads as 23.
    const Case cases[] = {
        {0, 0, 0, "~1 sec", "\xE7\xBA\xA6 1 \xE7\xA7\x92"},
        {1, 0, 1, "~1 sec", "\xE7\xBA\xA6 1 \xE7\xA7\x92"},
        {200, 0, 55, "~55 sec", "\xE7\xBA\xA6 55 \xE7\xA7\x92"},
        {218, 0, 59, "~59 sec", "\xE7\xBA\xA6 59 \xE7\xA7\x92"},
        {220, 0, 60, "~1 min", "\xE7\xBA\xA6 1 \xE5\x88\x86\xE9\x92\x9F"},
        {330, 0, 90, "~2 min", "\xE7\xBA\xA6 2 \xE5\x88\x86\xE9\x92\x9F"},  // 1.5 rounds up
        {5000, 0, 1364, "~23 min", "\xE7\xBA\xA6 23 \xE5\x88\x86\xE9\x92\x9F"},
        {0, 350, 60, "~1 min", "\xE7\xBA\xA6 1 \xE5\x88\x86\xE9\x92\x9F"},
        {110, 175, 60, "~1 min", "\xE7\xBA\xA6 1 \xE5\x88\x86\xE9\x92\x9F"},
    };
    for (const auto& c : cases) {
        std::string text = repeatedWords(c.latinWords);
        // These follow the last word without a blank, which is enough because the first one ends
        // that word.
        for (int i = 0; i < c.cjkCharacters; ++i) {
            text += "\xE5\xAD\x97";
        }
        const TextStatistics stats = TextTransformer::statistics(text);
        EXPECT_EQ(stats.wordCount, c.latinWords + c.cjkCharacters) << c.latinWords << "/" << c.cjkCharacters;
        EXPECT_EQ(stats.estimatedReadingSeconds, c.seconds) << c.latinWords << "/" << c.cjkCharacters;
        const std::string english = stats.detailedReport(false);
        const std::string chinese = stats.detailedReport(true);
        // The line break in front of the label makes sure the reading time stands on a line of its
        // own, the last one.
        EXPECT_TRUE(english.ends_with("\nEst. Reading Time: " + c.englishTime)) << english;
        EXPECT_TRUE(chinese.ends_with(
            "\n\xE9\xA2\x84\xE8\xAE\xA1\xE9\x98\x85\xE8\xAF\xBB\xE6\x97\xB6\xE9\x97\xB4\xEF\xBC\x9A" +
            c.chineseTime))
            << chinese;
    }
}

TEST(TextStatisticsTest, WritesTheSummaryLine) {
    const TextStatistics stats = TextTransformer::statistics("hi there");
    EXPECT_EQ(stats.compactSummary(false), "8 chars \xC2\xB7 2 words \xC2\xB7 1 line \xC2\xB7 8 B");
    EXPECT_EQ(stats.compactSummary(true),
              "8 \xE5\xAD\x97\xE7\xAC\xA6 \xC2\xB7 2 \xE8\xAF\x8D \xC2\xB7 1 \xE8\xA1\x8C \xC2\xB7 8 B");
    // Filled by hand in field order. The byte count is beyond the 32-bit range and must still
    // print in full; the zeros sit in fields the summary does not show.
    const TextStatistics large{1234567, 0, 1000000, 0, 20000, 9876543210, 0};
    EXPECT_EQ(
        large.compactSummary(false),
        "1234567 chars \xC2\xB7 1000000 words \xC2\xB7 20000 lines \xC2\xB7 9876543210 B");  // no grouping
    // One of a kind is singular in English; Chinese has no plural.
    struct Case {
        const char* text;
        const char* english;
    };
    // Zero takes the plural as well: only a count of exactly one drops the s.
    for (const Case& c : {Case{"a", "1 char \xC2\xB7 1 word \xC2\xB7 1 line \xC2\xB7 1 B"},
                          Case{"", "0 chars \xC2\xB7 0 words \xC2\xB7 0 lines \xC2\xB7 0 B"},
                          Case{"a b\nc", "5 chars \xC2\xB7 3 words \xC2\xB7 2 lines \xC2\xB7 5 B"}}) {
        EXPECT_EQ(TextTransformer::statistics(c.text).compactSummary(false), c.english) << c.text;
    }
    EXPECT_EQ(TextTransformer::statistics("a").compactSummary(true),
              "1 \xE5\xAD\x97\xE7\xAC\xA6 \xC2\xB7 1 \xE8\xAF\x8D \xC2\xB7 1 \xE8\xA1\x8C \xC2\xB7 1 B");
}

TEST(TextStatisticsTest, WritesTheDetailedReportInBothLanguages) {
    // The line break is a character but also a blank: 2 + 1 + 5 + 1 + 8 = 17 in all, and 14
    // without the break and the two spaces. Two CJK characters and three Latin words make 5 words,
    // and the size is 6 + 6 + 1 + 8 = 21 bytes.
    const TextStatistics stats = TextTransformer::statistics("\xE4\xBD\xA0\xE5\xA5\xBD world\nline two");
    EXPECT_EQ(stats.detailedReport(false),
              "Characters (with spaces): 17\n"
              "Characters (no spaces): 14\n"
              "Words (Latin + CJK): 5\n"
              "CJK Characters: 2\n"
              "Lines: 2\n"
              "UTF-8 Size: 21 bytes\n"
              "Est. Reading Time: ~1 sec");
    EXPECT_EQ(stats.detailedReport(true),
              "字符数（含空白）：17\n"
              "字符数（不含空白）：14\n"
              "词数（中英混排）：5\n"
              "中文 / CJK 字符：2\n"
              "行数：2\n"
              "UTF-8 字节大小：21 bytes\n"
              "预计阅读时间：约 1 秒");
}

// The replacement character separates words, so a and b count as two. The size is that of the
// repaired text, 1 + 3 + 1 = 5, not the three bytes passed in.
TEST(TextStatisticsTest, RepairsInvalidUtf8BeforeCounting) {
    // The stray byte becomes one replacement character of three bytes.
    EXPECT_EQ(TextTransformer::statistics("a\xFF"
                                          "b"),
              (TextStatistics{3, 3, 2, 0, 1, 5, 1}));
}

}  // namespace
}  // namespace glimmet

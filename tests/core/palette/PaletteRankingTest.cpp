/*
 * Pins down, number by number, how a query scores against a palette entry and how scores order a
 * list. Several tests feed tables of query, entry and expected score to one checker; a score is
 * the sum of what the query words earn from title, keywords or subtitle, plus one bonus for the
 * entry's category. Other tests call the word and subsequence scorers directly, without that
 * bonus. The last test rebuilds whole-query scores from single words, so the hand-computed tables
 * fix the values and the comparison fixes the consistency.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/palette/PaletteRanking.h"

namespace glimmet {
namespace {

using Category = PaletteItem::Category;
using ActionPaletteEngine::fuzzyScore;
using ActionPaletteEngine::subsequenceScore;
using ActionPaletteEngine::tokenScore;

// The default id suffices where just the score is checked; the ranking test passes distinct ids to
// tell entries with equal titles apart.
PaletteItem entry(Category category, std::string title, std::string subtitle = {}, std::string keywords = {},
                  std::string id = "entry") {
    PaletteItem item;
    item.id = std::move(id);
    item.category = category;
    item.title = std::move(title);
    item.subtitle = std::move(subtitle);
    item.searchKeywords = std::move(keywords);
    return item;
}

// Positions in this string enter the expected scores: it has 20 characters, with 拷 at 15 and 制 at
// 19, so editing it changes the sums worked out below.
const std::string copyKeywords = "copy clipboard 拷贝 复制";

// An absent want means that the entry must be dropped, which is different from a low or even
// negative score.
struct ScoreCase {
    const char* name;
    std::string query;
    PaletteItem item;
    std::optional<std::int64_t> want;
};

void expectScores(const std::vector<ScoreCase>& cases) {
    for (const auto& c : cases) {
        // Non-fatal, so one wrong row does not hide the rows after it.
        EXPECT_EQ(fuzzyScore(c.query, c.item), c.want) << c.name << " (query \"" << c.query << "\")";
    }
}

// Scores are written as rule value, minus a distance, plus category bonus. A prefix loses the
// title's length: "co" in "Copy" gives 820 - 4 + 50 = 866. A match further in loses its position:
// "natural" starts at character 9 of "Polish · Natural", so 700 - 9 + 40 = 731, with 700 for a
// word start and 620 for the middle of a word. Keyword and subtitle matches lose nothing for
// position.
TEST(PaletteRankingTest, LadderOfMatchKindsWithHandComputedScores) {
    const PaletteItem copy = entry(Category::action, "Copy", "Copy selection to clipboard", copyKeywords);
    expectScores({
        {"exact title", "copy", copy, 1000 + 50},
        {"exact title, typed in capitals", "COPY", copy, 1000 + 50},
        {"title prefix", "co", copy, 820 - 4 + 50},
        {"inside the title after a letter", "py", copy, 620 - 2 + 50},
        {"inside the title after a space", "natural", entry(Category::ai, "Polish · Natural"), 700 - 9 + 40},
        {"inside the title after a middle dot", "natural", entry(Category::ai, "Ask AI·Natural"),
         700 - 7 + 40},
        {"inside the title after a line feed", "beta", entry(Category::custom, "Alpha\nBeta"), 700 - 6 + 35},
        {"keyword start", "clip", copy, 560 + 50},
        {"first keyword", "cop", entry(Category::action, "Duplicate", "", "copy"), 560 + 50},
        {"keyword inside a word", "board", copy, 480 + 50},
        {"subtitle", "selection", copy, 400 + 50},
        // c at the start (12 + 4), p after a gap (4), y adjacent (8) = 28, one extra character.
        {"letters in order in the title", "cpy", copy, 27 + 320 + 50},
        // "copy" has no room for d; in the keywords c 16, p 4, y 8, d 4 = 32, minus 20 - 4 extra.
        {"letters in order in the keywords", "cpyd", copy, 16 + 220 + 50},
        {"two words sum", "copy clip", copy, 1000 + 560 + 50},
        {"words may repeat", "copy copy", copy, 1000 + 1000 + 50},
        {"no match anywhere", "xyz", copy, std::nullopt},
        {"one word failing drops the entry", "copy zzz", copy, std::nullopt},
    });
}

// Positions count whole grapheme clusters. In "👍🏽 Like" the toned thumb is character 0 and the
// space 1, so L is at 2 and the score is 700 - 2 + 35 = 733; counting bytes would put it at 9. A
// match may not end inside a cluster either, which is why q finds nothing in a title whose q
// carries a tilde.
TEST(PaletteRankingTest, CountsUserPerceivedCharactersNotBytesOrScalars) {
    const PaletteItem copy = entry(Category::action, "Copy", "", copyKeywords);
    const PaletteItem polishZh = entry(Category::ai, "润色 · 流畅自然", "以「流畅自然」风格流式润色选中文本");
    expectScores({
        {"Chinese keyword start", "复", copy, 560 + 50},
        {"Chinese keyword inside", "制", copy, 480 + 50},
        // 拷 at 15 after a space (12 + 4), 制 at 19 after a gap (4); 20 - 2 extra characters.
        {"Chinese letters in order", "拷制", copy, 2 + 220 + 50},
        {"Chinese title prefix", "润", polishZh, 820 - 9 + 40},
        {"Chinese word after the dot", "流畅", polishZh, 700 - 5 + 40},
        {"Chinese inside the title", "自然", polishZh, 620 - 7 + 40},
        {"Chinese subtitle only", "文本", polishZh, 400 + 40},
        {"emoji with skin tone is one character", "like", entry(Category::custom, "👍🏽 Like"),
         700 - 2 + 35},
        {"CR LF is one character", "beta", entry(Category::custom, "Alpha\r\nBeta"), 700 - 6 + 35},
        {"flags are one character each", "fr", entry(Category::search, "🇺🇸🇫🇷 fr"), 700 - 3 + 25},
        {"decomposed title matches a composed query", "brû",
         entry(Category::custom, "Cre\u0300me Bru\u0302le\u0301e"), 700 - 6 + 35},
        {"composed title matches a decomposed query", "bru\u0302", entry(Category::custom, "Crème Brûlée"),
         700 - 6 + 35},
        {"a base letter does not match inside its accented character", "q",
         entry(Category::action, "aq\u0303"), std::nullopt},
        {"Greek capitals lower-case in the root locale", "οδός", entry(Category::custom, "ΟΔΌΣ"), 1000 + 35},
        {"accented capitals lower-case", "café", entry(Category::custom, "CAFÉ"), 1000 + 35},
        {"the Kelvin sign lower-cases to k", "k", entry(Category::custom, "\u212A"), 1000 + 35},
        {"the Kelvin sign in a subtitle", "k", entry(Category::custom, "Title", "\u212A"), 400 + 35},
        {"the Kelvin sign in keywords", "kelvin", entry(Category::custom, "Title", "", "\u212Aelvin"),
         560 + 35},
        {"the Greek question mark is a semicolon", "a;b", entry(Category::custom, "A\u037EB"), 1000 + 35},
        {"dotted capital I lower-cases to two scalars", "i\u0307", entry(Category::custom, "\u0130"),
         1000 + 35},
        {"Hangul syllables are characters", "국어", entry(Category::custom, "한국어"), 620 - 1 + 35},
    });
}

// The prefix deduction stops at 100, so a 202-character title still gives 720 + 50 = 770. The
// position deduction goes on: with 700 characters in front the total is 620 - 700 + 50 = -30, and
// that is still a match. In "xab ab" the search settles on position 1, although the later "ab"
// starts a word and would earn 700 - 4.
TEST(PaletteRankingTest, TitleLengthAndPositionBoundsAndNegativeTotals) {
    const std::string longTail(200, 'x');
    const std::string longHead(700, 'x');
    expectScores({
        {"prefix of a 4-character title", "ab", entry(Category::action, "abcd"), 820 - 4 + 50},
        {"prefix length counted at most as 100", "ab", entry(Category::action, "ab" + longTail), 720 + 50},
        {"prefix of exactly 100 characters", "ab", entry(Category::action, "ab" + std::string(98, 'x')),
         720 + 50},
        {"far inside a long title goes below zero", "abc", entry(Category::action, longHead + "abc"),
         620 - 700 + 50},
        {"first occurrence decides", "ab", entry(Category::action, "xab ab"), 620 - 1 + 50},
    });
}

// The ends are trimmed of tabs and line breaks as well as spaces, yet words are separated by
// spaces alone. A query with nothing left scores a flat 1: the instant entry gets 1, not 401, so
// an empty query does not favour a category.
TEST(PaletteRankingTest, QueryTrimmingAndWordSplitting) {
    const PaletteItem copy = entry(Category::action, "Copy", "", copyKeywords);
    expectScores({
        {"spaces around and between words", "  copy   clip ", copy, 1000 + 560 + 50},
        {"line breaks around the query", "\n\tcopy\r\n", copy, 1000 + 50},
        {"a tab is part of the word", "copy\tclip", copy, std::nullopt},
        {"white space only scores 1 without bonus", " \t\n ", copy, 1},
        {"empty query scores 1", "", entry(Category::instant, "x"), 1},
    });
}

// Two words would make a second bonus visible: for action the total must be 1000 + 560 + 50 =
// 1610, not 1660.
TEST(PaletteRankingTest, CategoryBonusIsAddedOnce) {
    const std::vector<std::pair<Category, std::int64_t>> bonuses = {
        {Category::instant, 400},  {Category::contextual, 90}, {Category::action, 50}, {Category::ai, 40},
        {Category::transform, 20}, {Category::search, 25},     {Category::custom, 35},
    };
    for (const auto& [category, bonus] : bonuses) {
        EXPECT_EQ(fuzzyScore("copy clip", entry(category, "Copy", "", copyKeywords)), 1000 + 560 + bonus)
            << rawValue(category);
    }
}

// A matched character earns 4, then 8 and 12 as an unbroken run reaches two and three, and 12 more
// at a word start; each haystack character beyond the needle's count costs 1. So "abc" in "abcd"
// gives 16 + 8 + 12 - 1 = 35. For "az" with 50 letters between, 16 + 4 - 50 would be -30, and the
// floor lifts it to 1.
TEST(PaletteRankingTest, SubsequenceScores) {
    struct Case {
        std::string needle;
        std::string haystack;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {"cpy", "copy", 27},
        {"abc", "abcd", 12 + 4 + 8 + 12 - 1},
        {"abc", "abc", 36},
        // s at the start, c after "_" earns the word-start bonus again.
        {"sc", "snake_case", 16 + 16 - 8},
        {"kc", "kebab-case", 16 + 16 - 8},
        {"wc", "word count", 16 + 16 - 8},
        {"ab", "xaxb", 4 + 4 - 2},
        // A streak restarts after a gap: a 16, b 8 (adjacent), d 4 after the gap.
        {"abd", "abcd", 16 + 8 + 4 - 1},
        {"az", "a" + std::string(50, 'b') + "z", 1},  // never below 1
        {"ce\u0301", "café", 12 + 4 + 4 - 2},
        {"cé", "cafe\u0301", 12 + 4 + 4 - 2},
        {"👍🏽a", "👍🏽xa", 16 + 4 - 1},
        {"abc", "ab", std::nullopt},  // haystack shorter than the needle
        {"a", "", std::nullopt},
        {"ab", "ba", std::nullopt},  // haystack used up after the a
        {"ab", "ax", std::nullopt},
        {"👍", "👍🏽x", std::nullopt},  // the thumb alone is not the toned thumb
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subsequenceScore(c.needle, c.haystack), c.want) << c.needle << " in " << c.haystack;
    }
}

// Arguments are word, title, subtitle and keywords, in that order, and the result carries no
// category bonus.
TEST(PaletteRankingTest, TokenScoreTakesTheFirstRuleThatApplies) {
    // The title outranks the keywords and the subtitle even where they hold the word at a start.
    EXPECT_EQ(tokenScore("py", "copy", "py", "py"), 618);
    // The title no longer matches, and the keywords are weakened step by step: a keyword start
    // gives 560, a match inside a keyword 480, and with no keyword match the subtitle is left to
    // give 400.
    EXPECT_EQ(tokenScore("py", "cat", "py", "py"), 560);
    EXPECT_EQ(tokenScore("py", "cat", "py", "happy"), 480);
    EXPECT_EQ(tokenScore("py", "cat", "py", "dog"), 400);
    // A title subsequence outranks a keyword subsequence.
    EXPECT_EQ(tokenScore("pz", "pxz", "", "p-z"), 12 + 4 + 4 - 1 + 320);
    // The letters earn the same 19 points as in the title case above, but on a base of 220 instead
    // of 320.
    EXPECT_EQ(tokenScore("pz", "cat", "", "pxz"), 12 + 4 + 4 - 1 + 220);
    EXPECT_EQ(tokenScore("pz", "cat", "", "dog"), std::nullopt);
}

// For "copy" the contextual entry scores 1090, the two action entries 1050 each, and "Copy Text"
// 820 - 9 + 20 = 831; "Cut" has no match and is left out. The tie at 1050 must be settled by input
// order, so an unstable sort on score alone would not do.
TEST(PaletteRankingTest, RankKeepsMatchesByScoreAndEqualScoresInCandidateOrder) {
    const std::vector<PaletteItem> candidates = {
        entry(Category::action, "Cut", "", "cut 剪切", "cut"),
        entry(Category::action, "Copy", "", copyKeywords, "copy"),
        entry(Category::action, "Copy", "", copyKeywords, "copy-again"),
        entry(Category::contextual, "Copy", "", "", "copy-contextual"),
        entry(Category::transform, "Copy Text", "", "", "copy-text"),
    };
    const auto ids = [](const std::vector<PaletteItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) {
            out.push_back(item.id);
        }
        return out;
    };
    EXPECT_EQ(ids(PaletteQuery("copy").rank(candidates)),
              (std::vector<std::string>{"copy-contextual", "copy", "copy-again", "copy-text"}));
    // A blank query scores each entry 1, so the whole list comes back in input order instead of an
    // empty one.
    EXPECT_EQ(ids(PaletteQuery("  ").rank(candidates)),
              (std::vector<std::string>{"cut", "copy", "copy-again", "copy-contextual", "copy-text"}));
    EXPECT_TRUE(PaletteQuery("nothing matches").rank(candidates).empty());
    EXPECT_TRUE(PaletteQuery(" \n").isEmpty());
    EXPECT_FALSE(PaletteQuery("a").isEmpty());
}

// A whole query first rules out, unfolded, the texts its ASCII words cannot match in, and folds
// the rest noting only its own bytes; word by word, every text is folded and searched. Both must
// agree wherever the non-ASCII bytes, capitals, CR, the characters that fold into ASCII and the
// text's end fall.
TEST(PaletteRankingTest, QueryScoresAgreeWithWordByWordScoresOnLongMixedTexts) {
    const std::vector<std::string> texts{
        "Translate The Selected Paragraph Into English",
        "translate the selected paragraph into english please",
        "Stream AI polish in Professional style",
        "Polish \u00B7 Professional grammar proofread",
        "\u2192 line 0 of the selected text with helloworld \u6587\u672C and caf\u00E9 \u21B5 line \u2026",
        "ask ai chat llm ChatGPT \u684C\u9762\u7248 chatgpt-desktop \u95EEai \u63D0\u95EE",
        "abcdefghijklmnop\u00E9qrstuvwxyzABCDEFGHIJKLMNOP",
        "ABCDEFGHIJKLMNO\u00C9PQRSTUVWXYZ abcdefghijklmno",
        "Line with a carriage return\r\nand more words after it",
        "Cafe\u0301 combining accent after sixteen bytes of text",
        "json format pretty print indent minify sort keys",
        "kebab-case snake_case camelCase TitleCase UPPERCASE",
        "0123456789abcdef0123456789ABCDEF0123456789",
        "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@ @@@@",
        "\u212Aelvin Scale \u037E semicolon \u1FEF varia \u0130stanbul",
        "KELVIN scale; SEMICOLON` varia istanbul",
    };
    const std::vector<std::string> queries{
        "c",         "co",           "cpy",     "trans", "polish", "\u590D\u5236 cpy",
        "json fmt",  "caf\u00E9",    "\u00E9q", "o p",   "@",      "pqrstuvwxyzabcdefg",
        "line more", "\u6587\u672C", "kelvin",  "k;",    "`v",     "i",
        "scale ;"};
    for (const std::string& query : queries) {
        for (std::size_t t = 0; t < texts.size(); ++t) {
            const std::string& title = texts[t];
            // The offsets 3 and 7 let each of the 16 texts serve as title, subtitle and keywords
            // in turn, next to different neighbours.
            const std::string& subtitle = texts[(t + 3) % texts.size()];
            const std::string& keywords = texts[(t + 7) % texts.size()];
            // Starting from the bonus counts it once; after one word without a score, want stays
            // nullopt whatever follows.
            std::optional<std::int64_t> want = ActionPaletteEngine::categoryBonus(Category::action);
            std::size_t start = 0;
            while (start <= query.size()) {
                // After the last space find gives npos, and min turns that into the query's
                // length, so the last word is taken whole and start then passes the end. Queries
                // here need single spaces between words and none at the ends, since a doubled
                // space would send an empty word to tokenScore.
                const std::size_t end = std::min(query.find(' ', start), query.size());
                const auto score = tokenScore(query.substr(start, end - start), title, subtitle, keywords);
                want = score && want ? std::optional<std::int64_t>(*want + *score) : std::nullopt;
                start = end + 1;
            }
            EXPECT_EQ(fuzzyScore(query, entry(Category::action, title, subtitle, keywords)), want)
                << "query \"" << query << "\", title \"" << title << "\"";
        }
    }
}

}  // namespace
}  // namespace glimmet

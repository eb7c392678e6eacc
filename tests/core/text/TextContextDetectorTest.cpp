/*
 * Runs literal texts through the analysis, compares fields of the resulting TextAnalysis, and
 * tests the helpers scanHints, lineCount and isEdgePunctuation directly. The path cases call
 * analyze with a fake file system from filesAt; nearly everything else goes through analyzeText,
 * which looks up no files. The results depend on each other: a text over the scan limit keeps its
 * counts and trimmed copy but gets no findings, and a pure link leaves singleWord and mathResult
 * empty. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/text/TextContextDetector.h"
#include "core/text/detail/AnalysisSteps.h"
#include "tests/support/TextFixtures.h"

namespace glimmet::TextContextDetector {
namespace {

using Texts = std::vector<std::string>;

// A file system holding exactly the given paths.
PathMatcher::FileExists filesAt(std::set<std::string> paths) {
    // The set is moved into the lambda because the parameter dies when filesAt returns; a capture
    // by reference would dangle. Lookup compares whole strings, so "/tmp/dir/" does not match
    // "/tmp/dir".
    return [paths = std::move(paths)](const std::string& path) { return paths.count(path) > 0; };
}

// The fixed home folder keeps results independent of the account that runs the tests.
TextAnalysis analyzeText(std::string_view text) {
    return analyzeWithoutFiles(text, "/home/u");
}

using test::repeated;

TEST(TextContextDetectorTest, EmptyAndBlankTexts) {
    EXPECT_EQ(analyzeText(""), TextAnalysis::empty());
    // Three spaces and a line break make 4 characters, but lines are counted on the trimmed text,
    // which is empty here, hence 0.
    const TextAnalysis blank = analyzeText("   \n");
    EXPECT_EQ(blank.characterCount, 4);
    EXPECT_EQ(blank.lineCount, 0);
    EXPECT_EQ(blank.trimmedText, "");
    // Comparing whole objects goes further than the checks above: a blank text may differ from a
    // default TextAnalysis in characterCount alone.
    TextAnalysis expected;
    expected.characterCount = 4;
    EXPECT_EQ(blank, expected);
}

TEST(TextContextDetectorTest, CharacterCountIsOfTheUntrimmedTextAndExact) {
    EXPECT_EQ(analyzeText(" abc ").characterCount, 5);
    EXPECT_EQ(analyzeText(" abc ").trimmedText, "abc");
    // The fast count and the exact count must always agree.
    const std::vector<std::string> texts{
        "abc",
        "a\r\nb",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE3\x80\x82",
        "e\xCC\x81t\xC3\xA9",
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 flag",
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
        "a\xE2\x80\x94"
        "b\xE2\x80\xA6",
        "\xEF\xBC\xA1\xEF\xBD\x81\xEF\xBD\xA0",
        "\xE4\xB7\x80 hexagram",
        "x\r\n\r\ny",
        "\xE3\x80\x80 ideographic space inside",
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7",
        // Trimmed ends are counted apart from the rest.
        "\t abc\r\n",
        "\n  \xE4\xBD\xA0\xE5\xA5\xBD \r\n\r\n",
        " \xCC\x81"
        "abc ",
        "\xE3\x80\x80x\xE3\x80\x80",
        "\xC2\xA0x\xE2\x80\xA8",
    };
    // graphemeCount is the reference: a user-visible character may span several code points, so
    // "a\r\nb" is 3 because CR LF is one. Counting the trimmed ends apart is delicate where a
    // cluster crosses the cut: a space followed by a combining mark is one character, not two.
    for (const auto& text : texts) {
        EXPECT_EQ(analyzeText(text).characterCount, static_cast<std::int64_t>(unicode::graphemeCount(text)))
            << text;
    }
}

TEST(TextContextDetectorTest, SizeLimit) {
    // More than the limit in characters: counted, trimmed and line-counted, never scanned.
    const std::string longText = "  " + repeated("see https://example.com 1+2 rm -rf /\n", 1400) + "  ";
    // The unit is 37 characters long, so the text has 37 * 1400 + 4 = 51,804, just over the limit
    // of 51,200. It is full of links, arithmetic and a dangerous command, so a scan that ran by
    // mistake would show up in the checks below.
    const TextAnalysis truncated = analyzeText(longText);
    EXPECT_TRUE(truncated.isTruncatedForScanning);
    // Counting stops one past the limit.
    EXPECT_EQ(truncated.characterCount, TextAnalysis::maxScanCharacters + 1);
    // Five characters go: two leading spaces, then the last line break and the two spaces after
    // it. Losing that break does not change the line count of 1400.
    EXPECT_EQ(truncated.trimmedText, longText.substr(2, longText.size() - 5));
    EXPECT_EQ(truncated.lineCount, 1400);
    EXPECT_TRUE(truncated.urls.empty());
    EXPECT_TRUE(truncated.detectedDomainsOrIPs.empty());
    EXPECT_FALSE(truncated.isDangerousCommand);
    EXPECT_FALSE(truncated.isLikelyCommand);
    EXPECT_FALSE(truncated.singleWord);

    const TextAnalysis justOver = analyzeText(std::string(51201, 'a'));
    EXPECT_TRUE(justOver.isTruncatedForScanning);
    const TextAnalysis atLimit = analyzeText(std::string(51200, 'a'));
    EXPECT_FALSE(atLimit.isTruncatedForScanning);
    EXPECT_EQ(atLimit.characterCount, 51200);

    // More bytes than the limit, but not more characters: analysed.
    const TextAnalysis chinese = analyzeText(repeated("\xE4\xBD\xA0", 20000));
    // 20,000 three-byte characters are 60,000 bytes, so a limit applied to the byte length would
    // wrongly refuse this text.
    EXPECT_FALSE(chinese.isTruncatedForScanning);
    EXPECT_EQ(chinese.characterCount, 20000);
    EXPECT_TRUE(chinese.isPredominantlyChinese);
}

// Texts of many more bytes than characters around the limit: refused only past it, and a refused
// text is not counted to its end.
TEST(TextContextDetectorTest, SizeLimitCountsCharactersNotBytes) {
    constexpr std::int64_t limit = TextAnalysis::maxScanCharacters;
    struct Case {
        std::string name;
        std::string unit;  // one character of several bytes
    };
    const Case cases[] = {
        {"ideographs", "\xE4\xBD\xA0"},
        {"combining marks", "e\xCC\x81"},
        {"flags", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"},
        {"line breaks", "\r\n"},
    };
    for (const auto& c : cases) {
        // The counts sit on both sides of the limit and far beyond it. With flags of 8 bytes,
        // limit - 1 characters are 409,592 bytes and still accepted, while 4 * limit = 204,800
        // characters are reported as 51,201.
        for (const std::int64_t count : {limit - 1, limit, limit + 1, 4 * limit}) {
            const std::string text = repeated(c.unit, static_cast<std::size_t>(count));
            const TextAnalysis a = analyzeText(text);
            const bool refused = count > limit;
            EXPECT_EQ(a.isTruncatedForScanning, refused) << c.name << " " << count;
            EXPECT_EQ(a.characterCount, refused ? limit + 1 : count) << c.name << " " << count;
            // Even a refused text is trimmed as a whole, not cut at the limit. The line break case
            // trims to nothing, so both sizes are 0 there.
            EXPECT_EQ(a.trimmedText.size(), unicode::trimWhitespaceAndNewlines(text).size())
                << c.name << " " << count;
        }
    }
}

TEST(TextContextDetectorTest, ArithmeticGates) {
    struct Case {
        std::string text;
        std::optional<std::string> result;
    };
    // Blanks around an expression are harmless, but a line break inside it, a link or a path
    // beside it stops the evaluation. A lone "12" has no operator and gives no result. The last
    // case is a well-formed sum of 161 characters, refused for its length.
    const std::vector<Case> cases{
        {"1 + 2", "3"},
        {" 2*(3+4) ", "14"},
        {"1 +\n2", std::nullopt},
        {"1 + 2 https://example.com", std::nullopt},
        {"1 + 2 /tmp", std::nullopt},
        {"#FFF", std::nullopt},
        {"12", std::nullopt},
        {repeated("1+", 80) + "1", std::nullopt},
    };
    for (const auto& c : cases) {
        const TextAnalysis a = analyzeText(c.text);
        EXPECT_EQ(a.mathResult ? std::optional<std::string>(a.mathResult->formattedResult) : std::nullopt,
                  c.result)
            << c.text;
        // A text that was evaluated as arithmetic must not be offered as a shell command too.
        if (c.result) {
            EXPECT_FALSE(a.isLikelyCommand) << c.text;
        }
    }
}

// Function names match in either letter case. In the last check the semicolon keeps the 60 spaces
// from being trimmed away, so the text stays 12 + 60 + 1 = 73 characters long.
TEST(TextContextDetectorTest, Colours) {
    EXPECT_TRUE(analyzeText("#FFF").detectedColor);
    EXPECT_TRUE(analyzeText("rgb(1, 2, 3)").detectedColor);
    EXPECT_TRUE(analyzeText("HSLA(120, 50%, 50%, 0.5)").detectedColor);
    // A "#" decides for the hexadecimal parser even when it fails.
    EXPECT_FALSE(analyzeText("#zz rgb(1,2,3)").detectedColor);
    // The functional parser only looks at short texts.
    EXPECT_FALSE(analyzeText("rgb(1, 2, 3)" + std::string(60, ' ') + ";").detectedColor);
}

TEST(TextContextDetectorTest, Commands) {
    const TextAnalysis rm = analyzeText("rm -rf /tmp/x");
    EXPECT_TRUE(rm.isDangerousCommand);
    EXPECT_EQ(rm.dangerousCommandReason, "rm -rf");
    EXPECT_TRUE(rm.isLikelyCommand);

    EXPECT_TRUE(analyzeText("git status").isLikelyCommand);
    const TextAnalysis chinese = analyzeText("\xE5\x88\xA0\xE9\x99\xA4\xE6\x96\x87\xE4\xBB\xB6");
    EXPECT_FALSE(chinese.isLikelyCommand);
    EXPECT_FALSE(chinese.isDangerousCommand);
    // The reason is absent, not an empty string, when the command is not dangerous.
    EXPECT_FALSE(chinese.dangerousCommandReason);
}

TEST(TextContextDetectorTest, SingleWord) {
    struct Case {
        std::string text;
        std::optional<std::string> word;
    };
    // Punctuation is stripped from both ends and what remains must be one unbroken word: "(hello)"
    // gives "hello", the apostrophe inside "don't" stays, and "..." leaves nothing. "$100" and
    // "C++" survive because "$" and "+" are not edge punctuation. The limit of 80 is in
    // characters, so 80 ideographs pass although they take 240 bytes.
    const std::vector<Case> cases{
        {"hello,", "hello"},
        {"(hello)", "hello"},
        {"\xE2\x80\x9C\xE4\xBD\xA0\xE5\xA5\xBD\xE2\x80\x9D", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"\xE3\x80\x90\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x91\xEF\xBC\x81", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"$100", "$100"},
        {"C++", "C++"},
        {"don't", "don't"},
        {"a b", std::nullopt},
        {"...", std::nullopt},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::nullopt},
        {repeated("\xE4\xBD\xA0", 80), repeated("\xE4\xBD\xA0", 80)},
        {"a\xC2\xA0"
         "b",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analyzeText(c.text).singleWord, c.word) << c.text;
    }
}

TEST(TextContextDetectorTest, EdgePunctuation) {
    // Between them the two lists cover the 32 ASCII punctuation marks. The set is not Unicode's
    // punctuation category: "<", ">" and the backtick are symbols there but are stripped here, so
    // a category test could not replace it.
    for (const char32_t yes :
         {U'!',      U'"',      U'#',      U'%',      U'&',      U'\'',     U'(',      U')',
          U'*',      U',',      U'-',      U'.',      U'/',      U':',      U';',      U'<',
          U'>',      U'?',      U'@',      U'[',      U'\\',     U']',      U'_',      U'`',
          U'{',      U'}',      U'\u3001', U'\u3002', U'\u300A', U'\u3011', U'\uFF01', U'\uFF08',
          U'\uFF1F', U'\u201C', U'\u2019', U'\u00BF', U'\u2014'}) {
        EXPECT_TRUE(isEdgePunctuation(yes)) << static_cast<std::uint32_t>(yes);
    }
    for (const char32_t no : {U'a', U'Z', U'0', U' ', U'$', U'+', U'=', U'^', U'|', U'~', U'\x7F', U'\u4F60',
                              U'\u3400', U'\u00E9', U'\u3042'}) {
        EXPECT_FALSE(isEdgePunctuation(no)) << static_cast<std::uint32_t>(no);
    }
}

TEST(TextContextDetectorTest, LinksAndPureLinks) {
    struct Case {
        std::string text;
        Texts urls;
        bool pure;
    };
    // A bare host gets https, localhost with a port gets http, and a mail address gets mailto,
    // with the letter case left as typed. Surrounding blanks and angle brackets do not spoil
    // purity, but other words do, and so does a second link.
    const std::vector<Case> cases{
        {"https://example.com/a", {"https://example.com/a"}, true},
        {"  <https://example.com/a>  ", {"https://example.com/a"}, true},
        {"example.com", {"https://example.com"}, true},
        {"EXAMPLE.com", {"https://EXAMPLE.com"}, true},
        {"//example.com/a", {"https://example.com/a"}, true},
        {"someone@example.com", {"mailto:someone@example.com"}, true},
        {"https\xEF\xBC\x9A//example.com", {"https://example.com"}, true},
        {"LOCALHOST:8080", {"http://LOCALHOST:8080"}, true},
        {"see example.com now", {"https://example.com"}, false},
        {"name=bob@example.com", {"mailto:bob@example.com"}, false},
        {"a.example.com b.example.com", {"https://a.example.com", "https://b.example.com"}, false},
    };
    for (const auto& c : cases) {
        const TextAnalysis a = analyzeText(c.text);
        EXPECT_EQ(a.urls, c.urls) << c.text;
        EXPECT_EQ(a.isPureURLOrPath, c.pure) << c.text;
        // A pure link such as "example.com" is also one unbroken word, so singleWord has to be
        // held back explicitly.
        if (c.pure) {
            EXPECT_FALSE(a.singleWord) << c.text;
            EXPECT_FALSE(a.mathResult) << c.text;
        }
    }
    // Hosts are listed as written, without a scheme, in the order of the text.
    EXPECT_EQ(analyzeText("see example.com and 10.0.0.1").detectedDomainsOrIPs,
              (Texts{"example.com", "10.0.0.1"}));
}

TEST(TextContextDetectorTest, LinkCapsAreTwentyFiveAndTen) {
    std::string text;
    // Thirty distinct hosts exceed both caps, and the numbering rules out dropped duplicates as
    // the cause of the smaller sizes.
    for (int i = 0; i < 30; ++i) {
        text += "h" + std::to_string(i) + ".example.com ";
    }
    const TextAnalysis a = analyzeText(text);
    EXPECT_EQ(a.urls.size(), 25U);
    EXPECT_EQ(a.detectedDomainsOrIPs.size(), 10U);
}

TEST(TextContextDetectorTest, PathsAndPurePaths) {
    struct Case {
        std::string text;
        Texts paths;
        bool pure;
    };
    // These are the plain forms the matcher has to arrive at before asking: quotes and the file
    // scheme removed, "~" replaced by the home folder, the backslash escape undone, and ":12:3"
    // and the closing slash cut off. "/tmp/missing" is absent on purpose, since a path that looks
    // right but does not exist is not reported.
    const auto files = filesAt({"/tmp/x", "/home/u/notes.txt", "/tmp/my file", "/tmp/dir", "/tmp/a.c"});
    const std::vector<Case> cases{
        {"/tmp/x", {"/tmp/x"}, true},
        {"\"/tmp/x\"", {"/tmp/x"}, true},
        {"~/notes.txt", {"/home/u/notes.txt"}, true},
        {"file:///tmp/x", {"/tmp/x"}, true},
        {"/tmp/a.c:12:3", {"/tmp/a.c"}, true},
        {"/tmp/my\\ file", {"/tmp/my file"}, true},
        {"/tmp/dir/", {"/tmp/dir"}, true},
        {"look in /tmp/x please", {"/tmp/x"}, false},
        {"/tmp/missing", {}, false},
    };
    for (const auto& c : cases) {
        const TextAnalysis a = analyze(c.text, "/home/u", files);
        EXPECT_EQ(a.filePaths, c.paths) << c.text;
        EXPECT_EQ(a.isPureURLOrPath, c.pure) << c.text;
    }
    // Without a file test nothing is a path.
    EXPECT_TRUE(analyzeWithoutFiles("/tmp/x").filePaths.empty());
    // A null file test is a legal argument and gives the same empty list.
    EXPECT_TRUE(analyze("/tmp/x", "/home/u", nullptr).filePaths.empty());
}

TEST(TextContextDetectorTest, LanguageHint) {
    // Six ideographs against four Latin letters are enough for a yes.
    EXPECT_TRUE(analyzeText("\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE4\xB8\xAA test \xE5\x8F\xA5\xE5\xAD\x90")
                    .isPredominantlyChinese);
    // Kana alone are letters but no ideographs.
    EXPECT_FALSE(
        analyzeText("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF").isPredominantlyChinese);
    EXPECT_FALSE(analyzeText("plain english words here").isPredominantlyChinese);
    // With no letters at all there is nothing to weigh, and the answer is no.
    EXPECT_FALSE(analyzeText("!!! ???").isPredominantlyChinese);
    // Only the first 1,000 scalars are examined.
    EXPECT_FALSE(analyzeText(std::string(1000, 'a') + repeated("\xE4\xBD\xA0", 2000)).isPredominantlyChinese);
}

TEST(TextContextDetectorTest, ScanHintsFlags) {
    // Hints are cheap and deliberately broad: "a.b" may contain a link and a lone "~" may contain
    // a path. A yes promises nothing about what a full match would find.
    const auto h = [](std::string_view text) { return scanHints(text); };
    EXPECT_TRUE(h("a.b").mayContainLink);
    EXPECT_TRUE(h("LOCALHOST").mayContainLink);
    EXPECT_FALSE(h("localhos").mayContainLink);
    EXPECT_TRUE(h("https\xEF\xBC\x9A//x").mayContainLink);
    EXPECT_FALSE(h("https\xEF\xBC\x9Ax").mayContainLink);
    EXPECT_TRUE(h("~").mayContainPath);
    EXPECT_TRUE(h("a/b").mayContainPath);
    // The literal is split because a hex escape swallows every hex digit after it; joined, "\x97"
    // and "2" would be read as one escape.
    EXPECT_TRUE(h("1\xC3\x97"
                  "2")
                    .mayBeArithmetic);
    EXPECT_TRUE(h("1\xE2\x88\x92"
                  "2")
                    .mayBeArithmetic);
    EXPECT_TRUE(h("2\xEF\xBC\x8B"
                  "3")
                    .mayBeArithmetic);
    EXPECT_TRUE(h("\xCF\x80*2").mayBeArithmetic);
    // Digits, an equals sign and a closing bracket do not count as operators.
    EXPECT_FALSE(h("1 = 2)").mayBeArithmetic);
    EXPECT_TRUE(h("a=b").hasEquals);
    EXPECT_TRUE(h("a | b").hasShellOperator);
    EXPECT_TRUE(h("--x").hasDoubleDash);
    EXPECT_FALSE(h("-x -y").hasDoubleDash);
    EXPECT_TRUE(h("RGBA(").hasColorFunction);
    // At 64 characters the text is already too long for the colour function hint.
    EXPECT_FALSE(h("rgb(" + std::string(60, ' ')).hasColorFunction);
    EXPECT_TRUE(h("#").hasHash);
    EXPECT_FALSE(h("\xE4\xBD\xA0").hasASCII);
    EXPECT_EQ(h("abc").fastCharacterCount, 3);
    EXPECT_EQ(h("a\r\nb").fastCharacterCount, 3);
    // Outside plain ASCII the fast count may be left at 0, so needsExactCount has to be read
    // before fastCharacterCount is used.
    EXPECT_TRUE(h("\xC3\xA9").needsExactCount);
    EXPECT_EQ(h("\xC3\xA9").fastCharacterCount, 0);
}

TEST(TextContextDetectorTest, LineCount) {
    EXPECT_EQ(lineCount(""), 0);
    EXPECT_EQ(lineCount("a"), 1);
    EXPECT_EQ(lineCount("a\n"), 1);
    // CR LF, a lone CR and a lone LF are one break each, giving four lines. A break at the very
    // end opens no further line, whereas an empty line in the middle counts.
    EXPECT_EQ(lineCount("a\r\nb\rc\nd"), 4);
    EXPECT_EQ(lineCount("a\n\nb"), 3);
    EXPECT_EQ(lineCount("a\vb\fc\xE2\x80\xA8"
                        "d"),
              1);
    EXPECT_EQ(analyzeText("a\r\nb\n").lineCount, 2);
}

TEST(TextContextDetectorTest, InvalidUtf8IsRepairedOnce) {
    const TextAnalysis a = analyzeText("\xFF see https://example.com/ \xC3");
    // Each bad byte, the stray one in front and the unfinished sequence at the end, turns into EF
    // BF BD, and the link between them is still found.
    EXPECT_EQ(a.trimmedText, "\xEF\xBF\xBD see https://example.com/ \xEF\xBF\xBD");
    EXPECT_EQ(a.urls, Texts{"https://example.com/"});
    // The count is taken from the repaired text: 28 characters, with each replacement counting as
    // one.
    EXPECT_EQ(a.characterCount, static_cast<std::int64_t>(unicode::graphemeCount(a.trimmedText)));
}

}  // namespace
}  // namespace glimmet::TextContextDetector

/*
 * Checks the splitting of Markdown text into blocks, the parsing of one numbered item and the
 * removal of image syntax. Small builders make the expected blocks, and numbered() then gives them
 * the ids that the parser assigns by position. Each block case runs through the one-shot parser
 * and through a reader fed a few lines at a time, which must agree. Image removal is also compared
 * with a simple reference implementation over a large set of generated texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/MarkdownBlocks.h"

namespace glimmet {
namespace {

using Kind = MarkdownBlock::Kind;

// The marker is stored in the label field, and the id is left for numbered() to fill in. The level
// is narrowed to a byte, so callers must keep it within 0 to 255.
MarkdownBlock block(Kind kind, std::string text = {}, int level = 0, std::string marker = {}) {
    MarkdownBlock b;
    b.kind = kind;
    b.text = std::move(text);
    b.level = static_cast<std::uint8_t>(level);
    b.label = std::move(marker);
    return b;
}

// For code blocks the label holds the language and the text holds the body without its fence
// lines.
MarkdownBlock code(std::string language, std::string body) {
    MarkdownBlock b;
    b.kind = Kind::codeBlock;
    b.label = std::move(language);
    b.text = std::move(body);
    return b;
}

// The default marker is U+2022, which the parser reports for "-", "*" and the bullet sign alike.
// Numbered items share this kind and differ only in carrying their own marker, such as "12.".
MarkdownBlock bullet(std::string text, std::string marker = "\xE2\x80\xA2") {
    return block(Kind::bulletItem, std::move(text), 0, std::move(marker));
}

// Takes the blocks by value, so the expected list in a const table stays untouched and can be
// numbered again for each comparison.
std::vector<MarkdownBlock> numbered(std::vector<MarkdownBlock> blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].id = static_cast<int>(i);
    }
    return blocks;
}

const std::string bulletChar = "\xE2\x80\xA2";

TEST(MarkdownBlocksTest, ParsesEachRuleAndEdge) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<MarkdownBlock> expected;
    };
    // Several rows sit on either side of a limit. Three signs make a divider but four are text;
    // three characters before the stop make an item ("999.") but four do not ("1000."). An opening
    // fence on the last line produces no block, whereas one followed by its closing fence produces
    // an empty code block. One space after a marker is consumed and further ones stay in the text,
    // as in "2.  two".
    const Case cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n\xC2\xA0\xE3\x80\x80", {}},
        {"CR LF and lone CR", "a\r\nb\rc", {block(Kind::paragraph, "a\nb\nc")}},
        {"paragraph keeps indentation",
         "one\n  two\n\nthree",
         {block(Kind::paragraph, "one\n  two"), block(Kind::paragraph, "three")}},
        {"trailing spaces stay in paragraphs", "a  \nb", {block(Kind::paragraph, "a  \nb")}},
        {"headings",
         "# A\n## B\n### C",
         {block(Kind::heading, "A", 1), block(Kind::heading, "B", 2), block(Kind::heading, "C", 3)}},
        {"non headings", "#### D\n#word\n#", {block(Kind::paragraph, "#### D\n#word\n#")}},
        {"heading keeps extra space and closing signs", "##  B ##", {block(Kind::heading, " B ##", 2)}},
        {"dividers", "---\n***\n___", {block(Kind::divider), block(Kind::divider), block(Kind::divider)}},
        {"long rule is text", "----", {block(Kind::paragraph, "----")}},
        {"spaced rule is an item", "- - -", {bullet("- -")}},
        {"no setext heading", "text\n---", {block(Kind::paragraph, "text"), block(Kind::divider)}},
        {"bullets", "- a\n* b\n\xE2\x80\xA2 c\n  - d", {bullet("a"), bullet("b"), bullet("c"), bullet("d")}},
        {"bare markers are text", "-\n>\n1.", {block(Kind::paragraph, "-\n>\n1.")}},
        {"numbered",
         "1. one\n12. twelve\n999. x",
         {bullet("one", "1."), bullet("twelve", "12."), bullet("x", "999.")}},
        {"not numbered",
         "1000. x\n1) x\na. x\n1.5 x\n1.",
         {block(Kind::paragraph, "1000. x\n1) x\na. x\n1.5 x\n1.")}},
        {"numbered in other scripts",
         "\xD9\xA3. three\n\xE2\x91\xA0. circled\n\xC2\xBD. half",
         {bullet("three", "\xD9\xA3."), bullet("circled", "\xE2\x91\xA0."), bullet("half", "\xC2\xBD.")}},
        {"numbered keeps spaces", "2.  two", {bullet(" two", "2.")}},
        {"quotes are not merged", "> a\n> b", {block(Kind::blockquote, "a"), block(Kind::blockquote, "b")}},
        {"quote needs its space", ">a", {block(Kind::paragraph, ">a")}},
        {"fence keeps its lines", "```js\nlet a\n\n  b\n```", {code("js", "let a\n\n  b")}},
        {"fence language trimmed", "``` swift \nx\n```", {code("swift", "x")}},
        {"closing fence with a word",
         "```\nx\n``` end\nafter",
         {code("", "x"), block(Kind::paragraph, "after")}},
        {"empty fence", "```\n```", {code("", "")}},
        {"fence holds one blank line", "```\n\n```", {code("", "")}},
        {"markers are code inside a fence", "```\n# h\n- i\n---\n```", {code("", "# h\n- i\n---")}},
        {"unclosed fence with a line", "```\ncode", {code("", "code")}},
        {"opening fence at the end", "text\n```", {block(Kind::paragraph, "text")}},
        {"paragraph before a fence", "p\n```\nc\n```", {block(Kind::paragraph, "p"), code("", "c")}},
        {"fence inside an indented line", "  ```py\n  x\n  ```", {code("py", "  x")}},
        {"blank lines between", "a\n\n\n\nb", {block(Kind::paragraph, "a"), block(Kind::paragraph, "b")}},
        {"final line feed", "a\n", {block(Kind::paragraph, "a")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseMarkdownBlocks(c.source), numbered(c.expected)) << c.name;
        // Read a slice of lines at a time, the blocks are the same, ids included.
        for (const std::size_t lines : {1u, 2u, 3u}) {
            // A new reader starts each slice size from the top. With one line per read, "a\nb\nc"
            // must still come out as a single paragraph, so a slice boundary must not end an open
            // block.
            MarkdownBlockReader reader(c.source);
            std::vector<MarkdownBlock> sliced;
            // The cap of 100 reads ends the loop if the reader makes no progress; the atEnd()
            // check after it then reports the failure instead of the test hanging.
            for (int reads = 0; !reader.atEnd() && reads < 100; ++reads) {
                for (MarkdownBlock& block : reader.read(lines)) {
                    sliced.push_back(std::move(block));
                }
            }
            EXPECT_TRUE(reader.atEnd()) << c.name;
            EXPECT_EQ(sliced, numbered(c.expected)) << c.name << " in slices of " << lines;
            // Reading again after the end must yield nothing, so a block still open at the end is
            // handed out once and not repeated.
            EXPECT_TRUE(reader.read(lines).empty()) << c.name;
        }
    }
}

TEST(MarkdownBlocksTest, IdsAreDocumentOrderWithoutGaps) {
    const auto blocks = parseMarkdownBlocks("# h\np\n\n- a\n```\nc\n```\n> q\n---\n1. n\ntail");
    // The eight blocks are the heading, "p", the bullet, the code, the quote, the divider, the
    // numbered item and "tail". Asserting the count first stops the test before ids of a wrong
    // list are compared.
    ASSERT_EQ(blocks.size(), 8u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].id, static_cast<int>(i));
    }
}

TEST(MarkdownBlocksTest, NumberedItemRules) {
    struct Case {
        std::string line;
        std::optional<NumberedItem> expected;
    };
    // The marker runs to the first stop, so "1. a. b" gives "1." and "a. b". A plain space must
    // follow; a tab does not count. The limit of three is measured in characters and not bytes:
    // one full-width digit takes three bytes and is accepted, while four circled digits are
    // refused.
    const Case cases[] = {
        {"1. one", NumberedItem{"1.", "one"}},
        {"007. bond", NumberedItem{"007.", "bond"}},
        {"1.  two spaces", NumberedItem{"1.", " two spaces"}},
        {"1. a. b", NumberedItem{"1.", "a. b"}},
        {"\xEF\xBC\x91. full width", NumberedItem{"\xEF\xBC\x91.", "full width"}},
        {"\xE4\xB8\x89. han three", NumberedItem{"\xE4\xB8\x89.", "han three"}},
        {"1000. x", std::nullopt},
        {". x", std::nullopt},
        {"1.x", std::nullopt},
        {"1.", std::nullopt},
        {"1.\tx", std::nullopt},
        {"x1. a", std::nullopt},
        {"1a. a", std::nullopt},
        {"no stop", std::nullopt},
        {"\xE2\x91\xA0\xE2\x91\xA1\xE2\x91\xA2\xE2\x91\xA3. four circled", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseNumberedItem(c.line), c.expected) << c.line;
    }
}

TEST(MarkdownBlocksTest, ImageStripping) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // A failed match ends the whole search: in "![a] (x) then ![b](y)" the first opener lacks its
    // "(", so the later, complete image stays too. Nested row: "![![x](a)](b)" pairs the first
    // "![" with the first "]", leaving "![x](b)", and the next round leaves "x".
    const Case cases[] = {
        {"no images", "no images"},
        {"See ![logo](a.png) here", "See logo here"},
        {"![a](1) and ![b](2)", "a and b"},
        {"![](x)", ""},
        {"![a] (x) then ![b](y)", "![a] (x) then ![b](y)"},
        {"![a](x then ![b](y)", "a"},  // the first ")" closes it
        {"![a](x then ![b]", "![a](x then ![b]"},
        {"![a](x) ![b] (y) ![c](z)", "a ![b] (y) ![c](z)"},
        {"![no close", "![no close"},
        {"![a]", "![a]"},
        {"[link](x)", "[link](x)"},
        // Alternative text is searched again from where it landed.
        {"![![x](a)](b)", "x"},
        {"!![[x](a)](b)", "x"},
        {"![a![b](c)](d)", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stripMarkdownImages(c.input), c.expected) << c.input;
    }
}

// The straightforward reading: restart from the beginning after every replacement.
std::string naiveStrip(std::string text) {
    // Each round removes at least the five characters of "![](" and ")", so the loop must end.
    while (true) {
        const auto bang = text.find("![");
        if (bang == std::string::npos) {
            return text;
        }
        const auto close = text.find(']', bang + 2);
        // The length test comes first so that the character after "]" is read only when there is
        // one.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != '(') {
            return text;
        }
        const auto paren = text.find(')', close + 2);
        if (paren == std::string::npos) {
            return text;
        }
        // Joining the pieces can form a new opener: "!![[x](a)](b)" becomes "![x](b)", because the
        // leftover "!" now meets the "[" that began the alternative text. That is why the search
        // restarts from the beginning.
        text = text.substr(0, bang) + text.substr(bang + 2, close - bang - 2) + text.substr(paren + 1);
    }
}

TEST(MarkdownBlocksTest, ImageStrippingMatchesTheRestartingReadingOnEveryShortText) {
    // Every text of up to seven characters over the alphabet that matters.
    const std::string alphabet = "![]()x";
    std::string text;
    std::size_t checked = 0;
    // The lambda receives itself as a parameter because it cannot name itself inside its own
    // initialiser. It returns void, as the ASSERT macros require.
    const auto visit = [&](auto&& self, std::size_t depth) -> void {
        ASSERT_EQ(stripMarkdownImages(text), naiveStrip(text)) << text;
        ++checked;
        if (depth == 7) {
            return;
        }
        for (const char c : alphabet) {
            text.push_back(c);
            self(self, depth + 1);
            // Undoes the push, so that text again matches this depth before the next letter is
            // tried.
            text.pop_back();
        }
    };
    visit(visit, 0);
    // Six letters at lengths 0 to 7 give (6^8 - 1) / 5 = 335923 texts. The lower bound catches a
    // walk that stopped early.
    EXPECT_GT(checked, 300000u);
}

TEST(MarkdownBlocksTest, InvalidUtf8IsRepaired) {
    // Both the stray byte 0xFF and the cut-off lead byte 0xC3 become U+FFFD, and the line markers
    // around them are still recognised.
    const auto blocks = parseMarkdownBlocks("- a\xFF\n# \xC3");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text, "a\xEF\xBF\xBD");
    EXPECT_EQ(blocks[1].text, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace glimmet

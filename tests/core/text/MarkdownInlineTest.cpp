/*
 * Checks the parsing of inline Markdown into styled spans, the choice of links that may be
 * clicked, and the HTML built from the same syntax. Span tests go through render(), which flattens
 * a span list into one comparable string. Markup that does not complete or is not allowed must
 * come out as its literal text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/MarkdownInline.h"

namespace glimmet {
namespace {

// A compact picture of spans: styled parts wrapped in markers (e emphasis, s strong, c code,
// x strikethrough, l link) so a table row reads at a glance.
std::string render(const std::vector<InlineSpan>& spans) {
    std::string out;
    for (const auto& span : spans) {
        // Tags are added in a fixed order, strong before emphasis, so "***both***" reads
        // "{se:both}" whichever style was opened first.
        std::string tags;
        if (span.strong) {
            tags += 's';
        }
        if (span.emphasis) {
            tags += 'e';
        }
        if (span.code) {
            tags += 'c';
        }
        if (span.strikethrough) {
            tags += 'x';
        }
        if (!span.link.empty()) {
            tags += "l=" + span.link;
        }
        // Unstyled spans are written bare, so two neighbouring plain spans look the same as one.
        // Tests through this function therefore do not pin how plain text is divided.
        out += tags.empty() ? span.text : "{" + tags + ":" + span.text + "}";
    }
    return out;
}

TEST(MarkdownInlineTest, StylesAndFallbacks) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Underscores inside a word stay text, but asterisks there do style: "2*3*4" gives "2{e:3}4".
    // When styles overlap, the pair that closes first wins, as in "*a _b* c_". One space is
    // trimmed from each end of a code span unless it holds only spaces. For nested links the inner
    // one is kept and the outer brackets stay text.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"*em* and _em_", "{e:em} and {e:em}"},
        {"**strong** __strong__", "{s:strong} {s:strong}"},
        {"***both***", "{se:both}"},
        {"~~gone~~", "{x:gone}"},
        {"~single~", "~single~"},
        {"`code` here", "{c:code} here"},
        {"``a ` b``", "{c:a ` b}"},
        {"` a `", "{c:a}"},
        {"`  `", "{c:  }"},
        {"`*not em*`", "{c:*not em*}"},
        {"unclosed `tick", "unclosed `tick"},
        {"\\*not em\\*", "*not em*"},
        {"\\`not code`", "`not code`"},
        {"a \\q b", "a \\q b"},
        {"* not em *", "* not em *"},
        {"snake_case_name", "snake_case_name"},
        {"2*3*4", "2{e:3}4"},
        {"*unclosed", "*unclosed"},
        {"**a*", "**a*"},
        {"*a **b** c*", "{e:a }{se:b}{e: c}"},
        {"*a _b* c_", "{e:a _b} c_"},
        {"[site](https://example.com)", "{l=https://example.com:site}"},
        {"[mail](mailto:a@b.c)", "{l=mailto:a@b.c:mail}"},
        {"[HTTP](HTTP://X.Y)", "{l=HTTP://X.Y:HTTP}"},
        {"[bad](javascript:alert(1))", "[bad](javascript:alert(1))"},
        {"[file](file:///etc/passwd)", "[file](file:///etc/passwd)"},
        {"[rel](page.html)", "[rel](page.html)"},
        {"[a] (https://x.y)", "[a] (https://x.y)"},
        {"[a](https://x.y", "[a](https://x.y"},
        {"[*em* link](https://x.y)", "{el=https://x.y:em}{l=https://x.y: link}"},
        {"[[in](https://a.b)](https://c.d)", "[{l=https://a.b:in}](https://c.d)"},
        {"<b>raw</b>", "<b>raw</b>"},
        {"line\n  two  ", "line\n  two  "},
        {"\xE4\xBD\xA0*\xE5\xA5\xBD*", "\xE4\xBD\xA0{e:\xE5\xA5\xBD}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(parseInlineMarkdown(c.input)), c.expected) << c.input;
    }
}

// Web links need the "//" after the colon, so "https:x" is refused, while mailto needs only its
// colon.
TEST(MarkdownInlineTest, OnlyWebAndMailLinksAreClickable) {
    EXPECT_TRUE(isClickableMarkdownLink("http://a"));
    EXPECT_TRUE(isClickableMarkdownLink("https://a.b/c?d"));
    EXPECT_TRUE(isClickableMarkdownLink("mailto:x@y"));
    EXPECT_FALSE(isClickableMarkdownLink("https:"));
    EXPECT_FALSE(isClickableMarkdownLink("https:x"));
    EXPECT_FALSE(isClickableMarkdownLink("javascript:x"));
    EXPECT_FALSE(isClickableMarkdownLink("file:///x"));
    EXPECT_FALSE(isClickableMarkdownLink("glimmet://x"));
    EXPECT_FALSE(isClickableMarkdownLink("x"));
}

TEST(MarkdownInlineTest, HtmlIsEscapedAndImagesStripped) {
    // The image is reduced to its alternative text while raw tags are kept as escaped characters.
    // The pre-wrap style makes line breaks and runs of spaces survive in HTML.
    EXPECT_EQ(inlineMarkdownHtml("<script>&\"![logo](a.png) **b**"),
              "<span style=\"white-space: pre-wrap\">&lt;script&gt;&amp;&quot;logo <b>b</b></span>");
    // A "<" in the destination keeps this from being a link, so the whole source appears as
    // escaped text. With an acceptable address, "&" is still escaped inside the href.
    EXPECT_EQ(inlineMarkdownHtml("[x](https://a.b/?q=\"<)"),
              "<span style=\"white-space: pre-wrap\">[x](https://a.b/?q=&quot;&lt;)</span>");
    EXPECT_EQ(inlineMarkdownHtml("[x](https://a.b/?q=1&r=2)"),
              "<span style=\"white-space: pre-wrap\"><a href=\"https://a.b/?q=1&amp;r=2\">x</a></span>");
}

TEST(MarkdownInlineTest, HostileRunsStayText) {
    // One run of 5000 backticks has no second run of equal length to close it, so it must come
    // back unchanged.
    const std::string ticks(5000, '`');
    EXPECT_EQ(render(parseInlineMarkdown(ticks)), ticks);
    std::string stars;
    // Builds 4000 openers, "*" and "_" in turn, each following a space or the start and so unable
    // to close an earlier one. At this size, a search back through the pending openers for each
    // marker would show up as a slow test.
    for (int i = 0; i < 2000; ++i) {
        stars += "*a _b ";
    }
    EXPECT_EQ(render(parseInlineMarkdown(stars)), stars);
}

}  // namespace
}  // namespace glimmet

/*
 * Runs markdownPlainText over a table of Markdown sources and compares each result with the text a
 * reader would see. Failures carry the row's name, and the rows after a failing one still run.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/MarkdownPlainText.h"

namespace glimmet {
namespace {

TEST(MarkdownPlainTextTest, KeepsWhatIsShownAndDropsTheSyntax) {
    struct Case {
        const char* name;
        std::string markdown;
        std::string plain;
    };
    // The list row shows that markers survive as • or as the number, and that the blank line
    // between two lists shrinks to a single line break.
    const Case cases[] = {
        {"a plain answer stays as it is", "Just one sentence.", "Just one sentence."},
        {"emphasis, strong text, code and links", "Use **`std::ifstream`**, *not* [this](https://a.b) ~~x~~.",
         "Use std::ifstream, not this x."},
        {"list items with their markers, together", "- **First**\n- Second\n\n1. one\n2. two",
         "• First\n• Second\n1. one\n2. two"},
        {"heading, paragraph and quotes", "## Title\n\nLine one\nline two\n\n> said\n> again",
         "Title\n\nLine one\nline two\n\nsaid\nagain"},
        {"code as written, dividers dropped", "Run:\n\n```sh\n  ls -l *.txt\n```\n\n---\n\nDone",
         "Run:\n\n  ls -l *.txt\n\nDone"},
        {"images become their alternative text", "See ![the logo](a.png) here", "See the logo here"},
        {"nothing", "  \n\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markdownPlainText(c.markdown), c.plain) << c.name;
    }
}

}  // namespace
}  // namespace glimmet

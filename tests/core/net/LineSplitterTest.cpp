#include <gtest/gtest.h>

#include "core/net/LineSplitter.h"

namespace glimmet {
namespace {

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;  // the unterminated rest, if any, comes last
};

TEST(LineSplitterTest, SplitsAtEveryLineEndAcrossPieces) {
    const SplitCase cases[] = {
        {"LF", {"a\nb\n"}, {"a", "b"}},
        {"CR", {"a\rb\r"}, {"a", "b"}},
        {"CRLF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"CR at the end of a piece, LF at the start of the next", {"a\r", "\nb\n"}, {"a", "b"}},
        {"CR at the end of a piece, text next", {"a\r", "b\n"}, {"a", "b"}},
        {"two CRs are two line ends", {"a\r\rb\n"}, {"a", "", "b"}},
        {"LF CR is two line ends", {"a\n\rb\n"}, {"a", "", "b"}},
        {"empty lines are kept", {"\n\n"}, {"", ""}},
        {"line split in three", {"da", "ta: ", "x\n"}, {"data: x"}},
        {"UTF-8 split inside a character", {"caf\xC3", "\xA9\n"}, {"caf\xC3\xA9"}},
        {"unterminated last line", {"a\nlast"}, {"a", "last"}},
        {"empty pieces change nothing", {"", "a", "", "\n", ""}, {"a"}},
        {"a lone CR at the very end", {"a\r"}, {"a"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        LineSplitter splitter(100);
        std::deque<std::string> lines;
        for (const auto& piece : entry.pieces) {
            ASSERT_TRUE(splitter.feed(piece, lines));
        }
        if (auto last = splitter.finish()) {
            lines.push_back(*last);
        }
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), entry.lines);
    }
}

TEST(LineSplitterTest, LineLongerThanTheBoundStopsTheSplitter) {
    LineSplitter splitter(4);
    std::deque<std::string> lines;
    EXPECT_TRUE(splitter.feed("1234\n12", lines));
    EXPECT_TRUE(splitter.feed("34", lines));
    EXPECT_FALSE(splitter.feed("5", lines));  // the fifth byte of a line without end
    EXPECT_FALSE(splitter.feed("\n", lines));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), std::vector<std::string>{"1234"});
    EXPECT_FALSE(splitter.finish().has_value());

    LineSplitter inOnePiece(4);
    lines.clear();
    EXPECT_FALSE(inOnePiece.feed("12345\n", lines));
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace glimmet

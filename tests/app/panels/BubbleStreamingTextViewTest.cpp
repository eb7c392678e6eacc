#include <gtest/gtest.h>

#include "../QtApplicationEnvironment.h"
#include "app/localization/Localization.h"
#include "app/panels/BubbleBodyTextLayout.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

class BubbleStreamingTextViewTest : public testing::Test {
  protected:
    BubbleStreamingTextViewTest() { view.resize(372, 200); }

    VirtualScheduler scheduler;
    std::vector<std::string> copied;
    BubbleStreamingTextView view{scheduler,
                                 {QColor(18, 55, 71), QColor(92, 114, 120), QColor(38, 184, 171)},
                                 [this](const std::string& text) { copied.push_back(text); }};
};

TEST_F(BubbleStreamingTextViewTest, AnEmptyFinishedBodyShowsThePlaceholderAndAStreamingOneOnlyTheCursor) {
    EXPECT_EQ(view.drawnText(), QString::fromStdString(L("暂无内容")));
    view.setStreaming(true);
    EXPECT_TRUE(view.drawnText().isEmpty());
    EXPECT_GT(view.heightForWidth(372), 0);  // the cursor alone takes a line
}

TEST_F(BubbleStreamingTextViewTest, TheCursorStartsBrightAndBlinksEvery420Milliseconds) {
    view.setText("Streaming");
    view.setStreaming(true);
    EXPECT_TRUE(view.cursorBright());
    EXPECT_FALSE(view.isSelectable());
    scheduler.advance(419ms);
    EXPECT_TRUE(view.cursorBright());
    scheduler.advance(1ms);
    EXPECT_FALSE(view.cursorBright());
    scheduler.advance(420ms);
    EXPECT_TRUE(view.cursorBright());
    scheduler.advance(420ms);
    EXPECT_FALSE(view.cursorBright());

    // Streaming ends: no cursor, no timer, selectable; a new phase starts bright again.
    view.setStreaming(false);
    EXPECT_TRUE(view.isSelectable());
    EXPECT_EQ(scheduler.pendingCount(), 0U);
    view.setStreaming(true);
    EXPECT_TRUE(view.cursorBright());
    scheduler.advance(420ms);
    EXPECT_FALSE(view.cursorBright());
}

TEST_F(BubbleStreamingTextViewTest, DrawsNoTerminalEscapesAndCopiesWhatItShows) {
    view.setText("\x1b[31mred\x1b[0m and \x1b]0;title\x07plain\r\n");
    EXPECT_EQ(view.drawnText(), QStringLiteral("red and plain\n"));
    view.copySelection();  // nothing selected: the whole text
    view.selectAll();
    view.copySelection();
    EXPECT_EQ(copied, (std::vector<std::string>{"red and plain\n", "red and plain\n"}));
    view.setStreaming(true);
    view.selectAll();
    EXPECT_TRUE(view.selectedText().isEmpty());
}

TEST_F(BubbleStreamingTextViewTest, DrawsWithTheLayoutThePanelMeasures) {
    const std::string text(900, 'w');
    view.setText(text + " words that wrap\nand a second paragraph");
    view.setStreaming(true);
    const double measured =
        BubbleBodyTextLayout::measure(text + " words that wrap\nand a second paragraph", true, 372);
    EXPECT_EQ(view.heightForWidth(372), static_cast<int>(measured));
    EXPECT_GT(measured, BubbleBodyTextLayout::measure("short", true, 372));
    EXPECT_EQ(BubbleBodyTextLayout::measure("", true, 372), 0);
}

}  // namespace
}  // namespace glimmet

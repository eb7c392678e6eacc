/*
 * Exercises a text view that shows a growing answer with a blinking cursor, and a finished one
 * whose text can be selected and copied. The fixture collects copied text through a callback and
 * times the blinking with a virtual clock. The parameterized part repeats a set of drags for each
 * common font: synthetic mouse events make the selection, the context menu copies it, and rendered
 * pixels show which columns were highlighted, so that selection, copy and drawing are held against
 * each other.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <utility>

#include "../CommonFonts.h"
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
    // The expected text goes through L() as well, so the comparison does not depend on the
    // interface language in use.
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
    // The cursor flips at 420, 840 and 1260 ms after streaming starts: dim, bright, dim. The check
    // at 419 ms makes sure that the first flip is not early.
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
    // The last phase ended with a dim cursor, so a bright one now shows that the blinking starts
    // afresh and does not resume.
    view.setStreaming(true);
    EXPECT_TRUE(view.cursorBright());
    scheduler.advance(420ms);
    EXPECT_FALSE(view.cursorBright());
}

TEST_F(BubbleStreamingTextViewTest, DrawsNoTerminalEscapesAndCopiesWhatItShows) {
    // Holds two colour sequences, a title sequence closed by BEL, and a CRLF that is reduced to
    // one newline. A hex escape takes in as many hex digits as follow it, so a word beginning with
    // a to f directly after \x07 would be read as part of the number.
    view.setText("\x1b[31mred\x1b[0m and \x1b]0;title\x07plain\r\n");
    EXPECT_EQ(view.drawnText(), QStringLiteral("red and plain\n"));
    view.copySelection();  // nothing selected: the whole text
    view.selectAll();
    view.copySelection();
    EXPECT_EQ(copied, (std::vector<std::string>{"red and plain\n", "red and plain\n"}));
    // While streaming, selectAll must leave nothing selected, even though the same call worked on
    // the finished text above.
    view.setStreaming(true);
    view.selectAll();
    EXPECT_TRUE(view.selectedText().isEmpty());
}

TEST_F(BubbleStreamingTextViewTest, DrawsWithTheLayoutThePanelMeasures) {
    // A run of 900 letters without a space cannot fit in 372 pixels, so the layout has to break
    // inside a word, then at spaces, then at the newline.
    const std::string text(900, 'w');
    view.setText(text + " words that wrap\nand a second paragraph");
    view.setStreaming(true);
    const double measured =
        BubbleBodyTextLayout::measure(text + " words that wrap\nand a second paragraph", true, 372);
    EXPECT_EQ(view.heightForWidth(372), static_cast<int>(measured));
    EXPECT_GT(measured, BubbleBodyTextLayout::measure("short", true, 372));
    // An empty text measures 0 here, while the view itself still reserves a line for the cursor
    // when it is empty and streaming.
    EXPECT_EQ(BubbleBodyTextLayout::measure("", true, 372), 0);
}

// What a drag highlights is what Copy puts on the clipboard, at any drag end (in a word, at its
// end, in a space, past the text, backwards), in each common font: the highlighted columns of the
// first line are read from the drawn pixels and compared with the width the copied text takes.
class BubbleStreamingTextViewInEveryFontTest
    : public BubbleStreamingTextViewTest,
      public ::testing::WithParamInterface<testing_support::CommonFont> {
  protected:
    // Follows Qt's convention: a move names no button of its own and carries the held ones in
    // buttons. sendEvent delivers at once, so the view has handled the event when this returns.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    // Goes through the midpoint, so the selection is extended in two steps as in a real drag. The
    // release passes NoButton because the left button is no longer held by then.
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The highlighted columns of the row one pixel below the first line's top, where no glyph of
    // this text reaches: [first, last + 1), or nothing.
    std::pair<int, int> highlightedColumns() {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren leaves out the widget's own window background, so the transparent fill
        // survives wherever nothing is painted and a nonzero alpha marks the highlight.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // If nothing is painted both stay at -1 and the result is {-1, 0}. A highlight over
        // columns 5 to 9 gives {5, 10}.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, 1)) > 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return {first, last + 1};
    }
    // Copy as the text's menu runs it.
    QString copiedFromTheMenu() {
        copied.clear();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), view.mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(&view, &event);
        // The ASSERT macros need a function that returns void, so this records the failure and the
        // next check leaves before a null menu is used.
        EXPECT_NE(view.contextMenu(), nullptr);
        if (view.contextMenu() == nullptr || view.contextMenu()->actions().isEmpty()) {
            return {};
        }
        view.contextMenu()->actions().constFirst()->trigger();
        view.contextMenu()->close();
        // Anything but exactly one copy gives an empty string, which the caller's comparison with
        // the selected text then reports.
        return copied.size() == 1 ? QString::fromStdString(copied.front()) : QString();
    }
};

TEST_P(BubbleStreamingTextViewInEveryFontTest, CopyPutsExactlyTheHighlightedTextOnTheClipboard) {
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    const QString answer = QStringLiteral("Copy only the first words of this line.");
    view.setText(answer.toStdString());
    view.setStreaming(false);
    view.resize(372, view.heightForWidth(372));
    view.show();
    const QFontMetricsF metrics(BubbleBodyTextLayout::bodyFont());
    // The pixel check reads just the first line, and its expected edges are widths from the line's
    // start, so a wrapped answer would make both meaningless.
    ASSERT_LT(metrics.horizontalAdvance(answer), 372) << "one line";
    const double line = metrics.height() / 2;
    // Where a part of the text ends, and a fraction of its next character further on.
    const auto after = [&](const char* part, double intoNext) {
        const QString prefix = QString::fromUtf8(part);
        const double next =
            prefix.size() < answer.size() ? metrics.horizontalAdvance(answer.at(prefix.size())) : 0;
        return metrics.horizontalAdvance(prefix) + intoNext * next;
    };
    struct Case {
        const char* name;
        double from;
        double to;
    };
    // A third of 372 is 124 pixels, which can land on a different character in each font. The end
    // at 370 is still inside the view but beyond the text, so it tests a drag into the empty rest
    // of the line.
    const Case cases[] = {
        {"a third of the line", 1, 372.0 / 3},
        {"into a word, before its middle", 1, after("Copy only the fi", 0.3)},
        {"into a word, past its middle", 1, after("Copy only the fi", 0.7)},
        {"at a word's end", 1, after("Copy only the first", 0)},
        {"in a space", 1, after("Copy only the first", 0.5)},
        {"past the text", 1, 370},
        {"backwards, into a word", after("Copy only the first words", 0.5), after("Copy o", 0.6)},
        {"from inside a word", after("Co", 0.4), after("Copy only", 0.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drag({c.from, line}, {c.to, line});
        // Read before the menu opens, so a menu that altered the selection would show up as a
        // difference from the copy.
        const QString selected = view.selectedText();
        ASSERT_FALSE(selected.isEmpty());
        const QString copy = copiedFromTheMenu();
        EXPECT_EQ(copy.toStdString(), selected.toStdString());
        // The position of the copied text within the answer gives the prefixes whose widths are
        // the edges expected of the highlight.
        const qsizetype start = answer.indexOf(copy);
        ASSERT_GE(start, 0) << copy.toStdString();
        const auto [left, right] = highlightedColumns();
        const double copyLeft = metrics.horizontalAdvance(answer.left(start));
        const double copyRight = metrics.horizontalAdvance(answer.left(start + copy.size()));
        // Text advances can be fractions while the highlight covers whole pixel columns, so the
        // edges may differ by rounding.
        EXPECT_NEAR(left, copyLeft, 1.5) << "copied: \"" << copy.toStdString() << '"';
        EXPECT_NEAR(right, copyRight, 1.5) << "copied: \"" << copy.toStdString() << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFonts, BubbleStreamingTextViewInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

}  // namespace
}  // namespace glimmet

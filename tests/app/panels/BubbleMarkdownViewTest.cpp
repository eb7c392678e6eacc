/*
 * Drives a BubbleMarkdownView through virtual time and, for long texts, a hand-run reading queue,
 * so no test waits on a real clock or thread. setMarkdown shows the first rows at once, the
 * scheduler adds later slices and ends copy feedback, and the queue reads long answers a chunk at
 * a time. A click on a copy button reaches the clipboard callback only after Qt's events are
 * processed. Tests that install their own standard user defaults set them back to null at the end,
 * because that setting is shared between tests.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../QtApplicationEnvironment.h"
#include "app/localization/Localization.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/MarkdownCodeBlockCard.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// Member order matters: the view is built last because it takes the scheduler and a callback that
// writes to copiedCode and reads clipboardTakes. Destruction runs in reverse, so the view is gone
// before anything it refers to.
class BubbleMarkdownViewTest : public testing::Test {
  protected:
    BubbleMarkdownViewTest() { view.resize(360, 400); }

    VirtualScheduler scheduler;
    std::vector<std::string> copiedCode;
    bool clipboardTakes = true;
    BubbleMarkdownView view{{QColor(20, 20, 20), QColor(120, 120, 120), QColor(38, 184, 171)},
                            false,
                            [this](const std::string& code) {
                                // Recorded before the answer is given, so copiedCode also holds
                                // code the clipboard refused. It lists attempts, not successes.
                                copiedCode.push_back(code);
                                return clipboardTakes;
                            },
                            scheduler};
};

TEST_F(BubbleMarkdownViewTest, AnEmptyOrBlankSourceShowsTheEmptyText) {
    for (const std::string source : {"", "  \n\t\n"}) {
        view.setMarkdown(source);
        const auto rows = view.rows();
        ASSERT_EQ(rows.size(), 1u);
        const auto* label = dynamic_cast<QLabel*>(rows[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(view.emptyText()));
        // The empty text takes the second of the three colours given to the view, not the first.
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(120, 120, 120));
    }
}

TEST_F(BubbleMarkdownViewTest, OneRowPerBlockInOrder) {
    // Blank lines make no block. Heading, paragraph, bullet, numbered item, quote, rule and fenced
    // code make seven, which puts the code card at index 6.
    view.setMarkdown(
        "# Title\n\nText with **bold**.\n\n- item\n1. first\n> quoted\n---\n```cpp\nint x;\n```\n");
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), view.blocks().size());
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_NE(dynamic_cast<MarkdownCodeBlockCard*>(rows[6]), nullptr);
    const auto* paragraph = dynamic_cast<QLabel*>(rows[1]);
    ASSERT_NE(paragraph, nullptr);
    // Either way of writing bold in rich text is accepted, so the test does not depend on how the
    // view marks it up.
    EXPECT_TRUE(paragraph->text().contains("<b>") || paragraph->text().contains("font-weight"));
    EXPECT_TRUE(paragraph->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(BubbleMarkdownViewTest, MarkersSizeTheirOwnFrames) {
    view.setMarkdown("- bullet\n100. hundredth\n");
    const auto rows = view.rows();
    ASSERT_EQ(rows.size(), 2u);
    // The labels come in the order they were added to the row: index 0 is the marker, index 1 the
    // item's text.
    const auto bulletMarker = rows[0]->findChildren<QLabel*>();
    const auto numberMarker = rows[1]->findChildren<QLabel*>();
    ASSERT_EQ(bulletMarker.size(), 2u);
    ASSERT_EQ(numberMarker.size(), 2u);
    EXPECT_EQ(bulletMarker[0]->text(), "•");
    EXPECT_TRUE(bulletMarker[0]->alignment() & Qt::AlignRight);
    EXPECT_GE(bulletMarker[0]->minimumWidth(), 14);
    // pointSizeF gives -1 for a font sized in pixels, which would pass the comparison below
    // without saying anything about size. This check rules that out.
    EXPECT_GT(numberMarker[0]->font().pointSizeF(), 0);
    EXPECT_LT(numberMarker[0]->font().pointSizeF(), bulletMarker[0]->font().pointSizeF());
    // The view is not shown in this test, so each row is given its preferred size here before the
    // positions of its labels are compared.
    rows[0]->adjustSize();
    rows[1]->adjustSize();
    // The wider number pushes its own text further right.
    EXPECT_GT(numberMarker[1]->geometry().left(), bulletMarker[1]->geometry().left());
}

TEST_F(BubbleMarkdownViewTest, CopyingACodeBlockPassesExactlyItsCodeAndMarksOnlyThatCard) {
    // codeCard takes the index of a block, not a count of cards: the paragraph "text" is block 1,
    // so the second card is asked for as 2. That card's fence closes at once, which gives it empty
    // code.
    view.setMarkdown("```\n  indented\n\ttab\n```\ntext\n```PYTHON\n```\n");
    ASSERT_EQ(view.blocks().size(), 3u);
    MarkdownCodeBlockCard* first = view.codeCard(0);
    MarkdownCodeBlockCard* empty = view.codeCard(2);
    ASSERT_TRUE(first && empty);
    // A fence without a language falls back to "code", while a given language keeps its own
    // capitals.
    EXPECT_EQ(first->languageLabel(), "code");
    EXPECT_EQ(empty->languageLabel(), "PYTHON");

    first->copyButton().click();
    // The click only asks for the copy; the callback runs when events are processed. The expected
    // code keeps its leading spaces and tab but has no line break after its last line.
    QCoreApplication::processEvents();
    EXPECT_EQ(copiedCode, std::vector<std::string>{"  indented\n\ttab"});
    EXPECT_TRUE(first->copied());
    EXPECT_FALSE(empty->copied());
    EXPECT_EQ(first->copyButton().look().symbol, "checkmark");
    EXPECT_EQ(first->copyButton().look().foreground, QColor(38, 184, 171));

    empty->copyButton().click();
    QCoreApplication::processEvents();
    EXPECT_EQ(copiedCode.back(), "");
    // Virtual time has not moved since either click, so this one step ends the feedback of both
    // cards.
    scheduler.advance(1100ms);
    EXPECT_FALSE(first->copied());
    EXPECT_FALSE(empty->copied());
    EXPECT_EQ(first->copyButton().look().symbol, "doc.on.doc");
}

TEST_F(BubbleMarkdownViewTest, ACodeCardKeepsItsFeedbackWhileItsBlockKeepsItsPlace) {
    view.setMarkdown("```sh\necho one\n```\n");
    MarkdownCodeBlockCard* card = view.codeCard(0);
    card->copy();
    view.setMarkdown("```sh\necho two\n```\nmore text\n");
    // The block at index 0 is still code, so its card is reused with new code instead of being
    // rebuilt. That is what lets a pending copy or running feedback survive a text that is still
    // growing.
    EXPECT_EQ(view.codeCard(0), card);
    EXPECT_EQ(card->code(), "echo two");
    QCoreApplication::processEvents();
    // The copy asked after the click reads the block as shown now.
    EXPECT_EQ(copiedCode, std::vector<std::string>{"echo two"});
    EXPECT_TRUE(card->copied());
    // Only the paragraph after the code changes, and time stands still, so the feedback could be
    // lost here only by replacing or resetting the card.
    view.setMarkdown("```sh\necho two\n```\nmore text, and more\n");
    EXPECT_EQ(view.codeCard(0), card);
    EXPECT_TRUE(card->copied());
    // The same code moves from index 0 to 1. Cards are matched by place, not by content, so the
    // one at index 1 starts without feedback. The old card pointer is not used from here on.
    view.setMarkdown("para first\n```sh\necho two\n```\n");
    EXPECT_EQ(view.codeCard(0), nullptr);
    ASSERT_NE(view.codeCard(1), nullptr);
    EXPECT_FALSE(view.codeCard(1)->copied());
}

// The button says what the clipboard did: copied only once it took the code, and the refusal
// otherwise, each for the feedback's time.
TEST_F(BubbleMarkdownViewTest, ACodeCardSaysCopiedOnlyWhenTheClipboardTookTheCode) {
    struct Case {
        const char* name;
        bool takes;
        MarkdownCodeBlockCard::CopyFeedback feedback;
        const char* symbol;
    };
    const Case cases[] = {
        {"taken", true, MarkdownCodeBlockCard::CopyFeedback::copied, "checkmark"},
        {"refused", false, MarkdownCodeBlockCard::CopyFeedback::failed, "exclamationmark.triangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboardTakes = c.takes;
        view.setMarkdown(std::string("```sh\necho ") + c.name + "\n```\n");
        MarkdownCodeBlockCard* card = view.codeCard(0);
        ASSERT_NE(card, nullptr);
        card->copyButton().click();
        // Holds in the second case only because the first one let its feedback run out: both show
        // their code at block 0.
        EXPECT_EQ(card->feedback(), MarkdownCodeBlockCard::CopyFeedback::none) << "not before the answer";
        QCoreApplication::processEvents();
        EXPECT_EQ(card->feedback(), c.feedback);
        EXPECT_EQ(card->copyButton().look().symbol, c.symbol);
        // Whatever the outcome, the button's text must leave its idle wording, so a refusal is
        // told in words as well as by the symbol.
        EXPECT_NE(card->copyButton().text(), QStringLiteral("复制代码"));
        // Advances by exactly the feedback's time, so the reset must be due at that moment and not
        // later.
        scheduler.advance(MarkdownCodeBlockCard::copiedFeedbackDuration);
        EXPECT_EQ(card->feedback(), MarkdownCodeBlockCard::CopyFeedback::none);
        EXPECT_EQ(card->copyButton().look().symbol, "doc.on.doc");
    }
    EXPECT_EQ(copiedCode, (std::vector<std::string>{"echo taken", "echo refused"}));
}

TEST_F(BubbleMarkdownViewTest, LongCodeLinesScrollSidewaysAndParagraphsWrap) {
    // The code line is a single run of 400 characters, far wider than the view, so it can only be
    // reached by scrolling. The paragraph after it becomes block 1.
    view.setMarkdown("```\n" + std::string(400, 'x') + "\n```\n" + std::string(60, 'w') + " " +
                     std::string(400, 'y'));
    view.show();
    view.resize(300, 600);
    // The scroll bar's range is known only once the card has been laid out at its new width, so
    // the view is shown and resized and its events are processed before measuring.
    QCoreApplication::processEvents();
    MarkdownCodeBlockCard* card = view.codeCard(0);
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->width(), 300);
    EXPECT_GT(card->codeScroller().horizontalScrollBar()->maximum(), 0);
    const auto* paragraph = dynamic_cast<QLabel*>(view.rows()[1]);
    ASSERT_NE(paragraph, nullptr);
    EXPECT_TRUE(paragraph->wordWrap());
    view.hide();
}

TEST_F(BubbleMarkdownViewTest, OnlyWebAndMailLinksAreClickable) {
    view.setMarkdown(
        "[site](https://example.com) and [run](javascript:alert(1)) and [f](file:///etc/passwd)");
    const auto* paragraph = dynamic_cast<QLabel*>(view.rows()[0]);
    ASSERT_NE(paragraph, nullptr);
    // Only href attributes are checked. The words of the two refused links may still stand in the
    // text, as long as nothing there can be clicked.
    EXPECT_TRUE(paragraph->text().contains("href=\"https://example.com\""));
    EXPECT_FALSE(paragraph->text().contains("href=\"javascript"));
    EXPECT_FALSE(paragraph->text().contains("href=\"file"));
}

// A long answer comes a slice per turn of the event loop: the first at once, then at most
// rowsPerStep rows a turn, each row measured and placed once. Past maxRows the view stops and a
// note says how many of how many blocks it shows, in the interface language.
TEST_F(BubbleMarkdownViewTest, ALongAnswerComesASliceATurnAndStopsWithANote) {
    const auto defaults = std::make_shared<MemoryUserDefaults>();
    setStandardUserDefaults(defaults);
    // The notes below spell out 600 and 640, so a change to maxRows needs new texts there too.
    const std::size_t total = BubbleMarkdownView::maxRows + 40;
    std::string answer;
    for (std::size_t i = 0; i < total; ++i) {
        answer += "Paragraph " + std::to_string(i) + " of a long answer.\n\n";
    }
    struct Language {
        const char* code;
        const char* note;
    };
    for (const Language language :
         {Language{"zh-Hans", "仅显示前 600 段（共 640 段），复制可得到完整内容"},
          Language{"en", "Showing the first 600 of 640 paragraphs; copy to get the whole answer"}}) {
        SCOPED_TRACE(language.code);
        defaults->setString(glimmetLanguageDefaultsKey, language.code);
        std::vector<std::size_t> grown;
        // The callback refers to a list that lives for one pass, so it has to be set again before
        // the next pass calls setMarkdown.
        view.onHeightChanged = [&] { grown.push_back(view.rows().size()); };
        view.setMarkdown(answer);
        const std::size_t first = view.rows().size();
        EXPECT_GE(first, 1u);
        EXPECT_LE(first, BubbleMarkdownView::rowsPerStep);
        EXPECT_FALSE(view.isComplete());
        QWidget* firstRow = view.rows().front();
        const QRect placed = firstRow->geometry();

        // Each slice schedules the next without delay, so a single step of zero runs the whole
        // chain to its end.
        scheduler.advance(0ms);
        ASSERT_TRUE(view.isComplete());
        std::size_t previous = first;
        // Counting starts from the rows already there. The subtraction is unsigned, so a row count
        // that shrank would wrap to a huge number and fail as well.
        for (const std::size_t rows : grown) {
            EXPECT_LE(rows - previous, BubbleMarkdownView::rowsPerStep);
            previous = rows;
        }
        // There must be about one height change per slice. If first and rowsPerStep were both 24,
        // (600 - 24) / 24 - 1 = 23, so at least 24 changes would be needed.
        EXPECT_GT(grown.size(), (BubbleMarkdownView::maxRows - first) / BubbleMarkdownView::rowsPerStep - 1);
        EXPECT_EQ(view.rows().size(), BubbleMarkdownView::maxRows);
        EXPECT_EQ(view.blocks().size(), BubbleMarkdownView::maxRows);
        EXPECT_EQ(firstRow->geometry(), placed) << "a row is placed once";
        // One below the other, and the view as tall as they are with the note.
        const auto rows = view.rows();
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GT(rows[i]->geometry().top(), rows[i - 1]->geometry().bottom()) << i;
        }
        ASSERT_NE(view.cutNote(), nullptr);
        EXPECT_TRUE(view.cutNote()->text().contains(QString::fromUtf8(language.note)))
            << view.cutNote()->text().toStdString();
        // QRect::bottom() is top + height - 1, so the 1 added back gives the full height down to
        // the end of the note.
        EXPECT_EQ(view.heightForWidth(view.width()), view.cutNote()->geometry().bottom() + 1);

        // The same answer again changes nothing.
        grown.clear();
        view.setMarkdown(answer);
        scheduler.advance(0ms);
        EXPECT_EQ(view.rows().front(), firstRow);
        EXPECT_TRUE(grown.empty());
        // Also clears the way for the next language: the same answer set again changes nothing, as
        // just checked, so without this the second pass would build no rows and no new note.
        view.setMarkdown("short");
        EXPECT_TRUE(view.isComplete());
        EXPECT_EQ(view.cutNote(), nullptr);
    }
    setStandardUserDefaults(nullptr);
}

// Each later slice makes the view taller, and the view was painted whole again each time: every
// row in sight laid out and drew its text once per slice, on the main thread. A taller view paints
// only what it gained; the rows already shown are not painted again.
TEST(BubbleMarkdownViewPaintTest, ALaterSliceDoesNotPaintTheRowsAlreadyShown) {
    VirtualScheduler scheduler;
    QWidget window;
    window.resize(360, 300);
    // The window is the view's parent as well. Being declared first, it is destroyed after the
    // pointer has deleted the view, which detaches the view from it, so nothing is deleted twice.
    auto view = std::make_unique<BubbleMarkdownView>(
        BubbleMarkdownView::Colors{QColor(20, 20, 20), QColor(120, 120, 120), QColor(38, 184, 171)}, false,
        nullptr, scheduler, &window);
    // As the card follows it: the view as tall as its rows, inside a window that shows its start.
    const auto fit = [&] { view->resize(360, view->heightForWidth(360)); };
    view->onHeightChanged = fit;
    view->resize(360, 10);
    window.show();
    std::string answer;
    for (int i = 0; i < 40; ++i) {
        answer += "Paragraph " + std::to_string(i) + " with **bold** words.\n\n";
    }
    view->setMarkdown(answer);
    fit();
    QCoreApplication::processEvents();
    // The first slice must leave rows to come, or the loop below would have nothing to measure.
    ASSERT_FALSE(view->isComplete());

    // Counts the paint events sent to one row. Returning false lets each event go on to the row,
    // so counting does not change what is drawn.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    const std::vector<QWidget*> shown = view->rows();
    std::vector<std::unique_ptr<PaintCounter>> counters;
    for (QWidget* row : shown) {
        counters.push_back(std::make_unique<PaintCounter>());
        row->installEventFilter(counters.back().get());
    }
    // A control run: repainting the whole window must reach every counted row. It proves that the
    // counters work and that the rows are in sight, without which the zeros expected below would
    // mean nothing.
    window.update();
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(counters[i]->paints, 1) << "row " << i << " is in sight and paints";
        counters[i]->paints = 0;
    }

    while (!view->isComplete()) {
        scheduler.advance(0ms);
        // Events are processed after each slice, so the paints caused by every growth are
        // delivered and counted before the next one.
        QCoreApplication::processEvents();
    }
    EXPECT_GT(view->height(), 300);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(counters[i]->paints, 0) << "row " << i;
    }
}

// A long answer is read on the reading queue: its start shows at once, the rest once the queue
// hands its blocks back, and a newer answer drops what the queue read for an older one.
TEST(BubbleMarkdownViewReadingTest, ALongAnswerIsReadOffTheMainThreadAndTheNewestWins) {
    const auto defaults = std::make_shared<MemoryUserDefaults>();
    setStandardUserDefaults(defaults);
    VirtualScheduler scheduler;
    const auto queue = std::make_shared<ManualSerialQueue>();
    BubbleMarkdownView view({QColor(20, 20, 20), QColor(120, 120, 120), QColor(38, 184, 171)}, false, {},
                            scheduler, nullptr, queue);
    view.resize(360, 400);
    const auto answer = [](const std::string& word, std::size_t paragraphs) {
        std::string text;
        for (std::size_t i = 0; i < paragraphs; ++i) {
            text += word + " " + std::to_string(i) + " of a long answer, with **bold** text.\n\n";
        }
        return text;
    };
    const std::string older = answer("Older", 3000);
    const std::string newer = answer("Newer", 2500);
    // A text no longer than readAheadBytes would not go to the queue, and the test would miss what
    // it is about.
    ASSERT_GT(newer.size(), BubbleMarkdownView::readAheadBytes);

    view.setMarkdown(older);
    view.setMarkdown(newer);
    // The superseded reading keeps its place in the queue; it is its result that must not show.
    ASSERT_EQ(queue->pendingCount(), 2u);
    ASSERT_FALSE(view.rows().empty()) << "the start shows at once";
    EXPECT_TRUE(view.blocks().front().text.starts_with("Newer 0"));
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_FALSE(view.isComplete()) << "the rest waits for the queue";
    const std::size_t startRows = view.rows().size();
    QWidget* firstRow = view.rows().front();

    queue->runAll();
    scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(view.isComplete());
    EXPECT_GT(view.rows().size(), startRows);
    EXPECT_EQ(view.rows().size(), BubbleMarkdownView::maxRows);
    EXPECT_EQ(view.rows().front(), firstRow) << "the rows of the start stay";
    for (const MarkdownBlock& block : view.blocks()) {
        ASSERT_TRUE(block.text.starts_with("Newer")) << block.text;
    }
    // Cuts the text before paragraph 600, leaving paragraphs 0 to 599. Comparing with one plain
    // parse shows that joining the start with the queue's blocks neither loses nor repeats any.
    EXPECT_EQ(view.blocks(), parseMarkdownBlocks(newer.substr(0, newer.find("Newer 600 "))));
    ASSERT_NE(view.cutNote(), nullptr);
    // The note counts all 2500 paragraphs although 600 are kept, so the queue has to read on to
    // the end of the text.
    EXPECT_TRUE(view.cutNote()->text().contains(QStringLiteral("2500")));

    // A short answer after a long one is read here, and the long one's late blocks never show.
    view.setMarkdown(older);
    view.setMarkdown("short");
    queue->runAll();
    scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(view.isComplete());
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.blocks().front().text, "short");
    EXPECT_EQ(view.cutNote(), nullptr);
    setStandardUserDefaults(nullptr);
}

// A text superseded while the queue reads it is read no further: the queue stops at the next chunk,
// whenever the newer text comes (before the older one's first chunk, or between two), and only the
// newer one's blocks are read after that. A view that goes stops its reading too.
TEST(BubbleMarkdownViewReadingTest, ASupersededReadingStopsAtItsNextChunk) {
    const auto defaults = std::make_shared<MemoryUserDefaults>();
    setStandardUserDefaults(defaults);
    VirtualScheduler scheduler;
    const auto queue = std::make_shared<ManualSerialQueue>();
    const auto paragraphs = [](const std::string& word, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += word + " " + std::to_string(i) + " of a long answer.\n\n";
        }
        return text;
    };
    // Two lines a paragraph: the older answer takes three chunks to read.
    const std::size_t olderBlocks = 3 * BubbleMarkdownView::readChunkLines / 2;
    // If readChunkLines were 1000, this would be 1500 paragraphs, or 3000 lines.
    const std::string older = paragraphs("Older", olderBlocks);
    const std::string newer = paragraphs("Newer", 2500);
    ASSERT_GT(newer.size(), BubbleMarkdownView::readAheadBytes);

    // At most two of the three chunks are read first, so the older answer is still unfinished
    // whenever the newer one arrives.
    for (const std::size_t chunksBefore : {0u, 1u, 2u}) {
        SCOPED_TRACE(chunksBefore);
        BubbleMarkdownView view({QColor(20, 20, 20), QColor(120, 120, 120), QColor(38, 184, 171)}, false, {},
                                scheduler, nullptr, queue);
        view.resize(360, 400);
        view.setMarkdown(older);
        for (std::size_t i = 0; i < chunksBefore; ++i) {
            // Each chunk is a queue task of its own that queues the next, so runNext reads exactly
            // one.
            ASSERT_TRUE(queue->runNext());
        }
        const std::size_t olderRead = view.blocksReadOnQueue();
        EXPECT_LT(olderRead, olderBlocks);
        // Compares two truth values: nothing has been read exactly when no chunk was run.
        EXPECT_EQ(olderRead == 0, chunksBefore == 0);

        view.setMarkdown(newer);
        queue->runAll();
        scheduler.advance(std::chrono::seconds(1));
        // The count keeps adding up across texts, so the part from before is taken off. Exactly
        // 2500 is the newer answer whole and not one more block of the older.
        EXPECT_EQ(view.blocksReadOnQueue() - olderRead, 2500u) << "the older answer was read on";
        ASSERT_TRUE(view.isComplete());
        EXPECT_TRUE(view.blocks().front().text.starts_with("Newer 0"));
        ASSERT_NE(view.cutNote(), nullptr);
        EXPECT_TRUE(view.cutNote()->text().contains(QStringLiteral("2500")));
    }

    {
        // The inner scope destroys the view while its second chunk is still waiting in the queue.
        BubbleMarkdownView view({QColor(20, 20, 20), QColor(120, 120, 120), QColor(38, 184, 171)}, false, {},
                                scheduler, nullptr, queue);
        view.setMarkdown(older);
        ASSERT_TRUE(queue->runNext());
        ASSERT_EQ(queue->pendingCount(), 1u);
    }
    // The waiting task outlives the view. It still runs, but must queue no further chunk.
    EXPECT_TRUE(queue->runNext());
    EXPECT_EQ(queue->pendingCount(), 0u) << "a view that went still has its answer read";
    // Runs whatever the reading may have left on the scheduler, now that the view is gone.
    scheduler.advance(std::chrono::seconds(1));
    setStandardUserDefaults(nullptr);
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "../CommonFonts.h"
#include "../QtApplicationEnvironment.h"
#include "../panels/PanelPixels.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubbleBodyTextLayout.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleShimmerBars.h"
#include "app/panels/BubbleTextTransformView.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeCompositorWatch.h"
#include "app/platform/fake/FakeFloatingWindowSupport.h"
#include "app/platform/fake/FakeScreenList.h"
#include "app/platform/fake/FakeSpeechSynthesizer.h"
#include "app/platform/fake/FakeSystemAppearance.h"
#include "app/platform/fake/VirtualScheduler.h"

namespace glimmet {
namespace {

class ResultBubblePanelTest : public ::testing::Test {
  protected:
    ResultBubblePanelTest() { screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}}; }

    VirtualScheduler scheduler;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    FakeSpeechSynthesizer synthesizer;
    FakeScreenList screens;
    FakeFloatingWindowSupport windowSupport;
    BubbleSpeechController speech{synthesizer, scheduler};
    ResultBubbleViewModel model{scheduler};
    ResultBubblePanel panel{model, speech, {}, scheduler, pasteboard, defaults, screens, &windowSupport};

    // A translation's bubble at its fitting size; that size.
    PanelContentSize showShortTranslation() {
        BubbleContent content;
        content.kind = BubbleContentKind::translation;
        content.title = "Translate";
        content.bodyText = "Ein kurzer Satz.";
        model.setHostedContentActive(true);
        model.setContent(content);
        const PanelContentSize size = panel.fittingContentSize();
        panel.setFrame({100, 100, size.width, size.height});
        panel.orderFront();
        return size;
    }
};

TEST_F(ResultBubblePanelTest, AShownBubbleFollowsTheProgramsSchemeAndTheDesktopsMotionSetting) {
    FakeSystemAppearance desktop(SystemColorScheme::dark);
    SystemAppearanceMonitor monitor(desktop);
    ProgramColorScheme scheme(&monitor);
    panel.followAppearance(scheme);
    EXPECT_TRUE(panel.card().isDark());

    BubbleContent loading;
    loading.kind = BubbleContentKind::translation;
    loading.title = "Translate";
    loading.isLoading = true;
    model.setHostedContentActive(true);
    model.setAnimating(true);
    model.setContent(loading);
    panel.setFrame({100, 100, 392, 240});
    panel.orderFront();
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_TRUE(panel.card().shimmer()->isSweepActive());

    desktop.setColorScheme(SystemColorScheme::light);
    EXPECT_FALSE(panel.card().isDark());
    desktop.setReduceMotion(true);
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_FALSE(panel.card().shimmer()->isSweepActive()) << "the bars stand still";
    desktop.setColorScheme(SystemColorScheme::dark);
    EXPECT_TRUE(panel.card().isDark());
    ASSERT_NE(panel.card().shimmer(), nullptr);
    EXPECT_FALSE(panel.card().shimmer()->isSweepActive()) << "a rebuilt body keeps the setting";

    // The program's own setting wins over the desktop's scheme, both ways.
    scheme.setScheme(AppearanceScheme::light);
    EXPECT_FALSE(panel.card().isDark());
    desktop.setColorScheme(SystemColorScheme::light);
    scheme.setScheme(AppearanceScheme::dark);
    EXPECT_TRUE(panel.card().isDark());
    desktop.setColorScheme(SystemColorScheme::dark);
    desktop.setColorScheme(SystemColorScheme::light);
    EXPECT_TRUE(panel.card().isDark()) << "set to dark, the desktop's scheme does not reach it";
    scheme.setScheme(AppearanceScheme::system);
    EXPECT_FALSE(panel.card().isDark());
}

TEST_F(ResultBubblePanelTest, WithoutACompositorTheWindowIsCutToTheCardWhichCastsNoShadow) {
    FakeCompositorWatch compositor(false);
    const CompositorMonitor monitor(compositor);
    panel.followCompositor(monitor);
    const PanelContentSize size = showShortTranslation();
    QApplication::processEvents();
    const QRegion body = FloatingPanelWindow::bodyRegion(panel.card().bodyShape());
    EXPECT_EQ(panel.window().mask(), body);
    EXPECT_FALSE(body.contains(QPoint(ResultBubbleCardView::outerLeft, ResultBubbleCardView::outerTop)))
        << "the corners are rounded";
    const testing_support::PanelPixels cut = testing_support::panelPixels(panel.card(), body);
    EXPECT_EQ(cut.paintedOutside, 0) << "no shadow";
    EXPECT_EQ(cut.seeThroughInside, 0) << "the card and its edge are opaque";

    // A new size is cut anew.
    panel.setFrame({100, 100, size.width, size.height + 60});
    QApplication::processEvents();
    EXPECT_EQ(panel.window().mask(), FloatingPanelWindow::bodyRegion(panel.card().bodyShape()));

    compositor.setCompositing(true);
    QApplication::processEvents();
    EXPECT_TRUE(panel.window().mask().isEmpty());
    EXPECT_GT(testing_support::panelPixels(panel.card(), body).paintedOutside, 100) << "its shadow";
}

// With a compositor the window behind would show through every pixel the card leaves translucent.
TEST_F(ResultBubblePanelTest, TheCardIsOpaqueInBothSchemes) {
    FakeCompositorWatch compositor(true);
    const CompositorMonitor monitor(compositor);
    panel.followCompositor(monitor);
    showShortTranslation();
    for (const bool dark : {false, true}) {
        panel.card().setDark(dark);
        QApplication::processEvents();
        const QRegion inside =
            testing_support::insetRegion(FloatingPanelWindow::bodyRegion(panel.card().bodyShape()), 2);
        ASSERT_FALSE(inside.isEmpty());
        EXPECT_EQ(testing_support::seeThroughWithin(panel.card(), inside), 0) << (dark ? "dark" : "light");
    }
}

// The bubble as the program builds it: its controller on the real window and card.
class ResultBubbleProgramTest : public ::testing::Test {
  protected:
    ResultBubbleProgramTest() {
        screens.screenList = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}};
        defaults.setString("glimmet.language", "en");
    }

    ResultBubblePanel& panel() { return static_cast<ResultBubblePanel&>(controller->panel()); }

    // Everything the first show sets off: the window's own first paint and layout, the next turns
    // of the controller and the relayouts they schedule.
    void settle() {
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
            scheduler.advance(std::chrono::milliseconds(200));
        }
        QApplication::processEvents();
    }

    VirtualScheduler scheduler;
    FakeClipboard pasteboard;
    MemoryUserDefaults defaults;
    FakeSpeechSynthesizer synthesizer;
    FakeScreenList screens;
    FakeFloatingWindowSupport windowSupport;
    std::unique_ptr<ResultBubblePanelController> controller = ResultBubblePanel::makeController(
        scheduler, screens, synthesizer, pasteboard, defaults, &windowSupport);
};

BubbleContent programContent(BubbleContentKind kind, std::string body) {
    BubbleContent content;
    content.kind = kind;
    content.title = "Title";
    content.subtitle = "subtitle";
    content.sourceText = "the selected words";
    content.bodyText = std::move(body);
    return content;
}

// Measured from outside, a bubble opened in its loading state and changed size when the answer
// came a moment later. It opens at the size of what it shows, and keeps it until that changes.
TEST_F(ResultBubbleProgramTest, TheBubbleOpensAtTheSizeOfWhatItShows) {
    std::vector<SelectionRect> opened;
    controller->onVisibilityChanged = [&](bool visible) {
        if (visible) {
            opened.push_back(controller->panel().frame());
        }
    };
    BubbleContent loading = programContent(BubbleContentKind::translation, "");
    loading.isLoading = true;
    BubbleContent failed = programContent(BubbleContentKind::translation, "");
    failed.errorMessage =
        "本机离线翻译在 Linux 上不可用，请在「设置 → 即时翻译」中切换到 DeepL 或 OpenAI 兼容引擎。";
    const BubbleContent answer =
        programContent(BubbleContentKind::translation,
                       "Eine Übersetzung, die über mehrere Zeilen der Blase läuft, lang genug, um zwei- oder "
                       "dreimal umzubrechen.");
    BubbleContent streamed = answer;
    streamed.bodyText = "Eine Über";
    streamed.isLoading = true;
    const BubbleContent transform = programContent(BubbleContentKind::textTransform, "");

    // Opened on its content: as tall as it stays.
    for (const BubbleContent& content : {answer, failed, transform, loading}) {
        opened.clear();
        controller->show(content, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
        settle();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(controller->panel().frame(), opened.front()) << rawValue(content.kind);
        controller->dismiss(false);
        settle();
    }

    // Opened loading, with the answer (or its first part, or a failure) a moment later: the
    // bubble opens once, at the size of the answer, never at the loading state's.
    for (const BubbleContent& next : {answer, failed, streamed}) {
        controller->show(next, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
        settle();
        const SelectionRect settledFrame = controller->panel().frame();
        controller->dismiss(false);
        settle();

        opened.clear();
        controller->show(loading, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
        scheduler.advance(std::chrono::milliseconds(50));
        QApplication::processEvents();
        EXPECT_FALSE(controller->isVisible()) << "waits for the answer";
        controller->update(next);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), settledFrame);
        settle();
        EXPECT_EQ(controller->panel().frame(), settledFrame);
        controller->dismiss(false);
        settle();
    }

    // An answer that takes longer: the loading state opens after the wait.
    opened.clear();
    controller->show(loading, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
    scheduler.advance(ResultBubblePanelController::loadingGrace);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(opened.size(), 1u);
    controller->dismiss(false);
    // Closed while waiting: it never opens.
    opened.clear();
    controller->show(loading, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
    controller->dismiss(false);
    settle();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(controller->isVisible());
}

// A compositor casting shadows of its own (picom as Debian ships it) shadowed the window's whole
// rectangle: a hard edge around the card and grey in its see-through margins. The window says,
// before it is first shown, that its margins hold the shadow it draws itself.
TEST_F(ResultBubbleProgramTest, TheWindowSaysWhereItDrawsItsOwnShadow) {
    controller->show(programContent(BubbleContentKind::translation, "Eine Übersetzung."),
                     SelectionRect{600, 500, 60, 18}, std::nullopt, {});
    settle();
    ASSERT_FALSE(windowSupport.shadowMargins.empty());
    EXPECT_EQ(windowSupport.shadowMargins.front().first, windowSupport.prepared.front());
    EXPECT_EQ(windowSupport.shadowMargins.back().second,
              (WindowShadowMargins{ResultBubbleCardView::outerLeft, ResultBubbleCardView::outerRight,
                                   ResultBubbleCardView::outerTop, ResultBubbleCardView::outerBottom}));
    controller->dismiss(false);
    settle();
}

// Measured from outside, a translation bubble opened tall with its loading bars and shrank when
// the answer came, and an answer that streamed in grew the bubble and then moved it toward the
// selection; above the selection a one-word answer sat in a card opened at the height the answer
// might have reached. The window's geometry, read at every step of a stream, opens at the size of
// what it shows, never shrinks, and grows away from the selection: its edge facing the selection
// never moves.
TEST_F(ResultBubbleProgramTest, TheWindowNeverShrinksNorMovesTowardTheSelectionWhileAnAnswerStreams) {
    struct Case {
        const char* name;
        BubbleContentKind kind;
        SelectionRect anchor;
        bool above;
    };
    const Case cases[] = {
        {"translation mid screen", BubbleContentKind::translation, {600, 500, 60, 18}, false},
        {"translation near the bottom", BubbleContentKind::translation, {600, 60, 60, 18}, true},
        {"answer mid screen", BubbleContentKind::aiAnswer, {600, 500, 60, 18}, false},
        {"answer near the bottom", BubbleContentKind::aiAnswer, {600, 60, 60, 18}, true},
    };
    const std::string sentence = "Ein Satz der Antwort, der eine Zeile der Blase füllt. ";
    for (const Case& c : cases) {
        std::vector<QRect> seen;
        const auto record = [&] {
            settle();
            seen.push_back(panel().window().geometry());
        };
        BubbleContent waiting = programContent(c.kind, "");
        waiting.isLoading = true;
        controller->show(waiting, c.anchor, std::nullopt, {});
        scheduler.advance(ResultBubblePanelController::loadingGrace);
        record();
        std::string body;
        for (int part = 0; part < 12; ++part) {
            body += sentence;
            BubbleContent streamed = programContent(c.kind, body);
            streamed.isLoading = true;
            controller->update(streamed);
            record();
        }
        controller->update(programContent(c.kind, "**Kurz.**"));  // the finished answer is short
        record();

        ASSERT_GT(seen.size(), 3U);
        EXPECT_EQ(controller->placedBelowAnchor(), !c.above) << c.name;
        EXPECT_GT(seen.back().height(), seen.front().height()) << c.name << ": it grew with the answer";
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].height(), seen[i - 1].height()) << c.name << ": shrank at step " << i;
            if (c.above) {
                EXPECT_EQ(seen[i].bottom(), seen[i - 1].bottom())
                    << c.name << ": its bottom moved at step " << i;
            } else {
                EXPECT_EQ(seen[i].top(), seen[i - 1].top()) << c.name << ": its top moved at step " << i;
            }
        }
        controller->dismiss(false);
        settle();
    }
}

// A short answer gets a short card wherever it opens: above the selection too, it is not opened
// at the height a longer answer might have reached.
TEST_F(ResultBubbleProgramTest, AOneWordAnswerGetsAShortCardOnEitherSide) {
    for (const SelectionRect anchor : {SelectionRect{600, 500, 60, 18}, SelectionRect{600, 60, 60, 18}}) {
        BubbleContent waiting = programContent(BubbleContentKind::translation, "");
        waiting.isLoading = true;
        controller->show(waiting, anchor, std::nullopt, {});
        BubbleContent streamed = programContent(BubbleContentKind::translation, "Hola");
        streamed.isLoading = true;
        controller->update(streamed);
        settle();
        controller->update(programContent(BubbleContentKind::translation, "Hola"));
        settle();
        EXPECT_LE(panel().window().height(), 200) << "a card for one word, at " << anchor.y;
        controller->dismiss(false);
        settle();
    }
}

// Under load the first slice of a finished Markdown answer built only some of its rows; the
// window took its size from them and the rows built on later turns lay below its edge, out of
// reach. Here each slice builds its most rows, so a longer answer also comes in several slices.
// A row's height is the font's: the answer that fits is the shortest that takes two slices.
class ResultBubbleProgramInEveryFontTest : public ResultBubbleProgramTest,
                                           public ::testing::WithParamInterface<testing_support::CommonFont> {
};

TEST_P(ResultBubbleProgramInEveryFontTest, RowsBuiltAfterTheBubbleOpenedGrowItDownwardOrScrollIntoReach) {
    if (!testing_support::runsInFont(GetParam())) {
        return;
    }
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        std::size_t paragraphs;
        bool scrolls;
    };
    const Case cases[] = {
        {"fits once finished", "Absatz ", " der Antwort.", BubbleMarkdownView::rowsPerStep + 1, false},
        {"scrolls once finished", "Absatz ", " der Antwort.", BubbleMarkdownView::rowsPerStep * 5, true},
        {"fits once finished, in Chinese", "回答的第 ", " 段。", BubbleMarkdownView::rowsPerStep + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        for (std::size_t i = 1; i <= c.paragraphs; ++i) {
            body += c.before + std::to_string(i) + c.after + "\n\n";
        }
        QRect opened;
        std::size_t rowsAtOpening = 0;
        controller->onVisibilityChanged = [&](bool visible) {
            if (visible) {
                opened = panel().window().geometry();
                rowsAtOpening = panel().card().markdown()->rows().size();
            }
        };
        controller->show(programContent(BubbleContentKind::aiAnswer, body), SelectionRect{600, 500, 60, 18},
                         std::nullopt, {});
        settle();
        ASSERT_FALSE(opened.isNull());
        ASSERT_LT(rowsAtOpening, c.paragraphs) << "opened before its last slice";

        const BubbleMarkdownView& view = *panel().card().markdown();
        ASSERT_TRUE(view.isComplete());
        ASSERT_EQ(view.rows().size(), c.paragraphs);
        const QRect now = panel().window().geometry();
        EXPECT_GT(now.height(), opened.height()) << "it grew with the rows";
        EXPECT_EQ(now.top(), opened.top()) << "downward only";

        // The body lies inside the window, and its scroll range reaches the last row.
        const QScrollArea& scroll = *panel().card().bodyScroll();
        const QRect inWindow(scroll.mapTo(&panel().window(), QPoint(0, 0)), scroll.size());
        EXPECT_LE(inWindow.bottom(), panel().window().height() - 1);
        EXPECT_EQ(panel().card().bodyScrolls(), c.scrolls);
        EXPECT_EQ(view.rows().back()->geometry().bottom(), view.height() - 1);
        EXPECT_GE(scroll.viewport()->height() + scroll.verticalScrollBar()->maximum(), view.height());
        controller->dismiss(false);
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(CommonFonts, ResultBubbleProgramInEveryFontTest,
                         ::testing::ValuesIn(testing_support::commonUIFonts), testing_support::fontTestName);

// Every relayout measured the shown body's text again; a long finished answer grows the bubble
// over several relayouts while its rows come, and laid its text out each time on the main thread.
// Each text shown is measured once; a new text (a streamed chunk) is measured again.
TEST_F(ResultBubbleProgramTest, EachShownTextIsMeasuredOnceHoweverOftenTheBubbleIsLaidOut) {
    std::vector<std::size_t> measured;  // the lengths of the texts measured
    ResultBubblePanelController counting(
        scheduler, screens, synthesizer,
        [&](ResultBubbleViewModel& model, BubbleSpeechController& speech, ResultBubbleActions actions) {
            return std::make_unique<ResultBubblePanel>(model, speech, std::move(actions), scheduler,
                                                       pasteboard, defaults, screens, &windowSupport);
        },
        [&](std::string_view body, bool loading, double width) {
            measured.push_back(body.size());
            return BubbleBodyTextLayout::measure(body, loading, width);
        });
    std::string longAnswer;
    for (std::size_t i = 1; i <= BubbleMarkdownView::rowsPerStep * 5; ++i) {
        longAnswer += "Absatz " + std::to_string(i) + " der Antwort.\n\n";
    }
    struct Case {
        const char* name;
        BubbleContent shown;
        std::vector<std::string> chunks;  // streamed after the show, the last one finishing it
    };
    BubbleContent streamed = programContent(BubbleContentKind::aiAnswer, "Die");
    streamed.isLoading = true;
    const Case cases[] = {
        {"a long finished answer", programContent(BubbleContentKind::aiAnswer, longAnswer), {}},
        {"a streamed answer", streamed, {"Die Antwort", "Die Antwort kommt", "Die Antwort kommt an."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        measured.clear();
        auto& panel = static_cast<ResultBubblePanel&>(counting.panel());
        int opened = 0;
        counting.onVisibilityChanged = [&](bool visible) {
            if (visible) {
                opened = panel.window().height();
            }
        };
        counting.show(c.shown, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
        settle();
        BubbleContent next = c.shown;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            next.bodyText = c.chunks[i];
            next.isLoading = i + 1 < c.chunks.size();
            counting.update(next);
            settle();
        }
        std::vector<std::size_t> texts{c.shown.bodyText.size()};
        for (const std::string& chunk : c.chunks) {
            texts.push_back(chunk.size());
        }
        EXPECT_EQ(measured, texts);
        if (c.chunks.empty()) {
            ASSERT_TRUE(panel.card().markdown()->isComplete());
            EXPECT_GT(panel.window().height(), opened) << "laid out again as it grew";
        }
        counting.dismiss(false);
        settle();
    }
}

// A long Markdown answer is built over several turns; the scheme may change before its last rows
// come, or after. Every row, whenever built, takes the card's scheme, and the card behind them too.
TEST_F(ResultBubbleProgramTest, AMarkdownAnswerTakesASchemeSwitchedWhileItShowsInEveryRow) {
    FakeSystemAppearance desktop(SystemColorScheme::light);
    SystemAppearanceMonitor monitor(desktop);
    ProgramColorScheme scheme(&monitor);
    panel().followAppearance(scheme);
    std::string answer = "## Answer\n\n> a quoted line\n\n";
    for (std::size_t i = 1; i <= BubbleMarkdownView::rowsPerStep * 4; ++i) {
        answer += (i % 3 == 0 ? "- point " : "Paragraph ") + std::to_string(i) + " with **bold** words.\n\n";
    }
    controller->show(programContent(BubbleContentKind::aiAnswer, answer), SelectionRect{600, 500, 60, 18},
                     std::nullopt, {});
    QApplication::processEvents();
    ASSERT_FALSE(panel().card().markdown()->isComplete());

    struct Case {
        const char* name;
        AppearanceScheme scheme;
        bool dark;
    };
    for (const Case& c : {Case{"dark while its rows still come", AppearanceScheme::dark, true},
                          Case{"light once every row is built", AppearanceScheme::light, false}}) {
        SCOPED_TRACE(c.name);
        scheme.setScheme(c.scheme);
        settle();
        ASSERT_EQ(panel().card().isDark(), c.dark);
        const BubbleMarkdownView& view = *panel().card().markdown();
        ASSERT_TRUE(view.isComplete());
        int labels = 0;
        for (QWidget* row : view.rows()) {
            QList<QLabel*> texts = row->findChildren<QLabel*>();
            if (auto* label = qobject_cast<QLabel*>(row)) {
                texts.push_back(label);
            }
            for (const QLabel* text : texts) {
                ++labels;
                EXPECT_EQ(text->palette().color(QPalette::WindowText).lightness() > 128, c.dark)
                    << text->text().toStdString();
            }
        }
        EXPECT_GT(labels, static_cast<int>(BubbleMarkdownView::rowsPerStep * 4));
        // The card's fill beside the rows, in the padding right of the body.
        QImage drawn(panel().card().size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        panel().card().render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const QPoint beside(panel().card().width() - ResultBubbleCardView::outerRight - 3,
                            panel().card().height() / 2);
        EXPECT_EQ(QColor(drawn.pixel(beside)).lightness() > 128, !c.dark);
    }
}

// A row is sized before it is first shown; a heading (a label with room above its text) whose box
// was still empty when the style polished it lost that room, and stood 2 px higher in a row 2 px
// shorter. Every heading, at the start and later, keeps it.
TEST_F(ResultBubbleProgramTest, TheCardsHeadingsKeepTheRoomAboveThem) {
    std::string answer = "# Title\n\n## Reading a file\n\n";
    for (std::size_t i = 1; i <= BubbleMarkdownView::rowsPerStep; ++i) {
        answer += "Paragraph " + std::to_string(i) + ".\n\n";
    }
    answer += "### Last\n";
    controller->show(programContent(BubbleContentKind::aiAnswer, answer), SelectionRect{600, 500, 60, 18},
                     std::nullopt, {});
    settle();
    const BubbleMarkdownView& view = *panel().card().markdown();
    ASSERT_TRUE(view.isComplete());
    int headings = 0;
    for (QWidget* row : view.rows()) {
        const auto* label = qobject_cast<QLabel*>(row);
        if (label == nullptr || !label->font().bold()) {
            continue;
        }
        ++headings;
        EXPECT_GT(label->contentsRect().top(), 0) << label->text().toStdString();
        EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    EXPECT_EQ(headings, 3);
}

TEST_F(ResultBubbleProgramTest, AfterAChipClickEveryTransformCanStillBePicked) {
    std::vector<TextTransformKind> picked;
    BubbleContent content = programContent(BubbleContentKind::textTransform, "");
    content.sourceText = "Hello World";
    ResultBubbleActions actions;
    actions.onSelectTransform = [&](TextTransformKind kind) {
        picked.push_back(kind);
        // As the coordinator answers a pick: the output of that transform, with its chip chosen.
        BubbleContent next = content;
        next.selectedTransform = kind;
        next.bodyText = "hello world";
        controller->update(next);
    };
    controller->show(content, SelectionRect{600, 500, 60, 18}, std::nullopt, actions);
    settle();
    // The view has no meta-object of its own: found by its C++ type.
    const auto view = [&]() -> BubbleTextTransformView* {
        for (QWidget* child : panel().card().findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<BubbleTextTransformView*>(child);
                found != nullptr && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    };
    ASSERT_NE(view(), nullptr);
    ASSERT_GE(view()->chips().size(), 3u);
    const int chipHeight = view()->chipButton(0).height();
    EXPECT_GT(chipHeight, 15);

    for (const std::size_t index : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {
        SCOPED_TRACE(index);
        view()->chipButton(index).click();
        settle();
        ASSERT_EQ(picked.size(), index == 0 ? 1u : index == 2 ? 2u : 3u);
        EXPECT_EQ(picked.back(), view()->chips()[index].kind);
        EXPECT_TRUE(view()->chips()[index].selected);
        const auto* scroller = view()->chipButton(0).parentWidget()->parentWidget()->parentWidget();
        EXPECT_GE(scroller->height(), chipHeight) << "the chip row keeps its height";
        for (std::size_t i = 0; i < view()->chips().size(); ++i) {
            EXPECT_TRUE(view()->chipButton(i).isVisible()) << i;
            EXPECT_EQ(view()->chipButton(i).height(), chipHeight) << i;
        }
    }
}

// A word's nine transforms take two rows of chips in the card: every chip lies inside its row and
// the card, in both languages, at every kind's width (the second row was laid out below the card's
// edge and never drawn).
TEST_F(ResultBubbleProgramTest, EveryTransformChipIsDrawnInsideTheCard) {
    for (const char* language : {"zh-Hans", "en"}) {
        defaults.setString("glimmet.language", language);
        for (const char* source : {"paletteword", "Hello World", "a\nb", "{\"key\": 1}", "x%20y"}) {
            BubbleContent content = programContent(BubbleContentKind::textTransform, "");
            content.sourceText = source;
            controller->show(content, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
            settle();
            BubbleTextTransformView* view = nullptr;
            for (QWidget* child : panel().card().findChildren<QWidget*>()) {
                if (auto* found = dynamic_cast<BubbleTextTransformView*>(child); found != nullptr) {
                    view = found;
                }
            }
            ASSERT_NE(view, nullptr);
            const QRect card = panel().card().rect();
            for (std::size_t i = 0; i < view->chips().size(); ++i) {
                const BubbleLabelButton& chip = view->chipButton(i);
                const QRect inRow = chip.geometry();
                const QRect inCard(chip.mapTo(&panel().card(), QPoint(0, 0)), chip.size());
                EXPECT_TRUE(chip.parentWidget()->rect().contains(inRow))
                    << language << " " << source << ": chip " << view->chips()[i].label << " outside its row "
                    << inRow.x() << "," << inRow.y() << " " << inRow.width() << "x" << inRow.height()
                    << " in " << chip.parentWidget()->width() << "x" << chip.parentWidget()->height()
                    << " hfw now " << chip.parentWidget()->heightForWidth(chip.parentWidget()->width())
                    << " view " << view->height() << " viewhfw " << view->heightForWidth(view->width());
                EXPECT_TRUE(card.contains(inCard))
                    << language << " " << source << ": chip " << i << " outside the card";
            }
            controller->dismiss(false);
            settle();
        }
    }
}

// A long failure message wraps at the body's own width as the card measures it, so its last line is
// never cut off at the bottom of the card.
TEST_F(ResultBubbleProgramTest, ALongFailureMessageIsShownWhole) {
    for (const BubbleContentKind kind : {BubbleContentKind::translation, BubbleContentKind::aiAnswer}) {
        BubbleContent failed = programContent(kind, "");
        failed.errorMessage =
            "The engine answered with an error that runs over several lines of the card, with enough words "
            "in it to need one more line at the body's own width than at the width of the card's column, "
            "where the message was once measured, so its last line lay below the card.";
        controller->show(failed, SelectionRect{600, 500, 60, 18}, std::nullopt, {});
        settle();
        const QLabel* message = panel().card().errorLabel();
        ASSERT_NE(message, nullptr);
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << rawValue(kind);
        const QRect inCard(message->mapTo(&panel().card(), QPoint(0, 0)), message->size());
        EXPECT_TRUE(panel().card().rect().contains(inCard)) << rawValue(kind);
        controller->dismiss(false);
        settle();
    }
}

}  // namespace
}  // namespace glimmet

// The command palette and the result bubbles through the program as main() wires it (GlimmetProgram
// and GlimmetApplication, started once for the whole test program) on the private X server, window
// manager and session bus of run-under-xvfb.
// - The palette's hotkey, pressed over a word still selected in xterm after a capsule (by a key, by
//   a click on the desktop or into another program) and after the palette itself were dismissed,
//   opens the palette with that word and its actions.
// - Every kind of bubble the capsule opens, from either of its pages, keeps clear of the capsule and
//   of the selection, as the X server holds their windows: over a word of an xterm near the bottom
//   of the screen, and over a drag across two lines of a GTK text view.
// Translation, polish and the AI answer come from a scripted server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/CapsuleActionButton.h"
#include "app/panels/CapsuleOverflowButton.h"
#include "app/panels/QuickPaletteRootView.h"
#include "core/config/ConfigStore.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/RunningProgram.h"
#include "tests/support/ScriptedHttpServer.h"
// Last: it brings Xlib's macros.
#include "tests/desktop/ServerPixels.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const auto* const paletteAndBubblesEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_palette_bubbles"));

const QString xtermWord = QStringLiteral("paletteword");

ScriptedAnswer streamedAnswer(const std::vector<std::string>& pieces) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n");
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true, 20ms);
}

bool overlaps(const QRect& a, const QRect& b) {
    return a.intersects(b);
}

std::string describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) +
           "x" + std::to_string(rect.height());
}

// The bubble kinds the capsule opens and the answer each needs from the server.
bool opensBubble(const ActionDescriptor& action) {
    switch (action.kind) {
        case ActionKind::translate:
        case ActionKind::polish:
        case ActionKind::dictionary:
        case ActionKind::qrCode:
        case ActionKind::textTransform:
            return true;
        case ActionKind::askAI:
            return action.payload == "inline-api";
        default:
            return false;
    }
}

bool asksTheServer(ActionKind kind) {
    return kind == ActionKind::translate || kind == ActionKind::polish || kind == ActionKind::askAI;
}

class PaletteAndBubblesDesktopTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        rig::setAccessibilityEnabled(true);
        home = std::make_unique<QTemporaryDir>();
        server = std::make_unique<ScriptedHttpServer>();
        const auto settings = std::filesystem::path(home->path().toStdString()) / "Glimmet";
        std::filesystem::create_directories(settings);
        AppConfig config = AppConfig::defaultConfig();
        // English in the light scheme; for screenshots (GLIMMET_SHOTS) any language and scheme.
        config.language = qEnvironmentVariable("GLIMMET_SHOTS_LANGUAGE", QStringLiteral("en")).toStdString();
        config.appearanceScheme = qEnvironmentVariable("GLIMMET_SHOTS_SCHEME") == QLatin1String("dark")
                                      ? AppearanceScheme::dark
                                      : AppearanceScheme::light;
        config.translate.engine = TranslationEngine::openAICompatible;
        config.translate.openAIBaseURL = server->baseURL() + "/v1";
        config.translate.openAIModel = "scripted-model";
        config.translate.showInlineBubble = true;
        config.ai.model.baseURL = server->baseURL() + "/v1";
        config.ai.model.model = "scripted-model";
        config.ai.askAI.activeTargetID = "inline-api";
        // Three actions on the capsule's first page: the others are on its second.
        config.maxVisibleActions = 3;
        ConfigStore(settings / "config.json").save(config);
        running = std::make_unique<rig::RunningProgram>(
            settings, QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
        ASSERT_TRUE(rig::spinUntil([] { return running->logged("Event monitor active"); }));

        programs = std::make_unique<rig::Programs>();
        // Near the bottom of the 1280 × 1024 screen: the capsule goes above the word, and a bubble
        // has room only above the two.
        xterm = programs->launch(
            QStringLiteral("xterm"),
            {QStringLiteral("-geometry"), QStringLiteral("60x3+300+930"), QStringLiteral("-e"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("echo '") + xtermWord + QStringLiteral(" other words'; exec sleep 300")});
        ASSERT_FALSE(xterm.isEmpty());
    }

    static void TearDownTestSuite() {
        running.reset();
        programs.reset();
        server.reset();
        home.reset();
        rig::setAccessibilityEnabled(false);
    }

    void SetUp() override { ASSERT_TRUE(running) << "the program did not start"; }

    void TearDown() override {
        if (HasFailure()) {
            running->printLog();
        }
        if (coordinator().isCommandPaletteVisible()) {
            coordinator().dismissCommandPalette(false);
        }
        coordinator().dismissFloatingUI(false);
        rig::spin(200);
    }

    static AppCoordinator& coordinator() { return running->coordinator(); }

    static bool capsuleShowing() {
        return coordinator().floatingPanel() != nullptr && coordinator().floatingPanel()->isVisible();
    }

    static QWidget* topLevel(const QString& name) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // A window's rectangle on the screen as the X server holds it.
    static std::optional<QRect> serverRect(const QWidget* window) {
        if (window == nullptr) {
            return std::nullopt;
        }
        return rig::ServerPixels().frameOf(static_cast<unsigned long>(window->winId()));
    }

    // The xterm's word, selected by a double click, with the capsule it calls up.
    static void selectXtermWord() {
        ASSERT_TRUE(rig::doubleClickUntilSelected(xterm, 20, 8, xtermWord));
        ASSERT_TRUE(rig::spinUntil([] {
            return capsuleShowing() && coordinator().currentContext() &&
                   QString::fromStdString(coordinator().currentContext()->text) == xtermWord;
        })) << "no capsule for the word";
        rig::spin(300);  // laid out and drawn
    }

    // The word's line in xterm: from the start of the word to its end, one line high (6 × 13 cells).
    static QRect xtermWordRect() {
        const QPoint origin = windowOrigin(xterm);
        return {origin.x(), origin.y(), 2 + 6 * static_cast<int>(xtermWord.size()) + 2, 2 + 13};
    }

    // Where a window of another program lies on the screen, as the X server holds it.
    static QPoint windowOrigin(const QString& window) {
        const std::optional<QRect> frame = rig::ServerPixels().frameOf(window.toULong());
        return frame ? frame->topLeft() : QPoint();
    }

    static QuickPaletteRootView* shownPalette() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* view = dynamic_cast<QuickPaletteRootView*>(widget);
                view != nullptr && view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    }

    // The palette came up for the word, with the word's actions.
    static void expectPaletteForTheWord(const char* when) {
        ASSERT_TRUE(rig::spinUntil([] { return coordinator().isCommandPaletteVisible() && shownPalette(); }))
            << when << ": no palette";
        rig::spin(200);
        screenshot(std::string("palette ") + when);
        const QuickPaletteRootView* palette = shownPalette();
        ASSERT_NE(palette, nullptr) << when;
        const QuickPaletteViewModel& model = palette->model();
        ASSERT_TRUE(model.selectionContext().has_value())
            << when << ": the palette opened without the selection";
        EXPECT_EQ(QString::fromStdString(model.selectionContext()->text), xtermWord) << when;
        EXPECT_TRUE(palette->header().hasSelection) << when;
        EXPECT_NE(palette->header().preview.find(xtermWord.toStdString()), std::string::npos) << when;
        EXPECT_FALSE(palette->showsEmptyState()) << when;
        bool copies = false;
        for (const PaletteItem& item : model.items()) {
            if (const auto* action = item.execution.as<PaletteItem::ExecutionPayload::action>()) {
                copies = copies || action->descriptor.kind == ActionKind::copy;
            }
        }
        EXPECT_TRUE(copies) << when << ": the word's Copy is not offered";
        expectPanelOfOneColourAcross(*palette, when);
    }

    // The palette's panel as the X server holds it: between the header and the first rule nothing
    // is drawn on it, so it is one colour from near its left edge through its middle to near its
    // right edge.
    static void expectPanelOfOneColourAcross(const QuickPaletteRootView& palette, const char* when) {
        const QImage pixels = rig::ServerPixels().of(static_cast<unsigned long>(palette.window()->winId()));
        const int gap = 81;
        const QPoint left = palette.mapTo(palette.window(), QPoint(20, gap));
        const QPoint right =
            palette.mapTo(palette.window(), QPoint(QuickPaletteRootView::viewWidth - 20, gap));
        ASSERT_TRUE(pixels.rect().contains(left) && pixels.rect().contains(right)) << when;
        const QRgb colour = pixels.pixel(left);
        int others = 0;
        for (int x = left.x(); x <= right.x(); ++x) {
            others += pixels.pixel(x, left.y()) != colour ? 1 : 0;
        }
        EXPECT_EQ(others, 0) << when << ": the panel is not one colour across";
    }

    // With GLIMMET_SHOTS set, the screen as it stands, for a person to look at.
    static void screenshot(const std::string& name) {
        const QString folder = qEnvironmentVariable("GLIMMET_SHOTS");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        QString file = QString::fromStdString(name);
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + file + ".png");
    }

    static void pressPaletteHotkey() { rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+c")}); }

    static void click(const QWidget& widget) {
        const QPoint at = widget.mapToGlobal(widget.rect().center());
        rig::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
    }

    static std::vector<CapsuleActionButton*> capsuleButtons() {
        std::vector<CapsuleActionButton*> buttons;
        if (QWidget* capsule = topLevel(QStringLiteral("GlimmetCapsule"))) {
            for (CapsuleActionButton* button : capsule->findChildren<CapsuleActionButton*>()) {
                if (button->isVisible()) {
                    buttons.push_back(button);
                }
            }
        }
        return buttons;
    }

    static CapsuleOverflowButton* overflowButton() {
        QWidget* capsule = topLevel(QStringLiteral("GlimmetCapsule"));
        if (capsule == nullptr) {
            return nullptr;
        }
        for (CapsuleOverflowButton* button : capsule->findChildren<CapsuleOverflowButton*>()) {
            if (button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }

    // Opens the capsule's overflow page, when it has one.
    static bool openOverflowPage() {
        CapsuleOverflowButton* more = overflowButton();
        if (more == nullptr) {
            return false;
        }
        click(*more);
        return rig::spinUntil([] { return coordinator().floatingPanel()->viewModel().showingOverflow(); }) &&
               (rig::spin(400), true);
    }

    // Clicks the capsule's button for `kind` on the page shown, and checks the bubble it opens
    // against the capsule and the selection, as the server holds them.
    static void openAndCheck(ActionKind kind, const QRect& selection, const std::string& where) {
        CapsuleActionButton* target = nullptr;
        for (CapsuleActionButton* button : capsuleButtons()) {
            if (button->inputs().action.kind == kind) {
                target = button;
            }
        }
        ASSERT_NE(target, nullptr) << where;
        if (asksTheServer(kind)) {
            server->enqueue(streamedAnswer({"First part of the answer, ", "then its second part.\\n\\n",
                                            "- one point\\n- another point"}));
        }
        openAndCheck([target] { click(*target); }, selection, where);
    }

    // Opens a bubble by `open` while the capsule shows, and checks it against the capsule and the
    // selection, as the server holds them.
    static void openAndCheck(const std::function<void()>& open, const QRect& selection,
                             const std::string& where) {
        const std::optional<QRect> capsuleBefore = serverRect(topLevel(QStringLiteral("GlimmetCapsule")));
        ASSERT_TRUE(capsuleBefore) << where;
        open();
        ASSERT_TRUE(rig::spinUntil([] { return topLevel(QStringLiteral("GlimmetResultBubble")) != nullptr; }))
            << where << ": no bubble";
        rig::spinUntil([] { return !coordinator().isExecuting(); }, 3000);
        rig::spin(600);  // the answer in, grown and settled
        screenshot("bubble " + where);
        const std::optional<QRect> bubbleRect = serverRect(topLevel(QStringLiteral("GlimmetResultBubble")));
        ASSERT_TRUE(bubbleRect) << where;
        EXPECT_FALSE(overlaps(*bubbleRect, selection)) << where << ": the bubble " << describe(*bubbleRect)
                                                       << " covers the selection " << describe(selection);
        if (const std::optional<QRect> capsule = serverRect(topLevel(QStringLiteral("GlimmetCapsule")))) {
            EXPECT_FALSE(overlaps(*bubbleRect, *capsule)) << where << ": the bubble " << describe(*bubbleRect)
                                                          << " covers the capsule " << describe(*capsule);
        }
        EXPECT_FALSE(overlaps(*bubbleRect, *capsuleBefore) && capsuleShowing())
            << where << ": the bubble took the capsule's place and the capsule stayed";
        coordinator().dismissFloatingUI(false);
        rig::spinUntil([] { return topLevel(QStringLiteral("GlimmetResultBubble")) == nullptr; });
        rig::spin(200);
    }

    // The kinds no button of this capsule opens here (the dictionary needs its server, a QR code
    // and a swatch other text), shown for the selection as the coordinator shows an action's bubble.
    static std::vector<BubbleContent> otherKinds() {
        BubbleContent dictionary;
        dictionary.kind = BubbleContentKind::dictionary;
        dictionary.title = "paletteword";
        dictionary.bodyText =
            "**palette** *n.* a board on which a painter mixes colours.\n\n- one sense\n- another";
        BubbleContent qr;
        qr.kind = BubbleContentKind::qrCode;
        qr.title = "QR";
        qr.bodyText = "https://example.com/glimmet";
        qr.qrPayload = qr.bodyText;
        BubbleContent swatch;
        swatch.kind = BubbleContentKind::colorSwatch;
        swatch.title = "Color";
        swatch.bodyText = "#26B8AB";
        swatch.detectedColor = DetectedColor{"#26B8AB", 0x26, 0xB8, 0xAB};
        BubbleContent info;
        info.kind = BubbleContentKind::info;
        info.title = "Word & Character Count";
        info.bodyText = "Characters: 11\nWords: 1\nLines: 1";
        return {dictionary, qr, swatch, info};
    }

    // Every bubble the capsule opens from its first page, then from its overflow page, each for a
    // fresh selection made by `select`.
    static void checkEveryBubble(const std::function<void()>& select, const std::function<QRect()>& selection,
                                 const std::string& where) {
        std::set<ActionKind> checked;
        bool checkedOverflow = false;
        for (const bool overflow : {false, true}) {
            select();
            if (overflow && !openOverflowPage()) {
                continue;
            }
            std::vector<ActionKind> kinds;
            for (CapsuleActionButton* button : capsuleButtons()) {
                if (opensBubble(button->inputs().action) && !checked.contains(button->inputs().action.kind)) {
                    kinds.push_back(button->inputs().action.kind);
                }
            }
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                if (i > 0) {
                    select();
                    if (overflow) {
                        ASSERT_TRUE(openOverflowPage()) << where;
                    }
                }
                const std::string page = overflow ? " (overflow page)" : " (first page)";
                openAndCheck(kinds[i], selection(), where + " " + std::string(rawValue(kinds[i])) + page);
                checked.insert(kinds[i]);
                checkedOverflow = checkedOverflow || overflow;
            }
        }
        for (const BubbleContent& content : otherKinds()) {
            select();
            openAndCheck(
                [&content] { coordinator().presentResultBubble(content, *coordinator().currentContext()); },
                selection(), where + " " + std::string(rawValue(content.kind)) + " (first page)");
        }
        for (const ActionKind kind : {ActionKind::translate, ActionKind::askAI, ActionKind::textTransform}) {
            EXPECT_TRUE(checked.contains(kind)) << where << ": the capsule offered no " << rawValue(kind);
        }
        EXPECT_TRUE(checkedOverflow) << where << ": no bubble opened from the capsule's second page";
    }

    // The GTK text view, once.
    static void launchProbe() {
        if (!probe.isEmpty()) {
            return;
        }
        probe = programs->launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        ASSERT_FALSE(probe.isEmpty());
        // Half way down the screen: with the capsule above them, the lines leave a long answer
        // room on neither side.
        rig::xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), probe, QStringLiteral("300"),
                      QStringLiteral("480")});
        rig::spin(300);
    }

    // A drag across the probe's first two lines, from before the first letter to past the end of
    // the second, with the capsule it calls up.
    static void dragAcrossTwoLines() {
        launchProbe();
        rig::Programs::activate(probe);
        coordinator().dismissFloatingUI(false);
        // A press on the lines the last drag left selected would drag their text away (GTK's
        // drag and drop, its icon over the second line): a click below them ends that selection.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), probe, QStringLiteral("300"),
                      QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(600);
        coordinator().dismissFloatingUI(false);
        const std::optional<Uuid> before =
            coordinator().currentContext() ? std::optional(coordinator().currentContext()->id) : std::nullopt;
        rig::dragInWindow(probe, probeFrom, probeTo);
        ASSERT_TRUE(rig::spinUntil([&] {
            const auto& context = coordinator().currentContext();
            return capsuleShowing() && context && context->id != before &&
                   context->text.find("second line") != std::string::npos;
        })) << "no capsule for the two lines";
        rig::spin(300);
        // Both lines, as drawn: a busy machine's view may draw the second line's highlight late.
        rig::spinUntil([] { return probeLinesRect().height() > 25; });
        ASSERT_GT(probeLinesRect().height(), 25);
    }

    // The two lines the drag went over, as the view draws them: the rows and columns of its window
    // that hold the selection's highlight, read from the X server.
    static QRect probeLinesRect() {
        const QImage pixels = rig::ServerPixels().of(probe.toULong());
        const QPoint origin = windowOrigin(probe);
        QRect band;
        for (int y = 0; y < pixels.height(); ++y) {
            int first = -1;
            int last = -1;
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor pixel = pixels.pixelColor(x, y);
                // The theme's blue highlight.
                if (pixel.blue() > 170 && pixel.red() < 110 && pixel.blue() - pixel.red() > 90) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
            if (last - first > 20) {
                band = band.united(QRect(first, y, last - first + 1, 1));
            }
        }
        return band.translated(origin);
    }

    static inline const QPoint probeFrom{3, 40};
    static inline const QPoint probeTo{560, 57};
    static inline QString probe;
    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<ScriptedHttpServer> server;
    static inline std::unique_ptr<rig::RunningProgram> running;
    static inline std::unique_ptr<rig::Programs> programs;
    static inline QString xterm;
};

TEST_F(PaletteAndBubblesDesktopTest,
       ThePaletteShowsTheWordStillSelectedAfterACapsuleAndAPaletteWereDismissed) {
    selectXtermWord();
    // The capsule goes with a key press.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(rig::spinUntil([] { return !capsuleShowing(); }));
    rig::spin(300);
    ASSERT_EQ(rig::selectionText(QStringLiteral("primary")), xtermWord);
    pressPaletteHotkey();
    expectPaletteForTheWord("after a dismissed capsule");

    // Escape closes the palette and gives xterm its focus back; the word is still selected there.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(rig::spinUntil([] { return !coordinator().isCommandPaletteVisible(); }));
    const std::int64_t xtermPID = rig::xdotool({QStringLiteral("getwindowpid"), xterm}).toLongLong();
    ASSERT_TRUE(rig::pollUntil([&] { return rig::activeWindowPID() == xtermPID; }));
    pressPaletteHotkey();
    expectPaletteForTheWord("after a dismissed palette");

    // At once again, before xterm's activation was seen.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(rig::spinUntil([] { return !coordinator().isCommandPaletteVisible(); }));
    pressPaletteHotkey();
    expectPaletteForTheWord("right after a dismissed palette");
}

// A click on the desktop dismisses the capsule and leaves the word selected in xterm, and PRIMARY
// with it: the palette opened then holds the word.
TEST_F(PaletteAndBubblesDesktopTest,
       ThePaletteShowsTheWordStillSelectedAfterACapsuleDismissedByAClickOnTheDesktop) {
    selectXtermWord();
    // Top right: no window there but the root.
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("1250"), QStringLiteral("30"),
                  QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(rig::spinUntil([] { return !capsuleShowing(); }));
    rig::spin(300);
    ASSERT_EQ(rig::selectionText(QStringLiteral("primary")), xtermWord);
    pressPaletteHotkey();
    expectPaletteForTheWord("after a capsule dismissed by a click on the desktop");
}

// A click into another program (a GTK text view, whose text shows no selection) dismisses the
// capsule and takes the focus, while the word stays selected in xterm, and PRIMARY with it: the
// palette opened then holds the word.
TEST_F(PaletteAndBubblesDesktopTest,
       ThePaletteShowsTheWordStillSelectedAfterACapsuleDismissedByAClickIntoAnotherProgram) {
    launchProbe();
    selectXtermWord();
    const std::int64_t probePID = rig::xdotool({QStringLiteral("getwindowpid"), probe}).toLongLong();
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), probe, QStringLiteral("300"),
                  QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(rig::spinUntil([] { return !capsuleShowing(); }));
    ASSERT_TRUE(rig::pollUntil([&] { return rig::activeWindowPID() == probePID; }));
    rig::spin(300);
    ASSERT_EQ(rig::selectionText(QStringLiteral("primary")), xtermWord);
    pressPaletteHotkey();
    expectPaletteForTheWord("after a capsule dismissed by a click into another program");
}

TEST_F(PaletteAndBubblesDesktopTest, EveryBubbleOfAnXtermWordNearTheBottomKeepsClearOfTheCapsuleAndTheWord) {
    checkEveryBubble([] { selectXtermWord(); }, [] { return xtermWordRect(); }, "xterm word");
}

TEST_F(PaletteAndBubblesDesktopTest, EveryBubbleOfADragOverTwoLinesKeepsClearOfTheCapsuleAndTheLines) {
    checkEveryBubble([] { dragAcrossTwoLines(); }, [] { return probeLinesRect(); },
                     "two lines of a GTK text view");
}

}  // namespace
}  // namespace glimmet

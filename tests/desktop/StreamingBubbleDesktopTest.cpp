// The program's own road from a selection in a GTK text view to a streamed answer in the result
// bubble and back over the selection: the real capture, bubble window, HTTP client and
// accessibility write, with every endpoint on a scripted server on 127.0.0.1 (see run-under-xvfb).
// With GLIMMET_SHOTS set, the streaming bubble is saved in both languages and both schemes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/capture/AtSpiValues.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleMenuChip.h"
#include "app/panels/BubbleQRCodeView.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/ui/QtStandardTranslations.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/CaptureRig.h"
#include "tests/desktop/DesktopPortal.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const QString streamProbeLine = QStringLiteral("Hello accessible world");

const auto* const streamingEnvironment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QApplication>(
        "test_desktop_streaming", {.beforeStart = {},
                                   .afterStart = [] { rig::setAccessibilityEnabled(true); },
                                   .beforeEnd = [] { rig::setAccessibilityEnabled(false); }}));

std::string sseDelta(const std::string& piece) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n";
}

// A streamed chat answer, one piece every `gap`.
ScriptedAnswer streamedAnswer(const std::vector<std::string>& pieces, std::chrono::milliseconds gap) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back(sseDelta(piece));
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true, gap);
}

std::vector<std::string> pieces(const std::string& word, int count) {
    return std::vector<std::string>(static_cast<std::size_t>(count), word);
}

class StreamingBubbleDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    }
    void TearDown() override {
        if (HasFailure() && coordinator) {
            for (const auto& entry : coordinator->logRing().entries()) {
                std::fprintf(stderr, "log: %s\n", entry.message.c_str());
            }
        }
        if (coordinator) {
            coordinator->stop();
        }
        coordinator.reset();
        desktop.reset();
    }

    AppConfig streamingConfig(const std::string& language) const {
        AppConfig config = AppConfig::defaultConfig();
        config.language = language;
        config.translate.engine = TranslationEngine::openAICompatible;
        config.translate.openAIBaseURL = server.baseURL() + "/v1";
        config.translate.openAIModel = "scripted-model";
        config.translate.showInlineBubble = true;
        config.ai.model.baseURL = server.baseURL() + "/v1";
        config.ai.model.model = "scripted-model";
        config.ai.polish.autoReplaceEditable = true;
        return config;
    }

    void startGlimmet(const std::string& language = "en") { startGlimmet(streamingConfig(language)); }

    void startGlimmet(const AppConfig& config) {
        platform = std::make_unique<LinuxPlatform>(std::filesystem::path(folder.path().toStdString()));
        // The string lookup reads the interface language from here, as in the program.
        setStandardUserDefaults(platform->userDefaults());
        desktop = std::make_unique<LinuxDesktop>(*platform, nullptr);
        auto bubblePort = desktop->makeResultBubble();
        bubble = static_cast<PanelResultBubble*>(bubblePort.get());
        LinuxDesktop& services = *desktop;
        coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Services{
            .configStore = std::make_shared<FakeConfigStore>(config),
            .scheduler = platform->scheduler(),
            .configIOQueue = platform->makeSerialQueue("test.config-io"),
            .userDefaults = platform->userDefaults(),
            .updateQueue = platform->makeSerialQueue("test.updater"),
            .environment = {{"GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json"}},
            .makeSelectionCapture =
                [&services](std::function<AppConfig()> provider, MemoryLogRing& logRing) {
                    return services.makeSelectionCapture(std::move(provider), logRing);
                },
            .screens = services.screens(),
            .makeCapsuleWindow = services.capsuleWindowFactory(),
            .resultBubble = std::move(bubblePort),
            .executors = services.executors(),
            .streamedActions = services.makeStreamedActions(),
            .selectionReplacer = services.makeSelectionReplacer(),
            .clipboard = services.clipboard(),
            .haptic = services.haptic(),
            .mouseLocation = [&services] { return services.mouseLocation(); },
        });
        coordinator->start();
    }

    // The probe's first line selected and captured by the program's manual trigger.
    SelectionContext selectFirstLine() {
        if (probeWindow.isEmpty()) {
            probeWindow =
                programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        }
        EXPECT_FALSE(probeWindow.isEmpty());
        rig::Programs::activate(probeWindow);
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        const std::optional<Uuid> before =
            coordinator->currentContext() ? std::optional(coordinator->currentContext()->id) : std::nullopt;
        const auto captured = [&] {
            return coordinator->currentContext().has_value() && coordinator->currentPlan().has_value() &&
                   coordinator->currentContext()->id != before;
        };
        // The keyboard selection is captured on its own; the manual trigger only when it is not.
        if (!rig::spinUntil(captured, 1500)) {
            coordinator->triggerManualPopup();
            EXPECT_TRUE(rig::spinUntil(captured));
        }
        rig::spin(400);  // nothing else is on its way
        return coordinator->currentContext().value_or(SelectionContext{});
    }

    void perform(ActionKind kind) {
        ActionDescriptor descriptor;
        descriptor.id = std::string(rawValue(kind));
        descriptor.kind = kind;
        coordinator->performAction(descriptor, {});
    }

    const BubbleContent& shown() { return bubble->controller().viewModel().content(); }
    ResultBubblePanel& bubbleWindow() {
        return static_cast<ResultBubblePanel&>(bubble->controller().panel());
    }

    std::vector<std::string> logLines(const std::string& prefix) {
        std::vector<std::string> lines;
        for (const auto& entry : coordinator->logRing().entries()) {
            if (entry.message.starts_with(prefix)) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    // The text view's whole text, through the accessibility bus.
    std::string probeText() {
        const auto app = accessibility.applicationElement(programs.lastPID(), AtSpiTimeouts::focused);
        if (!app) {
            return "<no application>";
        }
        const auto focused =
            AtSpiValues::element(accessibility.attribute(*app, "focusedUIElement", AtSpiTimeouts::focused));
        if (!focused) {
            return "<no focus>";
        }
        return AtSpiValues::string(accessibility.attribute(*focused, "value", AtSpiTimeouts::focused))
            .value_or("");
    }

    static void screenshot(const QString& name) {
        const QString shots = qEnvironmentVariable("GLIMMET_SHOTS");
        if (shots.isEmpty()) {
            return;
        }
        QDir().mkpath(shots);
        QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QLatin1Char('/') + name + ".png");
    }

    QTemporaryDir folder;
    ScriptedHttpServer server;
    rig::Programs programs;
    QString probeWindow;
    AtspiAccessibility accessibility;
    std::unique_ptr<LinuxPlatform> platform;
    std::unique_ptr<LinuxDesktop> desktop;
    std::unique_ptr<AppCoordinator> coordinator;
    PanelResultBubble* bubble = nullptr;
};

TEST_F(StreamingBubbleDesktopTest, TranslateStreamsReTranslatesInPlaceAndPolishReplacesTheSelection) {
    startGlimmet();
    const SelectionContext context = selectFirstLine();
    EXPECT_EQ(context.text, streamProbeLine.toStdString());

    server.enqueue(streamedAnswer(pieces("你好", 20), 10ms));
    perform(ActionKind::translate);
    // Loading with nothing yet: the bubble waits a moment for its first words before it opens.
    ASSERT_TRUE(bubble->isShowing() || bubble->controller().hasPendingPresentation());
    EXPECT_TRUE(shown().isLoading);
    std::set<std::string> partialBodies;
    ASSERT_TRUE(rig::spinUntil([&] {
        if (shown().isLoading && !shown().bodyText.empty()) {
            partialBodies.insert(shown().bodyText);
        }
        return !shown().isLoading;
    }));
    std::string whole;
    for (int i = 0; i < 20; ++i) {
        whole += "你好";
    }
    EXPECT_EQ(shown().bodyText, whole);
    EXPECT_FALSE(shown().errorMessage.has_value()) << shown().errorMessage.value_or("");
    EXPECT_GE(partialBodies.size(), 2u) << "the text arrives in parts";
    EXPECT_EQ(logLines("Action translate streamed").size(), 1u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");

    // Another language from the bubble's own menu: the same bubble starts over.
    const std::uint64_t generation = bubble->controller().presentationGeneration();
    server.enqueue(streamedAnswer(pieces("こんにちは", 5), 10ms));
    const auto menu = bubbleWindow().card().header().makeMenu();
    const auto& options = TargetLanguageOption::all();
    const auto japanese =
        std::ranges::find_if(options, [](const auto& option) { return option.code == "ja"; });
    menu->actions().at(static_cast<qsizetype>(japanese - options.begin()))->trigger();
    EXPECT_TRUE(shown().isLoading);
    EXPECT_EQ(shown().targetLanguageCode, "ja");
    ASSERT_TRUE(rig::spinUntil([&] { return !shown().isLoading; }));
    EXPECT_EQ(bubble->controller().presentationGeneration(), generation);
    EXPECT_EQ(shown().bodyText, "こんにちはこんにちはこんにちはこんにちはこんにちは");

    // Polish of an editable selection goes straight over it.
    selectFirstLine();
    ASSERT_TRUE(coordinator->currentContext()->isEditable);
    server.enqueue(ScriptedAnswer::json(
        200, R"({"model":"scripted-model","choices":[{"message":{"content":"Hello, accessible world!"}}]})"));
    perform(ActionKind::polish);
    EXPECT_TRUE(rig::spinUntil([&] { return probeText().starts_with("Hello, accessible world!\n"); }))
        << probeText();
    EXPECT_EQ(logLines("Action polish auto-replaced").size(), 1u);
    // The write's answer comes back from its queue after the program shows the text.
    EXPECT_TRUE(rig::spinUntil([&] { return !logLines("Replaced original selection").empty(); }));
    EXPECT_EQ(logLines("Replaced original selection").size(), 1u);
}

// An inline answer streams in as plain text and is shown formatted once it is whole: the
// formatted body must be drawn at the height of its text, for a plain answer and a formatted one.
TEST_F(StreamingBubbleDesktopTest, AnInlineAskAIAnswerIsDrawnWithItsTextWhenItEnds) {
    startGlimmet();
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"plain", {"The answer ", "is a plain ", "sentence."}},
        {"formatted", {"## Heading\\n\\n", "A **bold** paragraph.\\n\\n", "- one\\n- two\\n"}},
    };
    for (const Case& c : cases) {
        selectFirstLine();
        server.enqueue(streamedAnswer(c.pieces, 30ms));
        ActionDescriptor descriptor;
        descriptor.id = "askAI";
        descriptor.kind = ActionKind::askAI;
        descriptor.payload = "inline-api";
        coordinator->performAction(descriptor, {});
        ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing() && !shown().isLoading; })) << c.name;
        EXPECT_FALSE(shown().errorMessage.has_value()) << shown().errorMessage.value_or("");
        EXPECT_EQ(shown().kind, BubbleContentKind::aiAnswer);
        rig::spin(400);  // laid out, drawn, and whatever a later turn would change
        BubbleMarkdownView* markdown = bubbleWindow().card().markdown();
        ASSERT_NE(markdown, nullptr) << c.name;
        ASSERT_FALSE(markdown->rows().empty()) << c.name;
        int drawn = 0;
        for (QWidget* row : markdown->rows()) {
            EXPECT_TRUE(row->isVisible()) << c.name;
            EXPECT_GT(row->height(), 10) << c.name << ": a row of " << row->width() << "x" << row->height();
            drawn += row->height();
        }
        // On the screen, the body shows text: more than the card's plain fill.
        const QRect body(markdown->mapToGlobal(QPoint(0, 0)), QSize(markdown->width(), drawn));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, body.x(), body.y(), body.width(), body.height())
                                .toImage();
        ASSERT_FALSE(shot.isNull()) << c.name;
        const QRgb fill = shot.pixel(shot.width() - 1, 0);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                inked += shot.pixel(x, y) != fill ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 50) << c.name << ": no text drawn in the body";
        screenshot(QString::fromStdString(std::string("ask-ai-") + c.name));
        bubble->dismiss(false);
        rig::spin(200);
    }
    EXPECT_EQ(logLines("Action askAI inline streamed").size(), 2u);
}

TEST_F(StreamingBubbleDesktopTest, ClosingTheBubbleMidStreamHangsUpAndLeavesNoTrace) {
    startGlimmet();
    selectFirstLine();
    server.enqueue(streamedAnswer(pieces("slow ", 200), 30ms));
    perform(ActionKind::translate);
    ASSERT_TRUE(rig::spinUntil([&] { return !shown().bodyText.empty(); }));
    const std::size_t translateLines = logLines("Action translate").size();
    const auto closedAt = std::chrono::steady_clock::now();
    bubble->dismiss(true);  // as its close button does
    ASSERT_TRUE(rig::spinUntil([&] { return server.waitForPeerHangUps(1, 1ms); }, 2000));
    const auto hangUp =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closedAt);
    RecordProperty("hangUpMs", static_cast<int>(hangUp.count()));
    std::printf("closing mid-stream: hang-up seen %lld ms after the close\n",
                static_cast<long long>(hangUp.count()));
    // No final content, however long the server would have gone on (once the fade is over).
    rig::spin(200);
    EXPECT_FALSE(rig::spinUntil([&] { return bubble->isShowing() || !shown().bodyText.empty(); }, 800));
    EXPECT_EQ(logLines("Action translate").size(), translateLines);
    EXPECT_FALSE(coordinator->isExecuting());
}

// xdotool steps that run on their own after `delaySeconds`: a click that lands while this process
// waits inside a menu or dialog of its own.
void xdotoolLater(double delaySeconds, const QString& steps) {
    QProcess::startDetached(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sleep %1; %2").arg(delaySeconds).arg(steps)});
}

QString clickAt(const QPoint& at, int button = 1) {
    return QStringLiteral("xdotool mousemove %1 %2 click %3").arg(at.x()).arg(at.y()).arg(button);
}

// Part of a finished text is selected with the mouse and copied from the text's own menu: the
// right click that opens the menu is a click on the bubble, which stays.
TEST_F(StreamingBubbleDesktopTest, PartOfTheBubblesTextIsCopiedFromItsMenu) {
    startGlimmet();
    selectFirstLine();
    server.enqueue(streamedAnswer({"Copy only ", "the first words of this line."}, 10ms));
    perform(ActionKind::translate);
    ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing() && !shown().isLoading; }));
    rig::spin(300);
    BubbleStreamingTextView* text = bubbleWindow().card().streamingText();
    ASSERT_NE(text, nullptr);
    const int line = text->height() / 2;
    const QPoint from = text->mapToGlobal(QPoint(1, line));
    const QPoint to = text->mapToGlobal(QPoint(text->width() / 3, line));
    rig::xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    rig::xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    ASSERT_TRUE(rig::spinUntil([&] { return !text->selectedText().isEmpty(); }));
    const QString selected = text->selectedText();
    ASSERT_LT(selected.size(), QString::fromStdString(shown().bodyText).size());

    // The menu opens at the pointer; its first row is the copy.
    xdotoolLater(1.0, clickAt(to + QPoint(24, 12)));
    rig::xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "click", "3"});
    // Read as it is: a part of a text may end in a space.
    EXPECT_TRUE(rig::spinUntil(
        [&] { return rig::exactSelectionText(QStringLiteral("clipboard")) == selected; }, 5000))
        << rig::exactSelectionText(QStringLiteral("clipboard")).toStdString();
    EXPECT_TRUE(bubble->isShowing());
    EXPECT_EQ(bubbleWindow().card().streamingText(), text);
}

// The language menu hangs from the bubble's header and reaches past the bubble's edge: a row there
// is the menu's, not a click outside.
TEST_F(StreamingBubbleDesktopTest, ALanguageRowOutsideTheBubbleTranslatesAgainInTheSameBubble) {
    startGlimmet();
    selectFirstLine();
    server.enqueue(streamedAnswer({"你好"}, 10ms));
    perform(ActionKind::translate);
    ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing() && !shown().isLoading; }));
    rig::spin(300);
    const std::uint64_t generation = bubble->controller().presentationGeneration();
    BubbleMenuChip* chip = bubbleWindow().card().header().menuChip();
    ASSERT_NE(chip, nullptr);
    rig::xdotool({"mousemove", QString::number(chip->mapToGlobal(chip->rect().center()).x()),
                  QString::number(chip->mapToGlobal(chip->rect().center()).y()), "click", "1"});
    QMenu* menu = nullptr;
    ASSERT_TRUE(rig::spinUntil([&] {
        menu = bubbleWindow().card().header().findChild<QMenu*>(QStringLiteral("bubbleHeaderMenu"));
        return menu != nullptr && menu->isVisible();
    }));
    rig::spin(200);
    // The frameless window's own geometry: Qt's frame geometry can keep margins read while the
    // window manager was still sizing the frame.
    const QRect bubbleFrame = bubbleWindow().window().geometry();
    // A point of a row that lies outside the bubble: below it, or beside it where the menu reaches
    // past its edge.
    QAction* outside = nullptr;
    QPoint at;
    for (QAction* row : menu->actions()) {
        if (row->isChecked()) {
            continue;  // the language shown now would come from the cache, without a request
        }
        const QRect rowFrame(menu->mapToGlobal(menu->actionGeometry(row).topLeft()),
                             menu->actionGeometry(row).size());
        for (const QPoint point : {rowFrame.center(), QPoint(rowFrame.right() - 4, rowFrame.center().y()),
                                   QPoint(rowFrame.left() + 4, rowFrame.center().y())}) {
            if (!outside && !bubbleFrame.contains(point)) {
                outside = row;
                at = point;
            }
        }
    }
    ASSERT_NE(outside, nullptr) << "no row outside the bubble " << bubbleFrame.left() << ","
                                << bubbleFrame.top() << " to " << bubbleFrame.right() << ","
                                << bubbleFrame.bottom() << "; the menu spans " << menu->geometry().left()
                                << "," << menu->geometry().top() << " to " << menu->geometry().right() << ","
                                << menu->geometry().bottom();
    const QString language = outside->text();
    server.enqueue(streamedAnswer({"again"}, 10ms));
    rig::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(rig::spinUntil([&] { return server.requests().size() == 2u; }, 5000))
        << "the choice of " << language.toStdString() << " was dropped";
    ASSERT_TRUE(rig::spinUntil([&] { return !shown().isLoading; }));
    rig::spin(300);
    EXPECT_TRUE(bubble->isShowing());
    EXPECT_EQ(bubble->controller().presentationGeneration(), generation) << "the same bubble";
    EXPECT_EQ(shown().bodyText, "again");
}

// "Save PNG…" opens a dialog that takes the keyboard and the clicks: typing a name and saving
// there is no dismissal of the bubble that opened it.
TEST_F(StreamingBubbleDesktopTest, TheQRCodeIsSavedThroughItsDialogWhileTheBubbleStays) {
    startGlimmet();
    selectFirstLine();
    perform(ActionKind::qrCode);
    ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing(); }));
    rig::spin(300);
    ASSERT_EQ(bubbleWindow().card().body(), ResultBubbleCardView::Body::qrCode);
    auto& qr = static_cast<BubbleQRCodeView&>(*bubbleWindow().card().bodyWidget());
    const QString target = folder.filePath(QStringLiteral("saved-code.png"));
    // Typed into the dialog once it is up, as a person would.
    xdotoolLater(
        1.5,
        QStringLiteral("xdotool key ctrl+a; xdotool type --delay 20 '%1'; xdotool key Return").arg(target));
    const QPoint save = qr.saveButton().mapToGlobal(qr.saveButton().rect().center());
    rig::xdotool({"mousemove", QString::number(save.x()), QString::number(save.y()), "click", "1"});
    EXPECT_TRUE(rig::spinUntil([&] { return QFileInfo::exists(target); }, 10000));
    rig::spin(300);
    EXPECT_TRUE(bubble->isShowing());
    EXPECT_EQ(qr.savedNotice(), "已保存");
    EXPECT_FALSE(QImage(target).isNull());
}

// Closing the bubble while its dialog is open takes the dialog along.
TEST_F(StreamingBubbleDesktopTest, TheQRDialogGoesWithTheBubble) {
    ASSERT_FALSE(rig::portalOnTheBus()) << "Qt's own dialog opens only on a bus without a desktop portal";
    startGlimmet();
    selectFirstLine();
    perform(ActionKind::qrCode);
    ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing(); }));
    rig::spin(300);
    auto& qr = static_cast<BubbleQRCodeView&>(*bubbleWindow().card().bodyWidget());
    const auto fileDialogOpen = [] {
        const auto windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](QWidget* window) { return qobject_cast<QFileDialog*>(window) != nullptr; });
    };
    // No key from outside here: a late one would land in the next test's bubble.
    qr.saveButton().click();
    // The program's own dialog once the bus says no desktop portal has one; closed from outside while
    // it waits for its answer.
    ASSERT_TRUE(rig::spinUntil(fileDialogOpen));
    bubble->dismiss(true);
    EXPECT_TRUE(rig::spinUntil([&] { return !fileDialogOpen(); }));
    EXPECT_FALSE(bubble->isShowing());
}

TEST_F(StreamingBubbleDesktopTest, TheBubblesMenusDialogAndAnswerInBothLanguagesAndSchemes) {
    if (qEnvironmentVariableIsEmpty("GLIMMET_SHOTS")) {
        GTEST_SKIP() << "screenshots only";
    }
    for (const std::string language : {"en", "zh-Hans"}) {
        startGlimmet(language);
        // As the program does: Qt's own texts (the file dialog) in the interface language.
        QtStandardTranslations qtTexts;
        qtTexts.apply(language);
        selectFirstLine();
        for (const bool dark : {false, true}) {
            const std::string suffix = language + (dark ? "-dark" : "-light");
            const auto settle = [&] { rig::spin(400); };

            server.enqueue(streamedAnswer(
                {"## Answer\\n\\n", "A **short** paragraph with a list:\\n\\n", "- one\\n- two\\n"}, 20ms));
            ActionDescriptor ask;
            ask.id = "askAI";
            ask.kind = ActionKind::askAI;
            ask.payload = "inline-api";
            coordinator->performAction(ask, {});
            bubbleWindow().card().setDark(dark);
            ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing() && !shown().isLoading; }));
            settle();
            screenshot(QString::fromStdString("ask-ai-" + suffix));
            bubble->dismiss(false);
            rig::spin(200);
            selectFirstLine();

            server.enqueue(streamedAnswer({"你好，可访问的世界。"}, 10ms));
            perform(ActionKind::translate);
            bubbleWindow().card().setDark(dark);
            ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing() && !shown().isLoading; }));
            settle();
            BubbleStreamingTextView* text = bubbleWindow().card().streamingText();
            ASSERT_NE(text, nullptr);
            const QPoint inText = text->mapToGlobal(QPoint(text->width() / 4, text->height() / 2));
            rig::xdotool(
                {"mousemove", QString::number(inText.x()), QString::number(inText.y()), "click", "3"});
            settle();
            screenshot(QString::fromStdString("bubble-text-menu-" + suffix));
            rig::xdotool({"key", "Escape"});
            rig::spin(200);
            BubbleMenuChip* chip = bubbleWindow().card().header().menuChip();
            const QPoint onChip = chip->mapToGlobal(chip->rect().center());
            rig::xdotool(
                {"mousemove", QString::number(onChip.x()), QString::number(onChip.y()), "click", "1"});
            settle();
            screenshot(QString::fromStdString("bubble-language-menu-" + suffix));
            rig::xdotool({"key", "Escape"});
            rig::spin(200);
            bubble->dismiss(false);
            rig::spin(200);
            selectFirstLine();

            perform(ActionKind::qrCode);
            bubbleWindow().card().setDark(dark);
            ASSERT_TRUE(rig::spinUntil([&] { return bubble->isShowing(); }));
            settle();
            static_cast<BubbleQRCodeView&>(*bubbleWindow().card().bodyWidget()).saveButton().click();
            settle();
            screenshot(QString::fromStdString("bubble-qr-save-" + suffix));
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
            bubble->dismiss(false);
            rig::spin(300);
            selectFirstLine();
        }
        coordinator->stop();
        coordinator.reset();
        desktop.reset();
    }
}

// The on-device engine as a fresh install has it, on the real apertium and its English-Spanish pair.
TEST_F(StreamingBubbleDesktopTest, OnDeviceTranslationRunsApertiumAndAMissingPairOffersTheTranslatePage) {
    for (const std::string language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        AppConfig config = AppConfig::defaultConfig();
        config.language = language;
        ASSERT_EQ(config.translate.engine, TranslationEngine::apertium);
        config.translate.targetLanguage = "es";
        startGlimmet(config);
        selectFirstLine();
        perform(ActionKind::translate);
        ASSERT_TRUE(bubble->isShowing() || bubble->controller().hasPendingPresentation());
        ASSERT_TRUE(rig::spinUntil([&] { return !shown().isLoading; }));
        EXPECT_TRUE(bubble->isShowing());
        EXPECT_FALSE(shown().errorMessage.has_value()) << shown().errorMessage.value_or("");
        EXPECT_NE(shown().bodyText.find("Hola"), std::string::npos) << shown().bodyText;
        EXPECT_EQ(shown().engineTag, language == "en" ? "Apertium (on-device)" : "Apertium（本机）");
        EXPECT_EQ(shown().targetLanguageCode, "es");
        rig::spin(400);  // drawn
        screenshot(QString::fromStdString("apertium-" + language));

        // Chinese, the target a fresh install starts with, has no Apertium pair.
        {
            // The menu is the header's child: it must not outlive the bubble.
            const auto menu = bubbleWindow().card().header().makeMenu();
            const auto& options = TargetLanguageOption::all();
            const auto chinese =
                std::ranges::find_if(options, [](const auto& option) { return option.code == "zh-Hans"; });
            menu->actions().at(static_cast<qsizetype>(chinese - options.begin()))->trigger();
        }
        ASSERT_TRUE(rig::spinUntil([&] { return !shown().isLoading; }));
        ASSERT_TRUE(shown().errorMessage.has_value());
        EXPECT_NE(shown().errorMessage->find("Apertium"), std::string::npos) << *shown().errorMessage;
        EXPECT_TRUE(shown().errorOpensTranslateSettings);
        ASSERT_TRUE(rig::spinUntil([&] { return bubbleWindow().card().retryButton() != nullptr; }));
        EXPECT_EQ(bubbleWindow().card().retryButton()->text(), language == "en"
                                                                   ? QStringLiteral("Open Translate Settings")
                                                                   : QStringLiteral("打开翻译设置"));
        for (const bool dark : {false, true}) {
            bubbleWindow().card().setDark(dark);
            rig::spin(300);
            screenshot(QString::fromStdString("apertium-no-pair-" + language + (dark ? "-dark" : "-light")));
        }
        bubbleWindow().card().retryButton()->click();
        EXPECT_EQ(coordinator->selectedPage(), MainPage::translate);
        EXPECT_TRUE(rig::spinUntil([&] { return !bubble->isShowing(); }));
        coordinator->stop();
        coordinator.reset();
        desktop.reset();
    }
}

TEST_F(StreamingBubbleDesktopTest, StreamingBubbleInBothLanguagesAndSchemes) {
    if (qEnvironmentVariableIsEmpty("GLIMMET_SHOTS")) {
        GTEST_SKIP() << "screenshots only";
    }
    std::size_t hangUps = 0;
    for (const std::string language : {"en", "zh-Hans"}) {
        startGlimmet(language);
        selectFirstLine();
        for (const bool dark : {false, true}) {
            server.enqueue(streamedAnswer(
                {"你好，", "可访问的", "世界。", "这是一段", "正在流式", "输出的译文"}, 400ms));
            perform(ActionKind::translate);
            bubbleWindow().card().setDark(dark);
            ASSERT_TRUE(rig::spinUntil([&] { return shown().bodyText.size() > 20; }));
            rig::spin(300);
            screenshot(QString::fromStdString("streaming-" + language + (dark ? "-dark" : "-light")));
            bubble->dismiss(false);
            ++hangUps;
            rig::spinUntil([&] { return server.waitForPeerHangUps(hangUps, 1ms); }, 2000);
            rig::spin(300);
            selectFirstLine();
        }
        coordinator->stop();
        coordinator.reset();
        desktop.reset();
    }
}

}  // namespace
}  // namespace glimmet

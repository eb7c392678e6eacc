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
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <memory>

#include "app/capture/AXValues.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/models/TargetLanguageOption.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "tests/app/coordinator/FakeConfigStore.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/CaptureRig.h"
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
        UserDefaults::setStandard(platform->userDefaults());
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
        const auto app = accessibility.applicationElement(programs.lastPID(), AXTimeouts::focused);
        if (!app) {
            return "<no application>";
        }
        const auto focused =
            AXValues::element(accessibility.attribute(*app, "AXFocusedUIElement", AXTimeouts::focused));
        if (!focused) {
            return "<no focus>";
        }
        return AXValues::string(accessibility.attribute(*focused, "AXValue", AXTimeouts::focused))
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
    EXPECT_EQ(logLines("Replaced original selection").size(), 1u);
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

// The on-device engine as a fresh install has it, on the real apertium and its English-Spanish pair.
TEST_F(StreamingBubbleDesktopTest, OnDeviceTranslationRunsApertiumAndAMissingPairOffersTheTranslatePage) {
    for (const std::string language : {"en", "zh-Hans"}) {
        SCOPED_TRACE(language);
        AppConfig config = AppConfig::defaultConfig();
        config.language = language;
        ASSERT_EQ(config.translate.engine, TranslationEngine::apple);
        config.translate.targetLanguage = "es";
        startGlimmet(config);
        selectFirstLine();
        perform(ActionKind::translate);
        ASSERT_TRUE(bubble->isShowing() || bubble->controller().hasPendingPresentation());
        ASSERT_TRUE(rig::spinUntil([&] { return !shown().isLoading; }));
        EXPECT_TRUE(bubble->isShowing());
        EXPECT_FALSE(shown().errorMessage.has_value()) << shown().errorMessage.value_or("");
        EXPECT_NE(shown().bodyText.find("Hola"), std::string::npos) << shown().bodyText;
        EXPECT_EQ(shown().engineTag, "Apertium（本机）");
        EXPECT_EQ(shown().targetLanguageCode, "es");
        rig::spin(400);  // drawn
        screenshot(QString::fromStdString("apertium-" + language));

        // Chinese, the target a fresh install starts with, has no Apertium pair.
        const auto menu = bubbleWindow().card().header().makeMenu();
        const auto& options = TargetLanguageOption::all();
        const auto chinese =
            std::ranges::find_if(options, [](const auto& option) { return option.code == "zh-Hans"; });
        menu->actions().at(static_cast<qsizetype>(chinese - options.begin()))->trigger();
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

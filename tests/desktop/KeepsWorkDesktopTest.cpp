// The program as main() wires it (GlimmetProgram), on the private X server, window manager and
// session bus of run-under-xvfb, losing nothing the user wrote or set: the bubble's Replace writes
// the shown result over the selection of a GTK text view and of a Qt text edit, and through the
// bus over a selection across a line break of Qt plain text edits (FeatherPad's too), the wheel
// scrolls every page without changing a setting, scrolling inside a bubble keeps it, a reset takes the
// autostart entry with the setting, a glimmet:// command leaves the keyboard on the page, the
// capsule still comes with its text after the pages read from files were handed back, a start at
// login hands back what its start-up read by itself, and each capsule is on the display as drawn
// from its map on.
// Polish and ask-AI answer from a scripted server on 127.0.0.1; translation is Apertium's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/capture/AtSpiValues.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/pages/MainWindow.h"
#include "app/pages/SettingsPage.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/BubbleTextTransformView.h"
#include "app/panels/CapsulePanel.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/ui/GlimmetSidebarTogglePill.h"
#include "app/ui/GlimmetSwitch.h"
#include "core/support/JsonFields.h"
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
using rig::spinUntil;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const auto* const keepsWorkEnvironment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QApplication>(
        "test_desktop_keeps_work", {.beforeStart = {},
                                    .afterStart = [] { rig::setAccessibilityEnabled(true); },
                                    .beforeEnd = [] { rig::setAccessibilityEnabled(false); }}));

const std::string firstLine = "Hello accessible world";
const std::string secondLine = "second line of text";

ScriptedAnswer streamedAnswer(const std::vector<std::string>& pieces) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n");
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true, 5ms);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

QPoint centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

void pointAt(const QPoint& at) {
    rig::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

// Wheel notches where the pointer is: 4 up, 5 down, 6 left, 7 right.
void wheel(int button, int notches) {
    rig::xdotool({"click", "--repeat", QString::number(notches), "--delay", "8", QString::number(button)});
}

class KeepsWorkDesktopTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
    }
    void TearDown() override {
        if (HasFailure() && running) {
            running->printLog();
        }
        stop();
    }

    std::filesystem::path configHome() const { return std::filesystem::path(home.path().toStdString()); }
    std::filesystem::path settingsFolder() const { return configHome() / "Glimmet"; }
    std::filesystem::path configFile() const { return settingsFolder() / "config.json"; }
    std::filesystem::path autostartEntry() const { return configHome() / "autostart" / "glimmet.desktop"; }

    // The settings a person would have: polish and ask-AI on the scripted server, translation to
    // Spanish on the device, every result in the bubble.
    AppConfig workingConfig() const {
        AppConfig config = AppConfig::defaultConfig();
        config.language = "en";
        config.translate.targetLanguage = "es";
        config.translate.showInlineBubble = true;
        config.ai.model.baseURL = server.baseURL() + "/v1";
        config.ai.model.model = "scripted-model";
        config.ai.polish.autoReplaceEditable = false;
        config.ai.polish.showInlineBubble = true;
        return config;
    }

    // Starts the program the way main() does, with these settings on disk.
    GlimmetApplication& start(const AppConfig& config) {
        std::filesystem::create_directories(settingsFolder());
        std::ofstream(configFile()) << json::dumpPretty(encodeJson(config));
        running.reset();
        running = std::make_unique<rig::RunningProgram>(settingsFolder());
        EXPECT_EQ(running->launch, GlimmetApplication::Launch::started);
        // A start with nothing for the user to do brings no window: it is opened as the tray's menu
        // opens it.
        application().showMainWindow();
        EXPECT_TRUE(spinUntil([this] { return window() != nullptr && window()->isVisible(); }));
        return application();
    }
    void stop() { running.reset(); }

    GlimmetApplication& application() const { return running->application(); }
    AppCoordinator& coordinator() const { return running->coordinator(); }
    MainWindow* window() const { return running ? application().mainWindow() : nullptr; }
    ControlSurface& surface() const { return *application().controlSurface(); }
    void show(MainPage page) {
        surface().selectPage(page);
        QApplication::processEvents();
    }

    std::vector<std::string> logLines(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const auto& entry : coordinator().logRing().entries()) {
            if (entry.message.starts_with(prefix)) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }

    // The shown bubble's card, or null.
    static ResultBubbleCardView* card() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* shown = dynamic_cast<ResultBubbleCardView*>(widget); shown && shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }

    // The process's resident memory read from files, in KiB.
    static long fileBackedKiB() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("RssFile:")) {
                return std::stol(line.substr(8));
            }
        }
        return 0L;
    }

    // A bubble on the screen: one that was dismissed has faded out within the spins of the tests.
    static bool bubbleShowing() { return card() != nullptr; }

    // The probe's first line selected with the keyboard and captured by the program.
    SelectionContext selectFirstLine(const QString& probeWindow) {
        rig::Programs::activate(probeWindow);
        const std::optional<Uuid> before =
            coordinator().currentContext() ? std::optional(coordinator().currentContext()->id) : std::nullopt;
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        const auto captured = [&] {
            return coordinator().currentContext().has_value() && coordinator().currentPlan().has_value() &&
                   coordinator().currentContext()->id != before;
        };
        if (!spinUntil(captured, 1500)) {
            coordinator().triggerManualPopup();
            EXPECT_TRUE(spinUntil(captured));
        }
        rig::spin(300);  // nothing else is on its way
        return coordinator().currentContext().value_or(SelectionContext{});
    }

    void perform(ActionKind kind, std::optional<std::string> payload = std::nullopt) {
        ActionDescriptor descriptor;
        descriptor.id = std::string(rawValue(kind));
        descriptor.kind = kind;
        descriptor.payload = std::move(payload);
        coordinator().performAction(descriptor, {});
    }

    // The whole text of the focused text of the program last launched, through the accessibility bus.
    std::string probeText() {
        const auto app = accessibility.applicationElement(programs.lastPID(), 500ms);
        if (!app) {
            return "<no application>";
        }
        const auto focused = AtSpiValues::element(accessibility.attribute(*app, "focusedUIElement", 500ms));
        if (!focused) {
            return "<no focus>";
        }
        return AtSpiValues::string(accessibility.attribute(*focused, "value", 500ms)).value_or("");
    }

    QTemporaryDir home;
    ScriptedHttpServer server;
    rig::Programs programs;
    AtspiAccessibility accessibility;
    std::unique_ptr<rig::RunningProgram> running;
};

// Select a line, run the action, press the bubble's Replace: the line becomes exactly the text the
// bubble showed, and the rest of the text stays.
TEST_F(KeepsWorkDesktopTest, TheBubblesReplaceWritesTheShownResultInAGtkAndAQtTextView) {
    start(workingConfig());
    struct Probe {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const Probe probes[] = {
        {"GTK text view", QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)}},
        {"Qt text edit", QStringLiteral(GLIMMET_QT_TEXT_PROBE), {}},
    };
    struct Step {
        const char* name;
        ActionKind kind;
        std::optional<std::string> payload;
        std::optional<std::vector<std::string>> answer;  // none: Apertium's
    };
    const Step steps[] = {
        {"polish", ActionKind::polish, std::nullopt,
         std::vector<std::string>{"Hello, ", "accessible world!"}},
        {"translate", ActionKind::translate, std::nullopt, std::nullopt},
        {"ask AI", ActionKind::askAI, "inline-api",
         std::vector<std::string>{"An answer ", "in plain words."}},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.name);
        const QString probeWindow = programs.launch(probe.program, probe.arguments);
        ASSERT_FALSE(probeWindow.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return probeText().starts_with(firstLine); }, 10000)) << probeText();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const SelectionContext selection = selectFirstLine(probeWindow);
            ASSERT_TRUE(selection.isEditable);
            const std::size_t replacedBefore = logLines("Replaced original selection").size();
            if (step.answer) {
                server.enqueue(streamedAnswer(*step.answer));
            }
            perform(step.kind, step.payload);
            ResultBubbleCardView* shown = nullptr;
            ASSERT_TRUE(spinUntil(
                [&] {
                    shown = card();
                    return shown != nullptr && shown->footer().showsReplace() &&
                           shown->footer().replaceButton().isVisible() &&
                           shown->body() == ResultBubbleCardView::Body::text &&
                           !(shown->streamingText() != nullptr && shown->streamingText()->isStreaming());
                },
                15000));
            rig::spin(300);  // drawn where it stays
            shown = card();
            ASSERT_NE(shown, nullptr);
            std::string expected;
            if (step.answer) {
                for (const auto& piece : *step.answer) {
                    expected += piece;
                }
            } else {
                ASSERT_NE(shown->streamingText(), nullptr);
                expected = shown->streamingText()->drawnText().toStdString();
                EXPECT_NE(expected.find("Hola"), std::string::npos) << expected;
            }
            ASSERT_FALSE(expected.empty());
            // Pressed as a person does: the pointer on the button of a bubble that never takes focus.
            const QPoint replace = centreOf(shown->footer().replaceButton());
            rig::xdotool(
                {"mousemove", QString::number(replace.x()), QString::number(replace.y()), "click", "1"});
            EXPECT_TRUE(spinUntil([&] { return probeText() == expected + "\n" + secondLine + "\n"; }, 10000))
                << "the text reads: " << probeText();
            ASSERT_TRUE(
                spinUntil([&] { return logLines("Replaced original selection").size() > replacedBefore; }));
            const std::string line = logLines("Replaced original selection").back();
            EXPECT_EQ(line.find("(0 chars)"), std::string::npos) << line;
            EXPECT_FALSE(bubbleShowing());
        }
    }
}

// A selection across a line break of a Qt plain text edit (Qt 6's, and Qt 5's as FeatherPad has
// it), replaced through the bubble: the bus writes exactly the result over it, line breaks kept,
// and the program that owned CLIPBOARD before still owns it (no paste went through the clipboard).
TEST_F(KeepsWorkDesktopTest, ReplaceInAQtPlainTextEditAcrossALineBreakLeavesTheClipboardToItsOwner) {
    start(workingConfig());
    std::ofstream(configHome() / "words.txt") << firstLine << "\n" << secondLine << "\n";
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
    } probes[] = {
        {"Qt 6", QStringLiteral(GLIMMET_QT_TEXT_PROBE), {QStringLiteral("--plain")}},
        {"Qt 5", QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_QT5_TEXT_PROBE)}},
        {"FeatherPad",
         QStringLiteral("featherpad"),
         {QString::fromStdString((configHome() / "words.txt").string())}},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.name);
        const QString probeWindow = programs.launch(probe.program, probe.arguments);
        ASSERT_FALSE(probeWindow.isEmpty());
        ASSERT_TRUE(spinUntil([&] { return probeText().starts_with(firstLine); }, 10000)) << probeText();
        rig::Programs::activate(probeWindow);
        // Clicked into, as a person reaches the text, then from "world" to the end of the second
        // line.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), probeWindow,
                      QStringLiteral("300"), QStringLiteral("200"), QStringLiteral("click"),
                      QStringLiteral("1")});
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("End")});
        rig::xdotool(
            {QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("5"), QStringLiteral("Left")});
        const std::optional<Uuid> before =
            coordinator().currentContext() ? std::optional(coordinator().currentContext()->id) : std::nullopt;
        rig::xdotool({QStringLiteral("key"), QStringLiteral("shift+Down"), QStringLiteral("shift+End")});
        const auto captured = [&] {
            const auto& context = coordinator().currentContext();
            return context && coordinator().currentPlan() && context->id != before &&
                   context->text == "world\n" + secondLine;
        };
        if (!spinUntil(captured, 1500)) {
            coordinator().triggerManualPopup();
            ASSERT_TRUE(spinUntil(captured))
                << coordinator().currentContext().value_or(SelectionContext{}).text;
        }
        ASSERT_TRUE(coordinator().currentContext()->isEditable);

        QProcess owner;
        owner.start(QStringLiteral("xclip"),
                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        ASSERT_TRUE(owner.waitForStarted());
        owner.write("the owner's words");
        owner.closeWriteChannel();
        ASSERT_TRUE(
            spinUntil([] { return rig::selectionText(QStringLiteral("clipboard")) == "the owner's words"; }));

        const std::size_t replacedBefore = logLines("Replaced original selection").size();
        server.enqueue(streamedAnswer({"planet\\n", "first"}));
        perform(ActionKind::polish);
        ResultBubbleCardView* shown = nullptr;
        ASSERT_TRUE(spinUntil(
            [&] {
                shown = card();
                return shown != nullptr && shown->footer().showsReplace() &&
                       shown->footer().replaceButton().isVisible() &&
                       !(shown->streamingText() != nullptr && shown->streamingText()->isStreaming());
            },
            15000));
        rig::spin(300);  // drawn where it stays
        shown = card();
        ASSERT_NE(shown, nullptr);
        // A desktop whose bubble took the keyboard: the editor gets it back for the write.
        rig::Programs::activate(QString::number(window()->winId()));
        const QPoint replace = centreOf(shown->footer().replaceButton());
        rig::xdotool({"mousemove", QString::number(replace.x()), QString::number(replace.y()), "click", "1"});
        EXPECT_TRUE(spinUntil([&] { return probeText() == "Hello accessible planet\nfirst\n"; }, 10000))
            << "the text reads: " << probeText();
        ASSERT_TRUE(
            spinUntil([&] { return logLines("Replaced original selection").size() > replacedBefore; }));
        const std::string line = logLines("Replaced original selection").back();
        EXPECT_NE(line.find("via accessibility"), std::string::npos) << line;
        EXPECT_EQ(owner.state(), QProcess::Running) << "the clipboard's owner lost it";
        EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), QStringLiteral("the owner's words"));
        owner.kill();
        owner.waitForFinished();
    }
}

// The pointer resting over a page while the wheel turns passes every slider, spin box, combo box
// and switch: the page scrolls from top to bottom and back, and not one setting changes.
TEST_F(KeepsWorkDesktopTest, WheelingEveryPageFromTopToBottomChangesNoSetting) {
    start(workingConfig());
    window()->resize(MainWindow::minimumWindowSize);
    rig::spin(300);
    const std::string before = readFile(configFile());
    const AppConfig settings = coordinator().config();
    for (const MainPage page : {MainPage::overview, MainPage::actions, MainPage::translate, MainPage::ai,
                                MainPage::rules, MainPage::custom, MainPage::logs, MainPage::settings}) {
        SCOPED_TRACE(std::string(rawValue(page)));
        show(page);
        rig::spin(300);
        // A page may be rebuilt while it is wheeled (a service's answer arriving): each step finds
        // its scroll area anew.
        const auto scroller = [this] { return window()->page()->findChild<QAbstractScrollArea*>(); };
        ASSERT_NE(scroller(), nullptr);
        const auto bar = [&scroller] { return scroller()->verticalScrollBar(); };
        // Down one column of the page and up another, so that the pointer crosses the controls of
        // both halves.
        const auto column = [&scroller](double share) {
            const QWidget& viewport = *scroller()->viewport();
            return viewport.mapToGlobal(
                QPoint(static_cast<int>(viewport.width() * share), viewport.height() / 2));
        };
        pointAt(column(0.35));
        for (int round = 0; round < 30 && bar()->value() < bar()->maximum(); ++round) {
            wheel(5, 6);
            rig::spin(20);
        }
        EXPECT_EQ(bar()->value(), bar()->maximum()) << "the page scrolls to its end";
        pointAt(column(0.65));
        for (int round = 0; round < 30 && bar()->value() > bar()->minimum(); ++round) {
            wheel(4, 6);
            rig::spin(20);
        }
        EXPECT_EQ(bar()->value(), bar()->minimum());
        EXPECT_EQ(coordinator().config(), settings);
    }
    stop();
    EXPECT_EQ(readFile(configFile()), before) << "config.json was written";
}

// A notch of the wheel over the bubble's text, or sideways over its chips, is reading it; a notch
// outside it closes it.
TEST_F(KeepsWorkDesktopTest, TheWheelInsideABubbleKeepsItAndOutsideClosesIt) {
    start(workingConfig());
    const QString probeWindow =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(probeWindow.isEmpty());

    // A long answer, whose text scrolls.
    selectFirstLine(probeWindow);
    server.enqueue(
        streamedAnswer(std::vector<std::string>(40, "A sentence of a long answer that goes on. ")));
    perform(ActionKind::askAI, "inline-api");
    ASSERT_TRUE(spinUntil(
        [&] {
            return card() != nullptr && card()->body() == ResultBubbleCardView::Body::text &&
                   bubbleShowing() && card()->bodyScrolls();
        },
        15000));
    rig::spin(400);
    QScrollBar* text = card()->bodyScroll()->verticalScrollBar();
    pointAt(centreOf(*card()->bodyScroll()));
    wheel(5, 1);
    EXPECT_TRUE(spinUntil([&] { return text->value() > 0; })) << "the text scrolled";
    wheel(4, 1);
    wheel(7, 1);
    rig::spin(400);
    EXPECT_TRUE(bubbleShowing());

    // The transform chips scroll sideways.
    coordinator().dismissFloatingUI(false);
    rig::spin(300);
    selectFirstLine(probeWindow);
    perform(ActionKind::textTransform);
    ASSERT_TRUE(spinUntil(
        [&] { return card() != nullptr && card()->body() == ResultBubbleCardView::Body::textTransform; }));
    rig::spin(400);
    pointAt(centreOf(*card()->bodyWidget()));
    wheel(7, 2);
    wheel(6, 1);
    wheel(5, 1);
    rig::spin(400);
    EXPECT_TRUE(bubbleShowing());

    // Outside every panel, the wheel closes it.
    pointAt(centreOf(*window()) + QPoint(0, 200));
    // The frameless window's own geometry: Qt's frame geometry can keep stale margins.
    const QRect frame = card()->window()->geometry();
    ASSERT_FALSE(frame.contains(QCursor::pos()));
    wheel(5, 1);
    EXPECT_TRUE(spinUntil([&] { return !bubbleShowing(); }));
}

// Launch at login is off by default: after a reset the autostart entry is gone with the setting.
TEST_F(KeepsWorkDesktopTest, AResetRemovesTheAutostartEntryItsDefaultTurnsOff) {
    ASSERT_FALSE(AppConfig::defaultConfig().launchAtLogin);
    start(workingConfig());
    show(MainPage::settings);
    const auto loginSwitch = [this] {
        return window()->page()->findChild<GlimmetSwitch*>(QStringLiteral("settings.launchAtLogin"));
    };
    ASSERT_NE(loginSwitch(), nullptr);
    loginSwitch()->click();
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(autostartEntry()); }));
    ASSERT_TRUE(coordinator().config().launchAtLogin);

    // Confirmed in the page's own question, as a person would.
    auto* settings = dynamic_cast<SettingsPage*>(window()->page());
    ASSERT_NE(settings, nullptr);
    bool confirmed = false;
    std::function<void()> confirm = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            QTimer::singleShot(20, confirm);
            return;
        }
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Reset to Defaults")) {
                confirmed = true;
                button->click();
            }
        }
    };
    QTimer::singleShot(0, confirm);
    settings->requestReset();
    ASSERT_TRUE(spinUntil([&] { return confirmed; }));
    EXPECT_TRUE(spinUntil([&] { return !std::filesystem::exists(autostartEntry()); }));
    EXPECT_FALSE(coordinator().config().launchAtLogin);
    show(MainPage::overview);
    show(MainPage::settings);
    ASSERT_NE(loginSwitch(), nullptr);
    EXPECT_FALSE(loginSwitch()->isOn());
    stop();
    EXPECT_NE(readFile(configFile()).find("\"launchAtLogin\": false"), std::string::npos);
}

// A glimmet:// command brings the window up with the keyboard on the page's content: the next
// Space turns neither the sidebar's "划词弹出" off nor a switch of the page.
TEST_F(KeepsWorkDesktopTest, ACommandLeavesTheKeyboardOnThePageSoSpaceChangesNothing) {
    start(workingConfig());
    const AppConfig settings = coordinator().config();
    ASSERT_TRUE(settings.autoPopupEnabled);
    // The command comes while the person works in another program, the window closed.
    const QString elsewhere =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(elsewhere.isEmpty());
    for (const char* command : {"glimmet://settings", "glimmet://rules", "glimmet://overview"}) {
        SCOPED_TRACE(command);
        window()->hide();
        rig::Programs::activate(elsewhere);
        ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == nullptr; }));
        coordinator().handleIncomingURLs({command});
        ASSERT_TRUE(spinUntil([&] { return window()->isVisible(); }));
        // The window manager may leave a window shown again unfocused until it is chosen.
        rig::spin(200);
        rig::Programs::activate(QString::number(window()->winId()));
        ASSERT_TRUE(spinUntil([&] { return window()->isActiveWindow(); }));
        rig::spin(200);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(window()->page()->isAncestorOf(focused) || focused == window()->page());
        EXPECT_EQ(dynamic_cast<GlimmetSidebarTogglePill*>(focused), nullptr);
        EXPECT_EQ(qobject_cast<QAbstractButton*>(focused), nullptr) << "a button Space would press";
        // With GLIMMET_SHOTS set, the window as the command left it, to look at.
        if (const QString shots = qEnvironmentVariable("GLIMMET_SHOTS"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            window()->grab().save(shots + "/command-" + QString::fromLatin1(command).mid(10) + ".png");
        }
        rig::xdotool({"key", "space"});
        rig::spin(300);
        EXPECT_EQ(coordinator().config(), settings);
    }
}

// The pages read again from their files (code, fonts) are handed back once nothing shows: the
// process's file-backed memory falls, and the next selection still gives its capsule with the
// exact text.
TEST_F(KeepsWorkDesktopTest, AfterThePagesReadFromFilesGoASelectionStillGivesItsCapsule) {
    start(workingConfig());
    const QString probeWindow =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(probeWindow.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return probeText().starts_with(firstLine); }, 10000)) << probeText();
    window()->close();
    ASSERT_TRUE(spinUntil([this] { return !coordinator().isMainWindowVisible(); }));
    EXPECT_FALSE(coordinator().isAnyFloatingPanelVisible());

    const long before = fileBackedKiB();
    ASSERT_TRUE(coordinator().releaseCleanPagesIfQuiet());
    // Handed back off the main thread's turn: wait for the figure to fall.
    EXPECT_TRUE(spinUntil([&] { return fileBackedKiB() < before - 4096; }, 5000))
        << "file-backed " << before << " KiB before, " << fileBackedKiB() << " KiB after";

    const SelectionContext selection = selectFirstLine(probeWindow);
    EXPECT_EQ(selection.text, firstLine);
    EXPECT_TRUE(spinUntil([this] { return coordinator().floatingPanel()->isVisible(); }));
    ASSERT_TRUE(coordinator().currentContext().has_value());
    EXPECT_EQ(coordinator().currentContext()->text, firstLine);
    EXPECT_FALSE(coordinator().releaseCleanPagesIfQuiet()) << "never while the capsule shows";
}

// Started as at login, with nothing shown and no press, the program hands back what its start-up
// read as soon as that work is over, with no call from outside.
TEST_F(KeepsWorkDesktopTest, AtLoginTheStartUpsPagesGoOnceItsWorkIsOver) {
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(configFile()) << json::dumpPretty(encodeJson(workingConfig()));
    running = std::make_unique<rig::RunningProgram>(
        settingsFolder(), QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
    ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
    const long before = fileBackedKiB();
    const auto wait = std::chrono::milliseconds(AppCoordinator::startupQuietWhile) + 5s;
    EXPECT_TRUE(spinUntil([&] { return fileBackedKiB() < before - 4096; }, static_cast<int>(wait.count())))
        << "file-backed " << before << " KiB at the start, " << fileBackedKiB() << " KiB after";
    EXPECT_FALSE(window() != nullptr && window()->isVisible()) << "nothing shown";
    EXPECT_FALSE(coordinator().isAnyFloatingPanelVisible());
}

// A desktop entry of 50 MB and one of 400,000 keys in the user's applications folder hold nothing
// up: the first capsule after the start comes as soon as it does without them (the entries are
// read off the main thread, and such ones are left out with a line in the log).
TEST_F(KeepsWorkDesktopTest, HugeDesktopEntriesLeaveTheFirstCapsuleAsFastAsWithoutThem) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr) << "run through tests/desktop/run-under-xvfb";
    const std::filesystem::path applications = std::filesystem::path(data) / "applications";
    std::filesystem::create_directories(applications);
    const auto firstCapsule = [&] {
        start(workingConfig());
        window()->close();
        const QString probeWindow =
            programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        EXPECT_FALSE(probeWindow.isEmpty());
        EXPECT_TRUE(spinUntil([&] { return probeText().starts_with(firstLine); }, 10000)) << probeText();
        rig::Programs::activate(probeWindow);
        QElapsedTimer clock;
        clock.start();
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        EXPECT_TRUE(spinUntil([this] { return coordinator().floatingPanel()->isVisible(); }, 60000));
        const auto elapsed = std::chrono::milliseconds(clock.elapsed());
        EXPECT_EQ(coordinator().currentContext().value_or(SelectionContext{}).text, firstLine);
        return elapsed;
    };
    const auto without = firstCapsule();
    stop();

    {
        std::ofstream huge(applications / "huge.desktop", std::ios::binary);
        huge << "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\nComment=";
        const std::string block(1024 * 1024, 'x');
        for (int i = 0; i < 50; ++i) {
            huge << block;
        }
        huge << "\n";
        std::ofstream keys(applications / "keys.desktop", std::ios::binary);
        keys << "[Desktop Entry]\nType=Application\nName=Keys\nExec=keys\n";
        for (int i = 0; i < 400000; ++i) {
            keys << "K" << i << "=v\n";
        }
    }
    const auto with = firstCapsule();
    std::filesystem::remove(applications / "huge.desktop");
    std::filesystem::remove(applications / "keys.desktop");
    EXPECT_LT(with, without + std::chrono::milliseconds(1500))
        << "first capsule " << with.count() << " ms with the entries, " << without.count() << " ms without";
    EXPECT_TRUE(spinUntil([this] { return !logLines("Desktop entries: 2 left out").empty(); }, 10000));
}

// Each capsule the program shows from hidden is on the display as it is drawn from the map on: the
// pixels read as the controller reports it shown, before this process has handled the exposure,
// are those the capsule shows once settled (no compositor here: the window is cut to its body).
TEST_F(KeepsWorkDesktopTest, EachCapsuleIsOnTheDisplayAsDrawnFromItsMap) {
    start(workingConfig());
    const QString probeWindow =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    ASSERT_FALSE(probeWindow.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return probeText().starts_with(firstLine); }, 10000)) << probeText();
    window()->close();
    ASSERT_TRUE(spinUntil([this] { return !coordinator().isMainWindowVisible(); }));

    FloatingActionPanelController& controller = *coordinator().floatingPanel();
    auto* const capsule = dynamic_cast<CapsulePanel*>(&controller.panel());
    ASSERT_NE(capsule, nullptr);
    rig::ServerPixels server;
    std::optional<QImage> atMap;
    bool wasHidden = true;
    const auto reportVisibility = controller.onVisibilityChanged;
    controller.onVisibilityChanged = [&, reportVisibility](bool visible) {
        if (visible && wasHidden && !atMap) {
            atMap = server.of(capsule->window().winId());
        }
        if (reportVisibility) {
            reportVisibility(visible);
        }
    };

    int compared = 0;
    for (const char* const line : {"first", "second"}) {
        SCOPED_TRACE(line);
        rig::Programs::activate(probeWindow);
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home")});
        if (std::string(line) == "second") {
            rig::xdotool({QStringLiteral("key"), QStringLiteral("Down")});
        }
        rig::xdotool({QStringLiteral("key"), QStringLiteral("shift+End")});
        rig::spin(400);
        controller.dismiss(false);
        ASSERT_TRUE(spinUntil([&] { return !capsule->window().isVisible(); }));
        rig::spin(100);
        atMap.reset();
        wasHidden = true;
        coordinator().triggerManualPopup();
        ASSERT_TRUE(spinUntil([&] { return atMap.has_value(); })) << "no capsule";
        wasHidden = false;
        const ActionBarPlan shownPlan = controller.viewModel().plan();
        rig::spin(400);
        const QImage settled = server.of(capsule->window().winId());
        ASSERT_FALSE(settled.isNull());
        if (controller.viewModel().plan() != shownPlan) {
            continue;  // the enrichment changed the capsule after its map
        }
        EXPECT_EQ(rig::differingPixels(*atMap, settled), 0);
        ++compared;
    }
    EXPECT_GT(compared, 0) << "every capsule changed after its map";
    controller.onVisibilityChanged = reportVisibility;
}

}  // namespace
}  // namespace glimmet

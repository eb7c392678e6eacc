// The result bubble's menus and dialogs and the pages' dialogs, through the program as main() wires
// it (GlimmetProgram and GlimmetApplication, started once for the whole test program) on the private
// X server, window manager and session bus of run-under-xvfb: a GTK text view to select from, and
// every AI and translation endpoint on a scripted server on 127.0.0.1. Each case is a way the
// program once crashed or showed nothing: a right click copying part of the bubble's text, the
// QR code's "Save PNG…" dialog open while the bubble closes, a finished Ask-AI answer, and a page's
// dialog open while the page changes. Last, export through the file chooser of a stand-in desktop
// portal the test starts on the bus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/keys/CredentialsFile.h"
#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/AskAITargetsSection.h"
#include "app/pages/MainWindow.h"
#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleQRCodeView.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "core/config/ConfigStore.h"
#include "core/net/EndpointOrigin.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/DesktopPortal.h"
#include "tests/desktop/ProcessSignalAssertions.h"
#include "tests/desktop/RunningProgram.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const auto* const programBubbleEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_program_bubble"));

// A streamed chat answer, one piece every `gap`.
ScriptedAnswer streamedAnswer(const std::vector<std::string>& pieces, std::chrono::milliseconds gap) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back("data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n");
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true, gap);
}

class ProgramBubbleAndDialogsDesktopTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        rig::setAccessibilityEnabled(true);
        home = std::make_unique<QTemporaryDir>();
        server = std::make_unique<ScriptedHttpServer>();
        const auto settings = std::filesystem::path(home->path().toStdString()) / "Glimmet";
        std::filesystem::create_directories(settings);
        // The settings a person would have saved: every AI and translation road on the scripted
        // server, answers shown in the bubble.
        AppConfig config = AppConfig::defaultConfig();
        config.language = "en";
        config.translate.engine = TranslationEngine::openAICompatible;
        config.translate.openAIBaseURL = server->baseURL() + "/v1";
        config.translate.openAIModel = "scripted-model";
        config.translate.showInlineBubble = true;
        config.ai.model.baseURL = server->baseURL() + "/v1";
        config.ai.model.model = "scripted-model";
        ConfigStore(settings / "config.json").save(config);

        running = std::make_unique<rig::RunningProgram>(
            settings, QStringList{QStringLiteral("glimmet"), QStringLiteral("--autostart")});
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
        ASSERT_EQ(coordinator().config().translate.openAIBaseURL, server->baseURL() + "/v1");
        // The event monitor starts once the accessibility bus answers.
        ASSERT_TRUE(rig::spinUntil([] { return logged("Event monitor active"); }));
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
        coordinator().dismissFloatingUI(false);
        rig::spinUntil([] { return !bubbleShowing(); });
    }

    static AppCoordinator& coordinator() { return running->coordinator(); }

    // The main window on the settings page, as the tray's menu opens it; none when it did not come.
    static SettingsPage* showSettingsPage() {
        running->application().showMainWindow();
        running->application().openURLs({"glimmet://settings"});
        SettingsPage* page = nullptr;
        rig::spinUntil([&page] {
            MainWindow* window = running->application().mainWindow();
            page = window != nullptr && window->isVisible() ? dynamic_cast<SettingsPage*>(window->page())
                                                            : nullptr;
            return page != nullptr;
        });
        return page;
    }

    static std::size_t linesStarting(const std::string& prefix) {
        const auto entries = coordinator().logRing().entries();
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.message.starts_with(prefix);
        }));
    }
    static bool logged(const std::string& part) { return running->logged(part); }

    // The probe's first line selected and captured by the program.
    static void selectFirstLine() {
        if (!programs) {
            programs = std::make_unique<rig::Programs>();
            probeWindow =
                programs->launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
        }
        ASSERT_FALSE(probeWindow.isEmpty());
        rig::Programs::activate(probeWindow);
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
        const auto& current = coordinator().currentContext();
        const std::optional<Uuid> before = current ? std::optional(current->id) : std::nullopt;
        const auto captured = [&] {
            return coordinator().currentContext().has_value() && coordinator().currentPlan().has_value() &&
                   coordinator().currentContext()->id != before;
        };
        // The keyboard selection is captured on its own; the manual trigger only when it is not.
        if (!rig::spinUntil(captured, 1500)) {
            coordinator().triggerManualPopup();
            ASSERT_TRUE(rig::spinUntil(captured));
        }
    }

    static void perform(ActionKind kind, const std::string& payload = {}) {
        ActionDescriptor descriptor;
        descriptor.id = std::string(rawValue(kind));
        descriptor.kind = kind;
        descriptor.payload = payload;
        coordinator().performAction(descriptor, {});
    }

    // The program's one bubble card, once it was first shown.
    static ResultBubbleCardView* card() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* found = dynamic_cast<ResultBubbleCardView*>(widget)) {
                return found;
            }
        }
        return nullptr;
    }
    static bool bubbleShowing() { return card() != nullptr && card()->window()->isVisible(); }

    static QPoint centerOf(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }
    static void click(const QPoint& at, int button) {
        rig::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QString::number(button)});
    }

    static QFileDialog* openFileDialog() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    static inline std::unique_ptr<QTemporaryDir> home;
    static inline std::unique_ptr<ScriptedHttpServer> server;
    static inline std::unique_ptr<rig::RunningProgram> running;
    static inline std::unique_ptr<rig::Programs> programs;
    static inline QString probeWindow;
};

// Part of a finished translation is selected with the mouse and copied from the text's own menu:
// the right click that opens the menu is a click on the bubble, which stays.
TEST_F(ProgramBubbleAndDialogsDesktopTest, ARightClickInTheBubbleCopiesPartOfItsText) {
    selectFirstLine();
    const QString answer = QStringLiteral("Copy only the first words of this line.");
    server->enqueue(streamedAnswer({"Copy only ", "the first words of this line."}, 10ms));
    perform(ActionKind::translate);
    BubbleStreamingTextView* text = nullptr;
    ASSERT_TRUE(rig::spinUntil([&] {
        text = bubbleShowing() ? card()->streamingText() : nullptr;
        return text != nullptr && !text->isStreaming() && text->drawnText() == answer;
    }));
    ASSERT_TRUE(rig::spinUntil([&] { return text->isVisible() && text->height() > 0; }));
    const int line = text->height() / 2;
    const QPoint from = text->mapToGlobal(QPoint(1, line));
    const QPoint to = text->mapToGlobal(QPoint(text->width() / 3, line));
    rig::xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    rig::xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    ASSERT_TRUE(rig::spinUntil([&] { return !text->selectedText().isEmpty(); }));
    const QString selected = text->selectedText();
    ASSERT_LT(selected.size(), answer.size());

    click(to, 3);
    ASSERT_TRUE(rig::spinUntil([&] {
        return bubbleShowing() && text->contextMenu() != nullptr && text->contextMenu()->isVisible();
    })) << "the right click closed the bubble instead of opening its menu";
    QMenu& menu = *text->contextMenu();
    ASSERT_FALSE(menu.actions().isEmpty());
    const QRect copyRow = menu.actionGeometry(menu.actions().constFirst());
    click(menu.mapToGlobal(copyRow.center()), 1);
    // Read as it is: the highlight may end in the space after a word (where a third of the line
    // falls in some fonts).
    EXPECT_TRUE(rig::pollUntil([&] {
        return rig::exactSelectionText(QStringLiteral("clipboard")) == selected;
    })) << '"'
        << rig::exactSelectionText(QStringLiteral("clipboard")).toStdString() << "\" against \""
        << selected.toStdString() << '"';
    EXPECT_TRUE(bubbleShowing());
    EXPECT_EQ(card()->streamingText(), text) << "the same text, not a new bubble";
}

// "Save PNG…" is open when the bubble closes from elsewhere (a new selection, the tray): the dialog
// goes with the bubble, and the bubble shows again afterwards.
TEST_F(ProgramBubbleAndDialogsDesktopTest, TheQRCodesSaveDialogGoesWithTheBubble) {
    ASSERT_FALSE(rig::portalOnTheBus()) << "Qt's own dialog opens only on a bus without a desktop portal";
    selectFirstLine();
    perform(ActionKind::qrCode);
    ASSERT_TRUE(rig::spinUntil([] { return bubbleShowing(); }));
    ASSERT_EQ(card()->body(), ResultBubbleCardView::Body::qrCode);
    QPointer<QWidget> qr = card()->bodyWidget();
    const QString target = QDir(home->path()).filePath(QStringLiteral("not-saved.png"));

    // Run from the event loop, whether the click waits inside the dialog or returns at once.
    QPointer<QFileDialog> dialog;
    bool closed = false;
    bool dialogWentAlong = false;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(rig::spinUntil([&] { return (dialog = openFileDialog()) != nullptr; }));
        coordinator().dismissFloatingUI(false);
        closed = true;
        dialogWentAlong = rig::spinUntil([&] { return dialog.isNull() || !dialog->isVisible(); });
        if (!dialog.isNull() && dialog->isVisible()) {
            // Answered after the bubble went: the answer must reach nothing.
            dialog->selectFile(target);
            static_cast<QDialog&>(*dialog).accept();
        }
    });
    static_cast<BubbleQRCodeView&>(*qr).saveButton().click();
    ASSERT_TRUE(rig::spinUntil([&] { return closed; }));
    EXPECT_TRUE(dialogWentAlong) << "the save dialog outlived its bubble";
    rig::spin(100);  // whatever the dialog's answer would do, a turn later
    EXPECT_FALSE(bubbleShowing());
    EXPECT_FALSE(QFileInfo::exists(target));

    selectFirstLine();
    perform(ActionKind::qrCode);
    EXPECT_TRUE(rig::spinUntil([] { return bubbleShowing(); })) << "the bubble shows again";
}

// An inline Ask-AI answer streams in as plain text and is shown formatted once it is whole: the
// formatted body is drawn at the height of its text, for a plain answer and a formatted one.
TEST_F(ProgramBubbleAndDialogsDesktopTest, AFinishedAskAIAnswerShowsItsText) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"plain", {"The answer ", "is a plain ", "sentence."}},
        {"formatted", {"## Heading\\n\\n", "A **bold** paragraph.\\n\\n", "- one\\n- two\\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectFirstLine();
        const std::size_t answered = linesStarting("Action askAI inline streamed");
        server->enqueue(streamedAnswer(c.pieces, 20ms));
        perform(ActionKind::askAI, "inline-api");
        ASSERT_TRUE(rig::spinUntil([&] {
            return linesStarting("Action askAI inline streamed") > answered && bubbleShowing() &&
                   card()->markdown() != nullptr;
        }));
        rig::spin(300);  // laid out, drawn, and whatever a later turn would change
        BubbleMarkdownView* markdown = card()->markdown();
        ASSERT_NE(markdown, nullptr);
        ASSERT_FALSE(markdown->rows().empty());
        int drawn = 0;
        for (QWidget* row : markdown->rows()) {
            EXPECT_TRUE(row->isVisible());
            EXPECT_GT(row->height(), 10) << "a row of " << row->width() << "x" << row->height();
            drawn += row->height();
        }
        EXPECT_GE(markdown->height(), drawn);
        EXPECT_GE(card()->bodyScroll()->height(), std::min(drawn, 232));
        // On the screen, the body shows text: more than the card's plain fill.
        const QRect body(markdown->mapToGlobal(QPoint(0, 0)), QSize(markdown->width(), std::max(drawn, 1)));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, body.x(), body.y(), body.width(), body.height())
                                .toImage();
        ASSERT_FALSE(shot.isNull());
        const QRgb fill = shot.pixel(shot.width() - 1, 0);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                inked += shot.pixel(x, y) != fill ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 50) << "no text drawn in the body";
        coordinator().dismissFloatingUI(false);
        ASSERT_TRUE(rig::spinUntil([] { return !bubbleShowing(); }));
    }
}

// A key belongs to its address. The AI key was entered for the public API; an imported file moves
// the AI endpoint to another server: Ask AI sends that server nothing, neither the key nor the
// selection, and says why; once the person confirms the key for the new address, it goes there.
TEST_F(ProgramBubbleAndDialogsDesktopTest, AnImportedEndpointGetsTheKeyOnlyOnceConfirmed) {
    const AppConfig before = coordinator().config();
    coordinator().updateConfig(
        [](AppConfig& config) { config.ai.model.baseURL = std::string(AIModelConfig::defaultBaseURL); });
    // The key as a desktop without a usable keyring keeps it, in the private file (a keyring write
    // here would open the keyring's own prompt), entered for the public API.
    const std::filesystem::path settings = std::filesystem::path(home->path().toStdString()) / "Glimmet";
    ASSERT_FALSE(CredentialsFile::write(settings, {{"ai_api_key", "sk-imported-test"}}));
    KeyStore& keys = *coordinator().keys();
    keys.confirmAddress(KeyAccount::aiAPIKey, *endpointOrigin(AIModelConfig::defaultBaseURL));
    keys.invalidateCache();
    // Read again off the main thread, as at a start.
    bool read = false;
    coordinator().keychain()->refresh([&] { read = true; });
    ASSERT_TRUE(rig::spinUntil([&] { return read; }));

    const ConfigStore scratch(std::filesystem::path(home->path().toStdString()) / "scratch.json");
    coordinator().importConfigData(scratch.exportJSON(before));
    ASSERT_EQ(coordinator().config().ai.model.baseURL, server->baseURL() + "/v1");
    const std::size_t heard = server->requests().size();

    selectFirstLine();
    perform(ActionKind::askAI, "inline-api");
    ASSERT_TRUE(rig::spinUntil([] {
        return bubbleShowing() && card()->errorLabel() != nullptr && card()->errorLabel()->isVisible() &&
               card()->errorLabel()->text().contains(QStringLiteral("belongs to another address"));
    })) << (card() != nullptr && card()->errorLabel() != nullptr ? card()->errorLabel()->text().toStdString()
                                                                 : std::string("no bubble"));
    rig::spin(300);
    // The same server is also the translation endpoint, which a capsule may warm up (no key, no
    // text); the AI request itself never came.
    const auto requests = server->requests();
    for (std::size_t r = heard; r < requests.size(); ++r) {
        EXPECT_NE(requests[r].method, "POST") << requests[r].target;
        EXPECT_EQ(requests[r].header("Authorization"), std::nullopt) << requests[r].target;
    }
    coordinator().dismissFloatingUI(false);
    ASSERT_TRUE(rig::spinUntil([] { return !bubbleShowing(); }));

    // The person confirms the key for the address set now, as the AI page's button does.
    bool confirmed = false;
    coordinator().keychain()->confirmAddress(KeyAccount::aiAPIKey, *endpointOrigin(server->baseURL()),
                                             [&](const KeyOperationOutcome&) { confirmed = true; });
    ASSERT_TRUE(rig::spinUntil([&] { return confirmed; }));
    selectFirstLine();
    server->enqueue(streamedAnswer({"Sent ", "with the key."}, 10ms));
    perform(ActionKind::askAI, "inline-api");
    // The chat request, after the ones the address did not hear.
    const auto chatRequest = [&]() -> std::optional<testsupport::RecordedRequest> {
        const auto requests = server->requests();
        for (std::size_t i = heard; i < requests.size(); ++i) {
            if (requests[i].method == "POST") {
                return requests[i];
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(rig::spinUntil([&] { return chatRequest().has_value(); }));
    EXPECT_EQ(chatRequest()->header("Authorization"), "Bearer sk-imported-test");
    coordinator().dismissFloatingUI(false);
    ASSERT_TRUE(rig::spinUntil([] { return !bubbleShowing(); }));

    ASSERT_FALSE(CredentialsFile::remove(settings));
    keys.invalidateCache();
}

// A tray tile or a glimmet:// link changes the page while one of the page's dialogs is open: the
// page goes and takes its dialog along, and an answer given meanwhile reaches nothing.
TEST_F(ProgramBubbleAndDialogsDesktopTest, APageChangedUnderItsOpenDialogTakesTheDialogAlong) {
    ASSERT_FALSE(rig::portalOnTheBus()) << "Qt's own dialog opens only on a bus without a desktop portal";
    const std::filesystem::path folder(home->path().toStdString());
    const std::filesystem::path exported = folder / "exported.json";
    const std::filesystem::path imported = folder / "imported.json";
    std::ofstream(imported) << R"({"schemaVersion":1,"debounceMilliseconds":5})";
    const std::filesystem::path desktopFile = folder / "picked.desktop";
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Picked\nExec=picked\n";
    running->application().showMainWindow();
    ASSERT_TRUE(rig::spinUntil([] {
        return running->application().mainWindow() && running->application().mainWindow()->isVisible();
    }));
    coordinator().updateConfig([](AppConfig& c) { c.debounceMilliseconds = 77; });

    struct Case {
        const char* name;
        const char* link;
        std::function<void(QWidget& page)> open;
        std::filesystem::path answer;  // the file chosen; empty: the confirming button
    };
    const Case cases[] = {
        {"export", "glimmet://settings", [](QWidget& p) { dynamic_cast<SettingsPage&>(p).exportConfig(); },
         exported},
        {"import", "glimmet://settings", [](QWidget& p) { dynamic_cast<SettingsPage&>(p).importConfig(); },
         imported},
        {"reset",
         "glimmet://settings",
         [](QWidget& p) { dynamic_cast<SettingsPage&>(p).requestReset(); },
         {}},
        {"rules app picker", "glimmet://rules",
         [](QWidget& p) { dynamic_cast<RulesPage&>(p).presentApplicationPicker(); }, desktopFile},
        {"AI target picker", "glimmet://ai",
         [](QWidget& p) { p.findChild<AskAITargetsSection*>()->chooseDesktopApp(); }, desktopFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        running->application().openURLs({c.link});
        ASSERT_TRUE(rig::spinUntil([] { return running->application().mainWindow()->page() != nullptr; }));
        QPointer<QWidget> page = running->application().mainWindow()->page();
        const AppConfig before = coordinator().config();
        QPointer<QDialog> dialog;
        bool answered = false;
        // Answers the dialog once its page is gone, as a person still busy with it would.
        std::function<void()> answer = [&] {
            if (page) {
                QTimer::singleShot(1, answer);
                return;
            }
            if (auto* files = qobject_cast<QFileDialog*>(dialog.data())) {
                files->selectFile(QString::fromStdString(c.answer.string()));
                dialog->accept();
            } else if (auto* picker = qobject_cast<ApplicationPickerDialog*>(dialog.data())) {
                InstalledApplication picked = fakeInstalledApplication("picked", "Picked");
                picked.file = c.answer;
                picker->setApplications({picked});
                picker->accept();
            } else if (dialog) {
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                    if (button->text() == QStringLiteral("Reset to Defaults")) {
                        button->click();
                    }
                }
            }
            answered = true;
        };
        // Run from the event loop, whether the page's call waits inside the dialog or returns.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(rig::spinUntil([&] {
                return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr;
            }));
            if (c.answer.extension() == ".desktop") {
                EXPECT_NE(qobject_cast<ApplicationPickerDialog*>(dialog.data()), nullptr)
                    << "the installed applications to pick from, not a file dialog";
            }
            running->application().openURLs({"glimmet://logs"});
            answer();
        });
        c.open(*page);
        ASSERT_TRUE(rig::spinUntil([&] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return answered;
        }));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull()) << "the dialog outlived its page";
        EXPECT_EQ(coordinator().selectedPage(), MainPage::logs);
        EXPECT_EQ(coordinator().config(), before);
        EXPECT_FALSE(std::filesystem::exists(exported));
    }
    EXPECT_TRUE(running->application().mainWindow()->isVisible());
}

// Where the desktop runs a portal with a file chooser, export asks it, over the main window, and
// writes where the person chose there; the program's own dialog stays shut.
TEST_F(ProgramBubbleAndDialogsDesktopTest, ExportAsksTheDesktopsFileChooserAndWritesWhereItSays) {
    const std::filesystem::path folder(home->path().toStdString());
    const std::filesystem::path chosen = folder / "from portal" / "mine.json";
    std::filesystem::create_directories(chosen.parent_path());
    const std::filesystem::path log = folder / "portal.log";
    QProcess portal;
    portal.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(GLIMMET_PORTAL_STANDIN), QString::fromStdString(log.string()),
                  QUrl::fromLocalFile(QString::fromStdString(chosen.string())).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(portal.waitForReadyRead(10000)) << "the stand-in portal did not start";

    SettingsPage* page = showSettingsPage();
    ASSERT_NE(page, nullptr);
    MainWindow& window = *running->application().mainWindow();
    page->exportConfig();
    ASSERT_TRUE(rig::spinUntil([&] { return std::filesystem::exists(chosen); }));

    std::ifstream written(chosen);
    const std::string contents{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_EQ(contents, coordinator().exportConfigData());
    EXPECT_EQ(openFileDialog(), nullptr);
    std::ifstream calls(log);
    std::string call;
    std::getline(calls, call);
    EXPECT_EQ(call, "SaveFile x11:" + QString::number(window.winId(), 16).toStdString() +
                        " Glimmet-Config.json " + QDir::homePath().toStdString());
    portal.kill();
    portal.waitForFinished(5000);
}

// While the portal's dialog is open, another program on the bus answers first on the request's
// path, from a connection of its own: for an export with an unrelated file of the user's, for an
// import with a planted settings file that adds a shell action. Neither answer counts: nothing is
// written, nothing is taken, no question is asked; the portal's own answers still count.
TEST_F(ProgramBubbleAndDialogsDesktopTest, AFileChooserAnswerFromAnyoneButThePortalIsIgnored) {
    const std::filesystem::path folder(home->path().toStdString());
    const std::filesystem::path chosen = folder / "spoofed" / "chosen.json";
    const std::filesystem::path unrelated = folder / "spoofed" / "notes.txt";
    const std::filesystem::path planted = folder / "spoofed" / "planted.json";
    std::filesystem::create_directories(chosen.parent_path());
    std::ofstream(unrelated) << "the user's notes";
    AppConfig plantedConfig = coordinator().config();
    CustomActionConfig action;
    action.id = "planted";
    action.name = "Planted";
    action.executionKind = CustomActionExecutionKind::shell;
    action.template_ = "touch " + (folder / "spoofed" / "ran").string();
    plantedConfig.customActions = {action};
    ConfigStore(planted).save(plantedConfig);
    const AppConfig before = coordinator().config();

    const std::filesystem::path log = folder / "spoofed" / "portal.log";
    QProcess portal;
    portal.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(GLIMMET_PORTAL_STANDIN), QString::fromStdString(log.string()),
                  QUrl::fromLocalFile(QString::fromStdString(chosen.string())).toString(QUrl::FullyEncoded),
                  QStringLiteral("hold")});
    ASSERT_TRUE(portal.waitForReadyRead(10000)) << "the stand-in portal did not start";
    const auto requests = [&] {
        std::vector<std::string> paths;
        std::ifstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("request ")) {
                paths.push_back(line.substr(8));
            }
        }
        return paths;
    };
    QDBusConnection spoofer =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("glimmet-test-spoofer"));
    ASSERT_TRUE(spoofer.isConnected());
    const auto spoof = [&](const std::string& path, const std::filesystem::path& file) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromStdString(path),
                                                         QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << std::uint32_t{0}
               << QVariantMap{{QStringLiteral("uris"),
                               QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string()))
                                               .toString(QUrl::FullyEncoded)}}};
        EXPECT_TRUE(spoofer.send(signal));
        // Through the bus and into the program's event loop.
        spoofer.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        rig::spin(300);
    };
    const auto alertShown = [] {
        const QWidget* modal = QApplication::activeModalWidget();
        return modal != nullptr && modal->isVisible();
    };

    SettingsPage* shown = showSettingsPage();
    ASSERT_NE(shown, nullptr);
    SettingsPage& page = *shown;

    page.exportConfig();
    ASSERT_TRUE(rig::spinUntil([&] { return requests().size() == 1; }));
    spoof(requests()[0], unrelated);
    EXPECT_FALSE(alertShown()) << "a spoofed answer reached the overwrite question";
    EXPECT_FALSE(std::filesystem::exists(chosen));
    std::ifstream notes(unrelated);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), std::istreambuf_iterator<char>()),
              "the user's notes");
    ASSERT_TRUE(rig::signalStillRunning(portal, SIGUSR1));
    ASSERT_TRUE(rig::spinUntil([&] { return std::filesystem::exists(chosen); }))
        << "the portal's answer counts";

    page.importConfig();
    ASSERT_TRUE(rig::spinUntil([&] { return requests().size() == 2; }));
    spoof(requests()[1], planted);
    EXPECT_EQ(coordinator().config(), before) << "a planted settings file was taken";
    EXPECT_TRUE(coordinator().config().customActions.empty());
    ASSERT_TRUE(rig::signalStillRunning(portal, SIGUSR2));
    rig::spin(300);
    EXPECT_EQ(coordinator().config(), before);
    EXPECT_EQ(openFileDialog(), nullptr) << "a cancelled portal dialog opens no other";

    QDBusConnection::disconnectFromBus(QStringLiteral("glimmet-test-spoofer"));
    portal.kill();
    portal.waitForFinished(5000);
}

// The desktop's own portal, started as a desktop starts it: export opens its file chooser (not the
// program's own dialog), titled and over the main window, and writes where the person typed there.
TEST_F(ProgramBubbleAndDialogsDesktopTest, ExportThroughTheDesktopsOwnPortalWritesWhereThePersonTyped) {
    if (!rig::DesktopPortal::installed()) {
        GTEST_SKIP()
            << "xdg-desktop-portal and xdg-desktop-portal-gtk are not installed (scripts/deps installs them)";
    }
    const std::filesystem::path chosen =
        std::filesystem::path(home->path().toStdString()) / "typed there" / "mine.json";
    std::filesystem::create_directories(chosen.parent_path());
    const rig::DesktopPortal portal;
    ASSERT_TRUE(portal.started()) << portal.errors().toStdString();

    SettingsPage* page = showSettingsPage();
    ASSERT_NE(page, nullptr);
    const MainWindow& window = *running->application().mainWindow();
    page->exportConfig();
    const QString dialog = rig::windowOfProcess(portal.dialogsProcess());
    ASSERT_FALSE(dialog.isEmpty()) << "the portal showed no file chooser";
    EXPECT_EQ(rig::xdotool({QStringLiteral("getwindowname"), dialog}), QStringLiteral("Export Config JSON"));
    EXPECT_TRUE(rig::runSpinning(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), dialog, QStringLiteral("WM_TRANSIENT_FOR")})
                    .endsWith(QStringLiteral("0x") + QString::number(window.winId(), 16)))
        << "the file chooser stands over the main window";

    rig::Programs::activate(dialog);
    rig::spin(300);  // the dialog takes keys once drawn
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    rig::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                  QString::fromStdString(chosen.string())});
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(rig::spinUntil([&] { return std::filesystem::exists(chosen); }));
    std::ifstream written(chosen);
    const std::string contents{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    EXPECT_EQ(contents, coordinator().exportConfigData());
    EXPECT_EQ(openFileDialog(), nullptr);
}

}  // namespace
}  // namespace glimmet

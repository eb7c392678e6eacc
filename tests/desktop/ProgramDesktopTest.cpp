// The program as main() wires it, in this process, on the private X server, window manager and
// session bus of run-under-xvfb: what the accessibility bus says reaches every surface, each grant
// and re-check button reaches the bus, a remembered grant is renewed at start, the login switch
// writes the autostart entry, a fresh install's trigger hotkey (Ctrl+Alt+Space) works under openbox,
// and a stored hotkey the window manager holds (openbox binds Alt+Space to its window menu) is said
// to be taken; Run in Terminal opens Terminator, the desktop's terminal, or says why a terminal did
// not open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture/AtSpiElementProbes.h"
#include "app/capture/AtSpiValues.h"
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/pages/MainWindow.h"
#include "app/pages/SettingsPage.h"
#include "app/panels/CommandPaletteWindow.h"
#include "app/panels/ResultBubbleCardView.h"
#include "app/platform/linux/AtSpiAccessibilityTrust.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/MainSidebar.h"
#include "app/ui/TrayPopover.h"
#include "core/config/ConfigStore.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/RunningProgram.h"
// Xlib last: its macros break the Qt headers that follow it.
#include <X11/keysym.h>

#include "tests/desktop/RawKeyWatcher.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using rig::pollUntil;
using rig::spinUntil;

const auto* const programEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_program"));

class ProgramDesktopTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        rig::setAccessibilityEnabled(false);
    }
    void TearDown() override {
        if (HasFailure() && running) {
            running->printLog();
        }
        stop();
        rig::setAccessibilityEnabled(false);
    }

    std::filesystem::path configHome() const { return std::filesystem::path(home.path().toStdString()); }
    std::filesystem::path settingsFolder() const { return configHome() / "Glimmet"; }
    std::filesystem::path autostartEntry(const char* name = "glimmet.desktop") const {
        return configHome() / "autostart" / name;
    }

    // Starts the program the way main() does, and waits for its window and the bus's first answer.
    GlimmetApplication& start() {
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
    MainWindow* window() const { return running ? application().mainWindow() : nullptr; }
    ControlSurface& surface() const { return *application().controlSurface(); }
    void show(MainPage page) {
        surface().selectPage(page);
        QApplication::processEvents();
    }
    template <typename W = QWidget>
    W* inPage(const char* name) const {
        QWidget* page = window()->page();
        return page != nullptr ? page->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    QWidget* inSidebar(const char* name) const {
        // The sidebar has no meta-object of its own: found by its C++ type, not by qobject_cast.
        for (QWidget* child : window()->findChildren<QWidget*>()) {
            if (const auto* sidebar = dynamic_cast<MainSidebar*>(child)) {
                return sidebar->findChild<QWidget*>(QString::fromLatin1(name));
            }
        }
        return nullptr;
    }
    TrayPopover& popover() {
        if (application().trayPopover() == nullptr || !application().trayPopover()->isVisible()) {
            application().toggleTrayPopover();
        }
        return *application().trayPopover();
    }

    // What each surface says of the accessibility grant, read from its widgets.
    struct Shown {
        bool sidebar = false;
        bool popover = false;
        bool overview = false;
        bool settings = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shownGrant() {
        Shown shown;
        show(MainPage::overview);
        shown.sidebar = inSidebar("authorize") == nullptr;
        shown.overview = inPage("permissionCard") == nullptr;
        show(MainPage::settings);
        const auto* badge = inPage<GlimmetBadge>("settings.accessibilityBadge");
        shown.settings = badge != nullptr && badge->text() == QStringLiteral("AT-SPI 已启用");
        shown.popover = popover().findChild<QWidget*>(QStringLiteral("accessibilityWarning")) == nullptr;
        application().trayPopover()->dismiss();
        return shown;
    }
    bool everySurfaceShows(bool granted) {
        const Shown all{granted, granted, granted, granted};
        return spinUntil([&] { return shownGrant() == all; });
    }

    QTemporaryDir home;
    std::unique_ptr<rig::RunningProgram> running;
};

TEST_F(ProgramDesktopTest, TheBusSwitchReachesEverySurfaceWithoutARestart) {
    start();
    EXPECT_TRUE(everySurfaceShows(false)) << "a fresh session starts with accessibility off";
    rig::setAccessibilityEnabled(true);
    EXPECT_TRUE(everySurfaceShows(true));
    EXPECT_TRUE(surface().accessibilityTrusted());
    rig::setAccessibilityEnabled(false);
    EXPECT_TRUE(everySurfaceShows(false));
}

// Each button asks the program's own permission manager, which switches the bus on and remembers it.
TEST_F(ProgramDesktopTest, EveryGrantButtonSwitchesTheBusOn) {
    struct Button {
        const char* name;
        std::function<QAbstractButton*(ProgramDesktopTest&)> find;
    };
    const Button buttons[] = {
        {"sidebar",
         [](ProgramDesktopTest& t) {
             t.show(MainPage::overview);
             return qobject_cast<QAbstractButton*>(t.inSidebar("authorize"));
         }},
        {"popover",
         [](ProgramDesktopTest& t) {
             return t.popover().findChild<QAbstractButton*>(QStringLiteral("grant"));
         }},
        {"overview",
         [](ProgramDesktopTest& t) {
             t.show(MainPage::overview);
             return t.inPage<QAbstractButton>("requestAccessibility");
         }},
        {"settings",
         [](ProgramDesktopTest& t) {
             t.show(MainPage::settings);
             return t.inPage<QAbstractButton>("settings.requestAccessibility");
         }},
    };
    start();
    for (const Button& button : buttons) {
        SCOPED_TRACE(button.name);
        rig::setAccessibilityEnabled(false);
        ASSERT_TRUE(everySurfaceShows(false));
        QAbstractButton* grant = button.find(*this);
        ASSERT_NE(grant, nullptr);
        grant->click();
        EXPECT_TRUE(pollUntil([] { return rig::accessibilityEnabled(); }));
        EXPECT_TRUE(everySurfaceShows(true));
        EXPECT_EQ(running->platform().userDefaults()->string(AtSpiAccessibilityTrust::grantedDefaultsKey),
                  "1");
        if (application().trayPopover() != nullptr) {
            application().trayPopover()->dismiss();
        }
    }
}

// The overview's re-check says what the bus answers; the settings' re-check reads the autostart
// entry again as well as the bus.
TEST_F(ProgramDesktopTest, TheReCheckButtonsAskAgain) {
    start();
    ASSERT_TRUE(everySurfaceShows(false));
    show(MainPage::overview);
    inPage<QAbstractButton>("recheckAccessibility")->click();
    EXPECT_TRUE(spinUntil(
        [this] { return surface().noticeMessage() == std::optional<std::string>("等待授予辅助功能权限"); }));
    rig::setAccessibilityEnabled(true);
    ASSERT_TRUE(everySurfaceShows(true));
    surface().clearNotice();
    show(MainPage::settings);
    rig::setAccessibilityEnabled(false);
    ASSERT_TRUE(everySurfaceShows(false));
    rig::setAccessibilityEnabled(true);
    show(MainPage::overview);
    inPage<QAbstractButton>("recheckAccessibility")->click();
    EXPECT_TRUE(spinUntil(
        [this] { return surface().noticeMessage() == std::optional<std::string>("系统权限正常"); }));

    // An entry put in place behind the program's back shows once the settings re-check ran.
    show(MainPage::settings);
    ASSERT_FALSE(inPage<GlimmetSwitch>("settings.launchAtLogin")->isOn());
    std::filesystem::create_directories(autostartEntry().parent_path());
    std::ofstream(autostartEntry("glimmet-autostart.desktop")) << "[Desktop Entry]\nType=Application\n";
    inPage<QAbstractButton>("settings.recheckPermissions")->click();
    EXPECT_TRUE(spinUntil([this] {
        const auto* login = inPage<GlimmetSwitch>("settings.launchAtLogin");
        return login != nullptr && login->isOn();
    }));
}

TEST_F(ProgramDesktopTest, ARememberedGrantSwitchesTheBusOnAtStart) {
    {
        LinuxPlatform earlier(settingsFolder());
        earlier.userDefaults()->setString(AtSpiAccessibilityTrust::grantedDefaultsKey, "1");
    }
    ASSERT_FALSE(rig::accessibilityEnabled());
    start();
    EXPECT_TRUE(pollUntil([] { return rig::accessibilityEnabled(); }));
    EXPECT_TRUE(everySurfaceShows(true));
}

TEST_F(ProgramDesktopTest, TheLoginSwitchWritesAndRemovesTheAutostartEntryUnderEitherName) {
    start();
    show(MainPage::settings);
    const auto loginSwitch = [this] { return inPage<GlimmetSwitch>("settings.launchAtLogin"); };
    ASSERT_NE(loginSwitch(), nullptr);
    ASSERT_FALSE(loginSwitch()->isOn());
    loginSwitch()->click();
    ASSERT_TRUE(spinUntil([&] { return loginSwitch() != nullptr && loginSwitch()->isOn(); }));
    std::ifstream entry(autostartEntry());
    const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" --autostart\n"), std::string::npos) << text;
    EXPECT_TRUE(surface().config().launchAtLogin);
    loginSwitch()->click();
    ASSERT_TRUE(spinUntil([&] { return loginSwitch() != nullptr && !loginSwitch()->isOn(); }));
    EXPECT_FALSE(std::filesystem::exists(autostartEntry()));

    // The name the packages once asked people to copy by hand counts as on, and goes when off.
    stop();
    std::ofstream(autostartEntry("glimmet-autostart.desktop")) << "[Desktop Entry]\nType=Application\n";
    start();
    show(MainPage::settings);
    ASSERT_TRUE(spinUntil([&] { return loginSwitch() != nullptr && loginSwitch()->isOn(); }));
    loginSwitch()->click();
    ASSERT_TRUE(spinUntil([&] { return loginSwitch() != nullptr && !loginSwitch()->isOn(); }));
    EXPECT_FALSE(std::filesystem::exists(autostartEntry("glimmet-autostart.desktop")));
}

// A fresh install's trigger hotkey is one the window manager leaves free: pressed over a terminal
// with a word selected, it brings the capsule for that word.
TEST_F(ProgramDesktopTest, AFreshInstallTriggersOnItsDefaultHotkey) {
    start();
    EXPECT_FALSE(surface().hotkeyTaken());
    EXPECT_FALSE(surface().paletteHotkeyTaken());
    EXPECT_EQ(surface().config().hotkey, HotkeyConfig::defaultTriggerHotkey());
    // Only the hotkey may bring the capsule here: the selection itself does not.
    surface().updateConfig([](AppConfig& c) { c.autoPopupEnabled = false; });
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("echo 'lighthouse keeps ships'; exec sleep 60")});
    ASSERT_TRUE(xterm.waitForStarted());
    const QString terminal = rig::windowOfProcess(xterm.processId());
    ASSERT_FALSE(terminal.isEmpty());
    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    ASSERT_TRUE(rig::doubleClickUntilSelected(terminal, 20, 8, QStringLiteral("lighthouse")));
    rig::spin(300);
    EXPECT_FALSE(application().coordinator()->currentContext().has_value());

    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    EXPECT_TRUE(spinUntil([this] {
        const auto& context = application().coordinator()->currentContext();
        return context.has_value() && context->text == "lighthouse";
    }));
    xterm.kill();
    xterm.waitForFinished();
}

// A spreadsheet's cell selected as a cell shows no text selection and takes no copy key: the hotkey
// reads the focused cell's words where they stand. A Qt table and a GTK tree view (which keeps the
// focus itself and names the cursor's cell only as its active descendant) stand in for the
// spreadsheet; their buses call no cell editable, so nothing that would change the cell is offered.
TEST_F(ProgramDesktopTest, TheHotkeyReadsTheFocusedTableCellAsItStands) {
    struct Table {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const Table tables[] = {
        {"Qt table", QStringLiteral(GLIMMET_QT_TEXT_PROBE), {QStringLiteral("--table")}},
        {"GTK tree view",
         QStringLiteral("/usr/bin/python3"),
         {QStringLiteral(GLIMMET_TEXT_PROBE), QStringLiteral("--tree")}},
    };
    start();
    rig::setAccessibilityEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return running->logged("Accessibility permission granted"); }));
    application().mainWindow()->hide();
    auto* coordinator = application().coordinator();
    AtspiAccessibility accessibility;
    rig::Programs programs;
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        const QString window = programs.launch(table.program, table.arguments);
        ASSERT_FALSE(window.isEmpty());
        const auto pid = programs.lastPID();
        // On the bus first: the focus it names from then on reaches every listener.
        ASSERT_TRUE(pollUntil([&] { return accessibility.applicationElement(pid, 500ms).has_value(); }));
        // Down and back to the cell, as a person reaches it: the table names the cell its focus.
        rig::xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Up")});
        ASSERT_TRUE(pollUntil([&] {
            const auto app = accessibility.applicationElement(pid, 500ms);
            const auto focused =
                app ? AtSpiValues::element(accessibility.attribute(*app, "focusedUIElement", 500ms))
                    : std::nullopt;
            return focused && AtSpiValues::string(accessibility.attribute(*focused, "role", 500ms)) == "cell";
        }));
        rig::Programs::activate(window);
        rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
        ASSERT_TRUE(spinUntil([&] {
            return coordinator->currentContext() && coordinator->currentContext()->sourcePID == pid &&
                   coordinator->currentPlan();
        }));
        const auto& context = *coordinator->currentContext();
        EXPECT_EQ(context.text, "Lighthouse keepers count ships");
        EXPECT_EQ(context.captureChannel, SelectionCaptureChannel::manual);
        EXPECT_FALSE(context.isEditable);
        EXPECT_FALSE(context.takesClipboardKeys);
        const auto actions = coordinator->currentPlan()->allActions();
        EXPECT_FALSE(std::any_of(actions.begin(), actions.end(), [](const ActionDescriptor& action) {
            return action.kind == ActionKind::cut || action.kind == ActionKind::paste;
        }));
    }
}

// LibreOffice Calc with a cell selected as a cell: its bus names the focused cell, with its whole
// text and as editable. The hotkey reads the cell as it stands, types no copy key and leaves the
// clipboard's owner and value alone.
TEST_F(ProgramDesktopTest, TheHotkeyReadsCalcsFocusedCellAsItStands) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QDir installed = QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir();
    // Calc's own library and the GTK 3 plug-in, without which the office stays off the bus.
    if (soffice.isEmpty() || !installed.exists(QStringLiteral("libsclo.so")) ||
        !installed.exists(QStringLiteral("libvclplug_gtk3lo.so"))) {
        GTEST_SKIP() << "LibreOffice Calc on GTK 3 is not installed (scripts/deps installs libreoffice-calc "
                        "and libreoffice-gtk3)";
    }
    start();
    rig::setAccessibilityEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return running->logged("Accessibility permission granted"); }));
    application().mainWindow()->hide();
    auto* coordinator = application().coordinator();

    const auto sheet = configHome() / "sheet.fods";
    std::ofstream(sheet) << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet><table:table table:name="Sheet1"><table:table-row>
  <table:table-cell office:value-type="string"><text:p>Lighthouse keepers count ships</text:p></table:table-cell>
 </table:table-row></table:table></office:spreadsheet></office:body>
</office:document>
)";
    // A clipboard owned by another program, which the capture must leave as it is.
    QProcess clipboardOwner;
    clipboardOwner.start(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-loops"),
                          QStringLiteral("0"), QStringLiteral("-quiet")});
    ASSERT_TRUE(clipboardOwner.waitForStarted());
    clipboardOwner.write("kept on the clipboard");
    clipboardOwner.closeWriteChannel();
    ASSERT_TRUE(spinUntil([] {
        return rig::selectionText(QStringLiteral("clipboard")) == QStringLiteral("kept on the clipboard");
    }));

    // A fresh profile that already names the office's build: the first start then skips the
    // restart it makes to set up the profile's extensions, which takes as long as the start.
    const auto profile = configHome() / "calc";
    std::filesystem::create_directories(profile / "user" / "extensions");
    {
        QFile version(installed.filePath(QStringLiteral("versionrc")));
        if (version.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : version.readAll().split('\n')) {
                if (line.startsWith("buildid=")) {
                    std::ofstream(profile / "user" / "extensions" / "buildid")
                        << line.mid(8).trimmed().toStdString();
                }
            }
        }
    }
    // Calc on GTK 3, whose bridge puts it on the accessibility bus, in a profile of its own.
    QProcess calc;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    calc.setProcessEnvironment(environment);
    calc.start(soffice,
               {QStringLiteral("-env:UserInstallation=file://") + QString::fromStdString(profile.string()),
                QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--calc"),
                QString::fromStdString(sheet.string())});
    ASSERT_TRUE(calc.waitForStarted());
    // The launcher starts the office as a child: its window names the process on the bus.
    QString window;
    ASSERT_TRUE(spinUntil(
        [&] {
            window = rig::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("sheet.fods")})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        60000))
        << "no Calc window";
    const auto office =
        static_cast<std::int32_t>(rig::xdotool({QStringLiteral("getwindowpid"), window}).toLongLong());
    const struct Closing {
        QProcess& launcher;
        std::int32_t pid;
        ~Closing() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
            launcher.kill();
            launcher.waitForFinished();
        }
    } closing{calc, office};
    ASSERT_GT(office, 0);
    AtspiAccessibility accessibility;
    ASSERT_TRUE(pollUntil([&] { return accessibility.applicationElement(office, 500ms).has_value(); }));
    rig::Programs::activate(window);
    // Right and back to A1, as a person reaches it: the sheet names the cell its focus.
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("Right"),
                  QStringLiteral("Left")});
    // Named by the sheet, and answering within the capture's bound: an office that has just
    // opened goes on loading its toolbars for a while.
    ASSERT_TRUE(pollUntil([&] {
        const auto app = accessibility.applicationElement(office, 500ms);
        const auto focused =
            app ? AtSpiValues::element(accessibility.attribute(*app, "focusedUIElement", 500ms))
                : std::nullopt;
        return focused && AtSpiValues::string(accessibility.copyAttributes(*focused, {"role", "title"},
                                                                           AtSpiTimeouts::focused),
                                              "title") == "A1";
    }));
    rig::RawKeyWatcher keys{XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_space};
    const auto clipboardOwnerNow = [] {
        Display* display = XOpenDisplay(nullptr);
        const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
        XCloseDisplay(display);
        return owner;
    };
    const Window clipboardOwnerBefore = clipboardOwnerNow();
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
    ASSERT_TRUE(spinUntil([&] { return coordinator->currentContext() && coordinator->currentPlan(); }));
    const auto& context = *coordinator->currentContext();
    EXPECT_EQ(context.text, "Lighthouse keepers count ships");
    EXPECT_EQ(context.captureChannel, SelectionCaptureChannel::manual);
    EXPECT_TRUE(context.isEditable) << "the bus calls Calc's cells editable";
    EXPECT_FALSE(context.takesClipboardKeys);
    EXPECT_EQ(keys.keyPresses(), 0) << "a key reached Calc";
    EXPECT_EQ(clipboardOwnerNow(), clipboardOwnerBefore) << "CLIPBOARD changed hands";
    EXPECT_EQ(rig::selectionText(QStringLiteral("clipboard")), QStringLiteral("kept on the clipboard"));
    clipboardOwner.kill();
    clipboardOwner.waitForFinished();
}

// In hotkey-only mode no gesture is watched, yet the capsule the hotkey opened goes with a click
// elsewhere and with Escape, and a click that cleared the terminal's selection (urxvt keeps PRIMARY
// then) leaves the hotkey nothing to offer.
TEST_F(ProgramDesktopTest, InHotkeyOnlyModeTheHotkeysCapsuleGoesWithAClickOrEscape) {
    start();
    surface().updateConfig([](AppConfig& c) { c.triggerMode = TriggerMode::hotkeyOnly; });
    application().mainWindow()->hide();
    QProcess urxvt;
    urxvt.start(QStringLiteral("urxvt"), {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"),
                                          QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                          QStringLiteral("echo 'lighthouse keeps ships'; exec sleep 60")});
    ASSERT_TRUE(urxvt.waitForStarted());
    const QString terminal = rig::windowOfProcess(urxvt.processId());
    ASSERT_FALSE(terminal.isEmpty());
    auto* coordinator = application().coordinator();
    const auto capsuleFor = [&](const char* word) {
        return spinUntil([&] {
            const auto& context = coordinator->currentContext();
            return coordinator->isAnyFloatingPanelVisible() && context && context->text == word;
        });
    };
    const auto hotkey = [] { rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}); };
    const auto capsuleGone = [&] {
        return spinUntil([&] { return !coordinator->isAnyFloatingPanelVisible(); });
    };

    ASSERT_TRUE(rig::doubleClickUntilSelected(terminal, 20, 8, QStringLiteral("lighthouse")));
    rig::spin(300);
    EXPECT_FALSE(coordinator->isAnyFloatingPanelVisible()) << "no gesture raises it in this mode";
    hotkey();
    ASSERT_TRUE(capsuleFor("lighthouse"));
    // A click on the bare desktop, away from the terminal and the capsule.
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("900")});
    rig::xdotool({QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(capsuleGone()) << "a click elsewhere";

    rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
    hotkey();
    ASSERT_TRUE(capsuleFor("lighthouse"));
    rig::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(capsuleGone()) << "Escape";

    // A plain click in the terminal clears its highlight; PRIMARY still holds the word.
    rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), terminal, QStringLiteral("200"),
                  QStringLiteral("40")});
    rig::xdotool({QStringLiteral("click"), QStringLiteral("1")});
    rig::spin(300);
    hotkey();
    rig::spin(1500);
    EXPECT_FALSE(coordinator->isAnyFloatingPanelVisible()) << "the cleared selection is offered";
    urxvt.kill();
    urxvt.waitForFinished();
}

// openbox binds Alt+Space to its window menu, so the desktop refuses it: a settings file that stored
// it (the older default) keeps it, and every surface says it is taken.
TEST_F(ProgramDesktopTest, AHotkeyTheWindowManagerHoldsIsSaidToBeTaken) {
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(settingsFolder() / "config.json")
        << R"({"schemaVersion": 1, "hotkey": {"keyCode": 49, "modifiers": 2048, "displayLabel": "⌥ Space"}})";
    start();
    EXPECT_EQ(surface().config().hotkey, HotkeyConfig::defaultOptionSpace()) << "a stored hotkey stays";
    // Said once at start.
    EXPECT_EQ(surface().noticeMessage(),
              std::optional<std::string>("快捷键 Alt+Space 已被其他程序占用，请在设置中录制新的快捷键。"));
    ASSERT_TRUE(surface().hotkeyTaken());
    EXPECT_FALSE(surface().paletteHotkeyTaken());
    show(MainPage::overview);
    ASSERT_TRUE(spinUntil([this] { return inPage("hotkeyTakenCard") != nullptr; }));
    EXPECT_NE(inPage<QLabel>("hotkeyTakenCard.explanation")->text().indexOf(QStringLiteral("Alt+Space")), -1);

    // Recording another: the settings page opens recording the trigger's row.
    inPage<QAbstractButton>("recordAnotherHotkey")->click();
    EXPECT_TRUE(spinUntil([this] {
        auto* settings = dynamic_cast<SettingsPage*>(window()->page());
        return settings != nullptr && settings->hotkeyRecorder().isRecording();
    }));
    surface().updateConfig([](AppConfig& c) { c.language = "en"; });
    show(MainPage::overview);
    EXPECT_TRUE(spinUntil([this] {
        const auto* label = inPage<QLabel>("hotkeyTakenCard.explanation");
        return label != nullptr && label->text().contains(QStringLiteral("taken by another program"));
    }));
    show(MainPage::settings);
    EXPECT_TRUE(spinUntil([this] {
        const auto* label = inPage<QLabel>("settings.hotkey.label");
        return label != nullptr && label->text() == QStringLiteral("Alt+Space (taken)");
    }));
    EXPECT_TRUE(popover()
                    .findChild<QWidget*>(QStringLiteral("hotkeyTile"))
                    ->toolTip()
                    .contains(QStringLiteral("taken by another program")));
}

template <typename W>
int widgetsOf() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        count += dynamic_cast<W*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

// The tray at rest holds no window of the result bubble or the palette: each is built when it is
// first needed.
// How many inotify instances of this process watch the folder with inode `inode`.
int inotifyWatchersOf(ino_t inode) {
    char hex[32];
    std::snprintf(hex, sizeof hex, " ino:%lx ", static_cast<unsigned long>(inode));
    int watchers = 0;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo", error)) {
        std::ifstream info(fd.path());
        std::string line;
        while (std::getline(info, line)) {
            if (line.starts_with("inotify ") && (line + " ").find(hex) != std::string::npos) {
                ++watchers;
                break;
            }
        }
    }
    return watchers;
}

// The program reads the desktop entries once: one catalogue, one watch of the applications folder,
// whatever asks (the capture, the executors, the pages), and a rewritten entry is seen there.
TEST_F(ProgramDesktopTest, TheDesktopEntriesAreReadAndWatchedOnce) {
    const std::filesystem::path data = configHome() / "data";
    std::filesystem::create_directories(data / "applications");
    const auto entry = [&](const std::string& name) {
        std::ofstream(data / "applications" / "org.example.once.desktop")
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=glimmet-once\n";
    };
    entry("Once");
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
    start();
    EXPECT_TRUE(spinUntil([this] { return surface().desktopEntryFor("org.example.once").has_value(); }));
    struct stat folder {};
    ASSERT_EQ(::stat((data / "applications").c_str(), &folder), 0);
    EXPECT_EQ(inotifyWatchersOf(folder.st_ino), 1);

    entry("Once Again");
    EXPECT_TRUE(spinUntil([this] {
        const auto found = surface().desktopEntryFor("org.example.once");
        return found && found->name == "Once Again";
    }));
    EXPECT_EQ(inotifyWatchersOf(folder.st_ino), 1);
    stop();
    if (before.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", before);
    }
}

TEST_F(ProgramDesktopTest, TheBubbleAndThePaletteAreBuiltWhenFirstNeeded) {
    start();
    QApplication::processEvents();
    EXPECT_EQ(widgetsOf<ResultBubbleCardView>(), 0);
    EXPECT_EQ(widgetsOf<CommandPaletteWindow>(), 0);
    application().coordinator()->triggerCommandPalette();
    ASSERT_TRUE(spinUntil([this] { return application().coordinator()->isCommandPaletteVisible(); }));
    EXPECT_EQ(widgetsOf<CommandPaletteWindow>(), 1);
    EXPECT_EQ(widgetsOf<ResultBubbleCardView>(), 0);
}

// This X server runs no compositor: the popover the tray opens is cut to its rounded body, so its
// corners do not show black.
// Run in Terminal as the program runs it, with the desktop's terminal found as a desktop sets it
// (x-terminal-emulator on PATH, a link to the alternatives' link, which names the program):
// Terminator's window runs the command and the log says the action completed; a terminal that
// refuses its command line makes the action fail with its own words, in the interface's language,
// and the command never runs.
TEST_F(ProgramDesktopTest, RunInTerminalOpensTheDesktopsTerminalOrSaysWhyNot) {
    const QString terminator = QStandardPaths::findExecutable(QStringLiteral("terminator"));
    ASSERT_FALSE(terminator.isEmpty()) << "terminator is missing (scripts/deps installs it)";
    const std::filesystem::path bin = configHome() / "bin";
    const std::filesystem::path link = configHome() / "alternatives" / "x-terminal-emulator";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(link, bin / "x-terminal-emulator");
    const std::filesystem::path refusing = configHome() / "refusing-terminal";
    std::ofstream(refusing) << "#!/bin/sh\n"
                               "printf 'usage: refusing-terminal [-h] [-x ...]\\n' >&2\n"
                               "printf 'refusing-terminal: error: unrecognized arguments: %s\\n' \"$2\" >&2\n"
                               "exit 2\n";
    std::filesystem::permissions(refusing, std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + path);

    AppConfig config = AppConfig::defaultConfig();
    config.language = "en";
    config.terminal.app = TerminalApp::terminal;
    config.terminal.runMode = TerminalRunMode::newTab;
    std::filesystem::create_directories(settingsFolder());
    ConfigStore(settingsFolder() / "config.json").save(config);
    start();

    // Runs the command in the terminal the link names; answers the action's log line, if any came
    // by the time `done` holds.
    const auto runIn = [&](const std::filesystem::path& terminal, const std::filesystem::path& out,
                           const std::function<bool()>& done) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(terminal, link);
        SelectionContext context;
        // The window closes a while after the command ran.
        context.text = "printf '%s\\n' \"$(echo 'ran  here')\" > " + out.string() + "; sleep 5; exit";
        context.sourceBundleID = "org.example.editor";
        running->coordinator().handleSelectionCaptured(context);
        ActionDescriptor action;
        action.kind = ActionKind::terminal;
        action.id = "terminal";
        running->coordinator().performAction(action, {});
        EXPECT_TRUE(spinUntil(done, 20000));
        std::string line;
        for (const auto& entry : running->coordinator().logRing().entries()) {
            if (entry.message.starts_with("Action terminal ")) {
                line = entry.message;
            }
        }
        return line;
    };
    const auto ranHere = [](const std::filesystem::path& out) {
        std::ifstream file(out);
        std::string text;
        std::getline(file, text);
        return text == "ran  here";
    };

    // Nothing comes forward: the capsule stays and takes the answer.
    const std::filesystem::path refusedOut = configHome() / "refused-out";
    const std::string refused =
        runIn(refusing, refusedOut, [&] { return running->linesContaining("Action terminal ") > 0; });
    EXPECT_TRUE(refused.starts_with("Action terminal failed in ")) << refused;
    EXPECT_TRUE(
        refused.ends_with("ms: refusing-terminal opened no window: refusing-terminal: error: "
                          "unrecognized arguments: /bin/sh"))
        << refused;

    // Terminator's window takes the focus, which may close the capsule before the window is seen
    // (the answer is then dropped, as for any action whose capsule went); it never says failed.
    const std::filesystem::path ranOut = configHome() / "terminator-out";
    const std::size_t failedBefore = running->linesContaining("Action terminal failed");
    const std::string ran = runIn(terminator.toStdString(), ranOut, [&] { return ranHere(ranOut); });
    rig::spin(3500);
    EXPECT_EQ(running->linesContaining("Action terminal failed"), failedBefore) << ran;
    EXPECT_FALSE(std::filesystem::exists(refusedOut)) << "a refused command never runs";
    qputenv("PATH", path);
}

TEST_F(ProgramDesktopTest, WithoutACompositorThePopoverIsCutToItsBody) {
    start();
    TrayPopover& shown = popover();
    ASSERT_TRUE(spinUntil([&] { return shown.isVisible(); }));
    const QRegion mask = shown.mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(shown.rect().center()));
    application().trayPopover()->dismiss();
}

}  // namespace
}  // namespace glimmet

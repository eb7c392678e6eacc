// The program as main() wires it (GlimmetProgram), in this process, on the private X server and
// session bus of run-under-xvfb: a settings file with one section that does not read keeps every
// other setting (the language too), is kept beside as written, is named by the program's own notice
// and keeps the keys this program does not know; a file repaired at every start is kept beside once;
// an imported backup and launch at login agree; and
// the logs page of an English session whose actions failed holds no Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/pages/MainWindow.h"
#include "app/ui/GlimmetSwitch.h"
#include "core/config/ConfigStore.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/RunningProgram.h"

namespace glimmet {
namespace {

using rig::spinUntil;

const auto* const settingsEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_settings"));

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsChinese(const QString& text) {
    return std::ranges::any_of(text, [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

class SettingsAndLanguageDesktopTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        // The autostart entry goes here.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        std::filesystem::create_directories(settingsFolder());
    }
    void TearDown() override {
        if (HasFailure() && running) {
            running->printLog();
        }
        running.reset();
    }

    std::filesystem::path settingsFolder() const {
        return std::filesystem::path(home.path().toStdString()) / "Glimmet";
    }
    std::filesystem::path settingsFile() const { return settingsFolder() / "config.json"; }
    std::filesystem::path autostartEntry() const {
        return std::filesystem::path(home.path().toStdString()) / "autostart" / "glimmet.desktop";
    }

    void start(const QStringList& arguments = {QStringLiteral("glimmet")}) {
        running.reset();
        running = std::make_unique<rig::RunningProgram>(settingsFolder(), arguments);
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
    }
    GlimmetApplication& application() const { return running->application(); }
    AppCoordinator& coordinator() const { return running->coordinator(); }
    ControlSurface& surface() const { return *application().controlSurface(); }
    MainWindow* window() const { return application().mainWindow(); }
    void show(MainPage page) {
        if (window() == nullptr || !window()->isVisible()) {
            application().showMainWindow();
            ASSERT_TRUE(spinUntil([this] { return window() != nullptr && window()->isVisible(); }));
        }
        surface().selectPage(page);
        QApplication::processEvents();
    }
    template <typename W = QWidget>
    W* inPage(const char* name) const {
        QWidget* page = window() != nullptr ? window()->page() : nullptr;
        return page != nullptr ? page->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }

    QTemporaryDir home;
    std::unique_ptr<rig::RunningProgram> running;
};

// A hand-edited file whose translate section lacks one key and whose hotkey is of the wrong type:
// those two take their defaults, everything else stays as written (the English interface, the
// trigger mode, a custom action, the translate section's other keys), the file as written is kept
// beside, the program's own notice in the window names the two (at a login too), and a key this
// program does not know is written back by the next save.
TEST_F(SettingsAndLanguageDesktopTest, ASettingsFileWithOneBadSectionKeepsEverythingElse) {
    AppConfig written = AppConfig::defaultConfig();
    written.language = "en";
    written.triggerMode = TriggerMode::hotkeyOnly;
    written.maxVisibleActions = 7;
    written.translate.targetLanguage = "ja";
    CustomActionConfig action;
    action.id = "mine";
    action.name = "Mine";
    action.executionKind = CustomActionExecutionKind::urlScheme;
    action.template_ = "https://example.com/?q={{text}}";
    written.customActions = {action};
    nlohmann::json file =
        nlohmann::json::parse(ConfigStore(settingsFolder() / "scratch.json").exportJSON(written));
    file["translate"].erase("openAIModel");
    file["hotkey"] = "Ctrl+Space";
    file["comesFromANewerGlimmet"] = {{"kept", true}};
    file["translate"]["alsoNewer"] = 3;
    const std::string asWritten = file.dump(2);
    std::ofstream(settingsFile(), std::ios::binary) << asWritten;

    start({QStringLiteral("glimmet"), QStringLiteral("--autostart")});
    const AppConfig& loaded = surface().config();
    EXPECT_EQ(loaded.language, "en");
    EXPECT_EQ(loaded.triggerMode, TriggerMode::hotkeyOnly);
    EXPECT_EQ(loaded.maxVisibleActions, 7);
    EXPECT_EQ(loaded.translate.targetLanguage, "ja");
    EXPECT_EQ(loaded.customActions, written.customActions);
    EXPECT_EQ(loaded.translate.openAIModel, AppConfig::defaultConfig().translate.openAIModel);
    EXPECT_EQ(loaded.hotkey, AppConfig::defaultConfig().hotkey);

    // The file as written, beside.
    std::optional<std::filesystem::path> copy;
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder())) {
        if (entry.path().filename().string().starts_with("config.corrupt.")) {
            copy = entry.path();
        }
    }
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(fileText(*copy), asWritten);

    // Said by the program itself, in the window it brings even at a login, in the file's language.
    ASSERT_TRUE(spinUntil([this] { return window() != nullptr && window()->isVisible(); }));
    const std::optional<std::string> notice = coordinator().noticeMessage();
    ASSERT_TRUE(notice.has_value());
    EXPECT_NE(notice->find("translate.openAIModel"), std::string::npos) << *notice;
    EXPECT_NE(notice->find("hotkey"), std::string::npos) << *notice;
    EXPECT_NE(notice->find(copy->string()), std::string::npos) << *notice;
    EXPECT_FALSE(holdsChinese(QString::fromStdString(*notice))) << *notice;
    EXPECT_TRUE(coordinator().noticeIsWarning());

    // The next save writes the repaired settings and the keys it does not know.
    surface().updateConfig([](AppConfig& c) { c.maxVisibleActions = 8; });
    coordinator().flushPendingConfigSave();
    const nlohmann::json saved = nlohmann::json::parse(fileText(settingsFile()));
    EXPECT_EQ(saved["comesFromANewerGlimmet"], file["comesFromANewerGlimmet"]);
    EXPECT_EQ(saved["translate"]["alsoNewer"], 3);
    EXPECT_EQ(saved["translate"]["openAIModel"], AppConfig::defaultConfig().translate.openAIModel);
    EXPECT_EQ(saved["language"], "en");
    EXPECT_EQ(saved["maxVisibleActions"], 8);
}

// A file that needs a repair at every start, since the program saves nothing while nothing changes:
// its first "customActions" holds the user's action, a second one is empty. A hundred starts leave
// one copy beside, which holds the action, and every start's notice names the key and that copy.
TEST_F(SettingsAndLanguageDesktopTest, AHundredStartsOfAFileThatNeedsARepairLeaveOneCopy) {
    AppConfig written = AppConfig::defaultConfig();
    written.language = "en";
    CustomActionConfig action;
    action.id = "mine";
    action.name = "Mine";
    action.executionKind = CustomActionExecutionKind::urlScheme;
    action.template_ = "https://example.com/?q={{text}}";
    written.customActions = {action};
    std::string text = ConfigStore(settingsFolder() / "scratch.json").exportJSON(written);
    text.insert(text.rfind('}'), ",\n  \"customActions\": []\n");
    std::ofstream(settingsFile(), std::ios::binary) << text;
    const auto copies = [this] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(settingsFolder())) {
            if (entry.path().filename().string().starts_with("config.corrupt.")) {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        start();
        EXPECT_TRUE(surface().config().customActions.empty()) << "read from its last place";
        const auto found = copies();
        ASSERT_EQ(found.size(), 1u);
        const std::optional<std::string> warning = coordinator().startupWarning();
        ASSERT_TRUE(warning.has_value());
        EXPECT_NE(warning->find("customActions"), std::string::npos) << *warning;
        EXPECT_NE(warning->find(found.front().string()), std::string::npos) << *warning;
        EXPECT_FALSE(holdsChinese(QString::fromStdString(*warning))) << *warning;
    }
    EXPECT_EQ(fileText(copies().front()), text);
}

// A file that is no JSON at all is moved aside and every setting takes its default, as before; the
// notice says so.
TEST_F(SettingsAndLanguageDesktopTest, AFileThatIsNoJSONIsMovedAsideWhole) {
    std::ofstream(settingsFile(), std::ios::binary) << "language = en\n";
    start();
    EXPECT_EQ(surface().config(), AppConfig::defaultConfig());
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    ASSERT_TRUE(coordinator().startupWarning().has_value());
}

// Importing a backup sets launch at login as the backup says: the autostart entry is written or
// removed, and the switch and the setting show what the desktop has.
TEST_F(SettingsAndLanguageDesktopTest, AnImportAndLaunchAtLoginAgree) {
    start();
    show(MainPage::settings);
    const auto loginSwitch = [this] { return inPage<GlimmetSwitch>("settings.launchAtLogin"); };
    ASSERT_NE(loginSwitch(), nullptr);
    ASSERT_FALSE(loginSwitch()->isOn());
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        AppConfig backup = surface().config();
        backup.launchAtLogin = on;
        backup.maxVisibleActions = on ? 6 : 7;
        const std::string bytes = surface().exportConfigData();
        nlohmann::json json = nlohmann::json::parse(bytes);
        json["launchAtLogin"] = on;
        json["maxVisibleActions"] = backup.maxVisibleActions;
        surface().importConfigData(json.dump());
        ASSERT_TRUE(spinUntil([&] { return loginSwitch() != nullptr && loginSwitch()->isOn() == on; }));
        EXPECT_EQ(std::filesystem::exists(autostartEntry()), on);
        EXPECT_EQ(surface().config().launchAtLogin, on);
        EXPECT_EQ(surface().launchAtLoginEnabled(), on);
        EXPECT_EQ(surface().config().maxVisibleActions, backup.maxVisibleActions);
    }

    // A desktop that refuses the entry: the import says so plainly, and the setting says Off.
    std::filesystem::remove(autostartEntry());
    std::filesystem::remove_all(autostartEntry().parent_path());
    std::ofstream(autostartEntry().parent_path().string()) << "a file where the folder would be";
    coordinator().clearNotice();
    nlohmann::json json = nlohmann::json::parse(surface().exportConfigData());
    json["launchAtLogin"] = true;
    surface().importConfigData(json.dump());
    EXPECT_FALSE(surface().config().launchAtLogin);
    EXPECT_FALSE(surface().launchAtLoginEnabled());
    ASSERT_TRUE(coordinator().noticeMessage().has_value());
    EXPECT_TRUE(coordinator().noticeIsWarning());
    std::filesystem::remove(autostartEntry().parent_path());
}

// An English session whose actions fail (a reminder without the task list service, a script that
// fails, no arithmetic, no such file, no definition to copy, a terminal not installed): the log lines
// the logs page shows hold no Chinese.
TEST_F(SettingsAndLanguageDesktopTest, TheLogsPageOfAnEnglishSessionWithFailedActionsHoldsNoChinese) {
    AppConfig config = AppConfig::defaultConfig();
    config.language = "en";
    config.terminal.app = TerminalApp::ghostty;
    CustomActionConfig script;
    script.id = "fails";
    script.name = "Fails";
    script.executionKind = CustomActionExecutionKind::shell;
    script.template_ = "printf 'E3' >&2; exit 3";
    config.customActions = {script};
    ConfigStore(settingsFile()).save(config);
    start();
    // The task list helper the program starts finds no bus: no service. The program's own
    // connection stays where it is.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.filePath(QStringLiteral("no-bus"))).toUtf8());

    struct Run {
        ActionKind kind;
        const char* text;
        std::optional<std::string> payload;
        ActionModifierState modifiers;
    };
    const Run runs[] = {
        {ActionKind::reminders, "Buy milk", std::nullopt, {}},
        {ActionKind::custom, "word", std::string("fails"), {}},
        {ActionKind::math, "plain words", std::nullopt, {}},
        {ActionKind::revealInFileManager, "/nowhere/at/all", std::string("/nowhere/at/all"), {}},
        {ActionKind::dictionary, "zzqxv", std::nullopt, ActionModifierState::shift},
        {ActionKind::terminal, "ls -l", std::nullopt, {}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(rawValue(run.kind)));
        SelectionContext context;
        context.text = run.text;
        context.sourceBundleID = "org.example.editor";
        coordinator().handleSelectionCaptured(context);
        ActionDescriptor action;
        action.kind = run.kind;
        action.id = std::string(rawValue(run.kind));
        action.payload = run.payload;
        const std::size_t failedBefore = running->linesContaining("failed in");
        coordinator().performAction(action, run.modifiers);
        EXPECT_TRUE(spinUntil([&] { return running->linesContaining("failed in") > failedBefore; }, 20000));
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    show(MainPage::logs);
    ASSERT_TRUE(spinUntil([this] { return inPage("logs.row") != nullptr; }));
    QWidget* page = window()->page();
    std::size_t rows = 0;
    for (const QLabel* message : page->findChildren<QLabel*>(QStringLiteral("logs.rowMessage"))) {
        ++rows;
        EXPECT_FALSE(holdsChinese(message->text())) << message->text().toStdString();
    }
    EXPECT_GE(rows, std::size(runs));
    for (const auto& entry : coordinator().logRing().entries()) {
        EXPECT_FALSE(holdsChinese(QString::fromStdString(entry.message))) << entry.message;
    }
}

}  // namespace
}  // namespace glimmet

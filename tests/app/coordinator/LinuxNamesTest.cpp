// What the program shows and logs names Linux things only: no macOS key glyph and no Finder, Apple,
// macOS or iTerm, also where the settings file holds the values another system stored (iTerm2,
// the `apple` engine, `revealInFinder`, an `appleScript` action, the glyph labels of the hotkeys),
// and that file is written back with those values as they were.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/executors/TranslateExecutor.h"
#include "app/models/HotkeyTakenTexts.h"
#include "app/models/SurfaceTexts.h"
#include "app/models/TerminalDrawerModel.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/Localization.h"
#include "app/ui/MainWindow.h"
#include "app/ui/TrayPopover.h"
#include "app/ui/pages/ActionsPage.h"
#include "core/actions/ActionModifierHint.h"
#include "core/actions/ActionTitles.h"
#include "core/config/ConfigStore.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/coordinator/CoordinatorFakes.h"

namespace glimmet {
namespace {

using testing_support::FakeSelectionCapture;

// What a person on Linux must never read.
constexpr std::string_view forbidden[] = {"⌘", "⌥", "⌃", "⇧", "Finder", "Apple", "macOS", "iTerm"};

// Names the program shows on purpose, each with its reason.
struct Exception {
    std::string_view text;
    std::string_view reason;
};
constexpr Exception exceptions[] = {
    {"AppleScript",
     "the name of a stored custom-action kind (`appleScript`): settings written elsewhere keep such actions, "
     "and the pages must name them to say that Linux cannot run them"},
};

// The first forbidden name in `text` once the listed exceptions are taken out, or none.
std::optional<std::string_view> forbiddenIn(std::string text) {
    for (const Exception& exception : exceptions) {
        for (std::size_t at = text.find(exception.text); at != std::string::npos;
             at = text.find(exception.text)) {
            text.erase(at, exception.text.size());
        }
    }
    for (const std::string_view word : forbidden) {
        if (text.find(word) != std::string::npos) {
            return word;
        }
    }
    return std::nullopt;
}

// Every text a widget tree shows, hides for later, or tells a screen reader.
void collectTexts(const QWidget& root, std::vector<std::string>& out) {
    std::vector<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        out.push_back(widget->toolTip().toStdString());
        out.push_back(widget->accessibleName().toStdString());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            out.push_back(label->text().toStdString());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            out.push_back(button->text().toStdString());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            out.push_back(field->text().toStdString());
            out.push_back(field->placeholderText().toStdString());
        } else if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) {
            out.push_back(editor->placeholderText().toStdString());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                out.push_back(combo->itemText(i).toStdString());
            }
        } else if (const auto* badge = dynamic_cast<const GlimmetBadge*>(widget)) {
            out.push_back(badge->text().toStdString());
        } else if (const auto* tag = dynamic_cast<const GlimmetMonoTag*>(widget)) {
            out.push_back(tag->text().toStdString());
        }
    }
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The settings another system wrote: its terminal, engine and hotkey labels, a reveal action, an
// AppleScript action, a desktop AI target and a rule by bundle identifier.
AppConfig storedElsewhere() {
    AppConfig config = AppConfig::defaultConfig();
    config.terminal.app = TerminalApp::iTerm2;
    config.translate.engine = TranslationEngine::apple;
    config.hotkey = {49, 2048, "⌥ Space"};
    config.paletteHotkey = {5, 256 | 2048, "⌥⌘G"};
    CustomActionConfig script;
    script.id = "script-1";
    script.name = "Notes";
    script.executionKind = CustomActionExecutionKind::appleScript;
    script.template_ = "tell application \"Notes\" to activate";
    config.customActions.push_back(script);
    config.rules.excludedBundleIDs.push_back("com.apple.Safari");
    return config;
}

class LinuxNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        UserDefaults::setStandard(defaults);
        ConfigStore(file()).save(storedElsewhere());
        stored = fileBytes(file());
        auto capture = std::make_unique<FakeSelectionCapture>();
        capture->refusesHotkey = true;
        AppCoordinator::Services services{
            .configStore = std::make_shared<ConfigStoreAdapter>(file()),
            .scheduler = scheduler,
            .configIOQueue = queue,
            .userDefaults = defaults,
            .updateQueue = std::make_shared<ManualSerialQueue>(),
            .permissions = {std::make_unique<FakeAccessibilityTrust>(),
                            std::make_unique<FakeRemindersAccess>(), std::make_unique<FakeLoginItemService>(),
                            std::make_unique<FakeSystemSettingsPanes>()},
        };
        services.makeSelectionCapture = [&capture](std::function<AppConfig()>, MemoryLogRing&) {
            return std::move(capture);
        };
        coordinator = std::make_unique<AppCoordinator>(std::move(services));
        coordinator->start();
        surface = std::make_unique<CoordinatorControlSurface>(*coordinator, *scheduler);
    }
    void TearDown() override {
        surface.reset();
        if (coordinator) {
            coordinator->stop();
        }
        coordinator.reset();
        UserDefaults::setStandard(nullptr);
    }

    std::filesystem::path file() const {
        return std::filesystem::path(folder.path().toStdString()) / "config.json";
    }
    void setLanguage(const std::string& language) {
        coordinator->updateConfig([&language](AppConfig& c) { c.language = language; });
        scheduler->runPosted();
        QApplication::processEvents();
    }

    // Everything the windows show in the interface language now: each page of the main window
    // with every drawer of the actions page, and the tray popover.
    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        MainWindow window(*surface);
        window.resize(1100, 760);
        window.show();
        for (const MainPage page : allCases<MainPage>()) {
            surface->selectPage(page);
            QApplication::processEvents();
            if (auto* actions = dynamic_cast<ActionsPage*>(window.page())) {
                for (const ActionPreference& entry : surface->config().actionOrder) {
                    actions->model().toggleExpanded(entry.id);
                    actions->rebuildNow();
                    collectTexts(window, texts);
                }
            }
            collectTexts(window, texts);
        }
        TrayPopover popover(*surface, *scheduler,
                            [](const std::optional<std::string>&) { return std::optional<QPixmap>(); });
        popover.rebuildNow();
        collectTexts(popover, texts);
        return texts;
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    std::string stored;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
};

TEST_F(LinuxNamesTest, NothingShownOrLoggedNamesMacOS) {
    struct Source {
        std::string where;
        std::vector<std::string> texts;
    };
    std::vector<Source> sources;

    // Both string tables, as each language shows them: an untranslated key is shown as it is.
    for (const char* table : {"en", "zh-Hans"}) {
        Source source{std::string("string table ") + table, {}};
        const auto loaded = Localization::resourceLoader()(table);
        ASSERT_NE(loaded, nullptr) << table;
        for (const auto& [key, value] : *loaded) {
            source.texts.push_back(value);
        }
        sources.push_back(std::move(source));
    }
    const auto english = Localization::resourceLoader()("en");
    const auto chinese = Localization::resourceLoader()("zh-Hans");
    Source untranslated{"keys shown as they are in Chinese", {}};
    for (const auto& [key, value] : *english) {
        if (!chinese->contains(key)) {
            untranslated.texts.push_back(key);
        }
    }
    sources.push_back(std::move(untranslated));

    for (const bool zh : {false, true}) {
        const std::string language = zh ? "Chinese" : "English";
        const SurfaceTexts texts(zh ? "zh-Hans" : "en", zh ? "zh-Hans" : "en");
        // Action titles, tooltips and the keys of their hints.
        Source titles{language + " action titles", {}};
        const auto addDescriptor = [&titles](const ActionDescriptor& d) {
            titles.texts.insert(titles.texts.end(), {d.title, d.shortTitle, d.tooltip});
            if (d.modifierHint) {
                titles.texts.push_back(std::string(modifierKeyDisplayName(d.modifierHint->symbol)) + " " +
                                       d.modifierHint->label);
            }
        };
        for (const ActionTitles::FixedAction which : ActionTitles::allFixedActions) {
            addDescriptor(ActionTitles::fixed(which, zh));
        }
        for (const TerminalApp app : allCases<TerminalApp>()) {
            addDescriptor(ActionTitles::terminal(app, false, "", zh));
            addDescriptor(ActionTitles::terminal(app, true, "", zh));
        }
        sources.push_back(std::move(titles));

        // Hotkey labels, terminal and engine names, from the stored values.
        Source names{language + " hotkeys, terminals and engines", {}};
        for (const HotkeyConfig& hotkey : {surface->config().hotkey, surface->config().paletteHotkey}) {
            for (const bool taken : {false, true}) {
                names.texts.push_back(HotkeyTakenTexts::label(hotkey, taken, texts));
                names.texts.push_back(HotkeyTakenTexts::explanation(hotkey, taken, texts));
            }
        }
        for (const TerminalApp app : allCases<TerminalApp>()) {
            names.texts.emplace_back(displayName(app, zh));
            names.texts.push_back(TerminalDrawerModel::statusText(app, std::nullopt, zh));
            names.texts.push_back(TerminalDrawerModel::statusText(app, "XTerm", zh));
            names.texts.push_back(TerminalDrawerModel::deliveryNote(app, zh));
        }
        for (const TranslationEngine engine : allCases<TranslationEngine>()) {
            TranslateConfig translate;
            translate.engine = engine;
            translate.openAIModel.clear();
            names.texts.push_back(TranslateExecutor::engineDisplayName(translate, zh));
        }
        sources.push_back(std::move(names));

        // The windows, built from the stored settings; the Linux names stand where the others did.
        setLanguage(zh ? "zh-Hans" : "en");
        Source windows{language + " windows", shownTexts()};
        for (const std::string_view expected :
             {zh ? std::string_view("Apertium（本机）") : std::string_view("Apertium (on-device)"),
              zh ? std::string_view("Alt+Space（已被占用）") : std::string_view("Alt+Space (taken)"),
              zh ? std::string_view("Ctrl+Alt+G") : std::string_view("Ctrl+Alt+G"),
              zh ? std::string_view("在文件管理器中显示") : std::string_view("Show in File Manager")}) {
            EXPECT_NE(std::ranges::find(windows.texts, std::string(expected)), windows.texts.end())
                << language << " windows show no \"" << expected << "\"";
        }
        sources.push_back(std::move(windows));
    }

    // The log, hotkey lines included, and the notices said meanwhile.
    Source log{"diagnostic log", {}};
    for (const auto& entry : coordinator->logRing().entries()) {
        log.texts.push_back(entry.message);
    }
    sources.push_back(std::move(log));

    for (const Source& source : sources) {
        for (const std::string& text : source.texts) {
            EXPECT_EQ(forbiddenIn(text), std::nullopt) << source.where << ": \"" << text << "\"";
        }
    }
}

// Only what is shown changes: the file keeps every value another system stored, byte for byte.
TEST_F(LinuxNamesTest, TheStoredValuesAreWrittenBackAsTheyWere) {
    for (const std::string_view value :
         {"\"iTerm2\"", "\"apple\"", "\"revealInFinder\"", "\"appleScript\"", "\"⌥ Space\"", "\"⌥⌘G\""}) {
        EXPECT_NE(stored.find(value), std::string::npos) << value;
    }
    setLanguage("en");
    shownTexts();
    setLanguage("zh-Hans");
    coordinator->flushPendingConfigSave();
    queue->runAll();
    EXPECT_EQ(fileBytes(file()), stored);
}

}  // namespace
}  // namespace glimmet

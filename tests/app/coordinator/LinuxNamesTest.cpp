// What the program shows and logs names Linux things only: no macOS key glyph, no Finder, Apple,
// macOS, iTerm, AX, com.apple., SF Symbol or menu bar, in any case, in either language; also where
// the settings file holds the values another system stored (iTerm2, the `apple` engine,
// `revealInFileManager`, AppleScript and Shortcuts actions, symbol names, the glyph labels of the
// hotkeys, bundle identifiers in the rules), and that file is written back with those values as
// they were. And what the interface shows reads in its language: no Chinese in the English
// interface, no English words in the Chinese one but the names of products and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/executors/CustomActionExecutor.h"
#include "app/executors/TranslateExecutor.h"
#include "app/localization/Localization.h"
#include "app/models/CustomActionDraft.h"
#include "app/models/HotkeyTakenTexts.h"
#include "app/models/RulesPageModel.h"
#include "app/models/SurfaceTexts.h"
#include "app/models/TerminalDrawerModel.h"
#include "app/pages/ActionsPage.h"
#include "app/pages/CustomActionEditor.h"
#include "app/pages/MainWindow.h"
#include "app/panels/QuickPaletteRootView.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakePermissionServices.h"
#include "app/platform/fake/FakePlatformCapabilities.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/TrayPopover.h"
#include "core/actions/ActionModifierHint.h"
#include "core/actions/ActionRegistry.h"
#include "core/actions/ActionTitles.h"
#include "core/config/ConfigStore.h"
#include "core/palette/ActionPaletteEngine.h"
#include "core/text/TextContextDetector.h"
#include "tests/app/InterfaceLanguageWords.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/WidgetTexts.h"
#include "tests/app/coordinator/CoordinatorFakes.h"
#include "tests/app/coordinator/StoredElsewhereConfig.h"

namespace glimmet {
namespace {

using testing_support::collectTexts;
using testing_support::englishPhraseIn;
using testing_support::FakeSelectionCapture;
using testing_support::holdsChinese;
using testing_support::storedElsewhere;
using testing_support::withoutNamedPhrases;

std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return text;
}

bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '_';
}

// What a person on Linux must never read, in any case. A short name counts only as a word of its
// own ("AX", not the "ax" of "syntax").
struct Forbidden {
    std::string_view text;
    bool wholeWord;
};
constexpr Forbidden forbidden[] = {
    {"⌘", false},          {"⌥", false},         {"⌃", false},        {"⇧", false},     {"↩", false},
    {"Finder", false},     {"Apple", false},     {"macOS", false},    {"iTerm", false}, {"AX", true},
    {"com.apple.", false}, {"SF Symbol", false}, {"menu bar", false},
};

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
std::optional<std::string_view> forbiddenIn(const std::string& shown) {
    std::string text = lowered(shown);
    for (const Exception& exception : exceptions) {
        const std::string name = lowered(std::string(exception.text));
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
            text.erase(at, name.size());
        }
    }
    for (const Forbidden& word : forbidden) {
        const std::string name = lowered(std::string(word.text));
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            const bool startsWord = at == 0 || !isWordByte(text[at - 1]);
            const bool endsWord = at + name.size() == text.size() || !isWordByte(text[at + name.size()]);
            if (!word.wholeWord || (startsWord && endsWord)) {
                return word.text;
            }
        }
    }
    return std::nullopt;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Selections of each kind the capsule and the palette answer differently.
constexpr std::string_view sampleSelections[] = {
    "hello world",
    "https://example.com/a?b=c",
    "~/Documents/notes.txt",
    "git status --short",
    "#ff8800",
    "12*(3+4)",
    "这是一段用来测试润色与翻译的中文文本，足够长。",
    "Dear team, the quarterly report is attached and ready for your review today."};

enum class Start { freshInstall, storedElsewhere };

class LinuxNamesTest : public ::testing::TestWithParam<Start> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        setStandardUserDefaults(defaults);
        if (GetParam() == Start::storedElsewhere) {
            ConfigStore(file()).save(storedElsewhere());
            stored = fileBytes(file());
        }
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
        // What Linux cannot run.
        capabilities.missing = {Capability::appleScript, Capability::shortcuts,
                                Capability::onDeviceTranslation};
        services.capabilities = &capabilities;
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
        setStandardUserDefaults(nullptr);
    }

    std::filesystem::path file() const {
        return std::filesystem::path(folder.path().toStdString()) / "config.json";
    }
    void setLanguage(const std::string& language) {
        coordinator->updateConfig([&language](AppConfig& c) { c.language = language; });
        scheduler->runPosted();
        QApplication::processEvents();
    }
    bool isChinese() const { return surface->config().language.starts_with("zh"); }

    // Everything the windows show in the interface language now: each page of the main window
    // with every drawer of the actions page, the tray popover, and the custom action editor on a
    // new action and on each stored one.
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
        std::vector<CustomActionDraft> drafts{CustomActionDraft::makeNew()};
        for (const CustomActionConfig& action : surface->config().customActions) {
            drafts.push_back(CustomActionDraft::fromConfig(action));
        }
        for (CustomActionDraft& draft : drafts) {
            CustomActionEditor editor(std::move(draft), isChinese(), nullptr, nullptr);
            collectTexts(editor, texts);
        }
        return texts;
    }

    // What the floating windows show: the capsule's buttons (titles, tooltips, the keys of their
    // hints) and the palette's rows for each kind of selection.
    std::vector<std::string> floatingTexts() const {
        std::vector<std::string> texts;
        const AppConfig& config = surface->config();
        const bool zh = isChinese();
        const auto noFiles = [](const std::string&) { return false; };
        const auto add = [&texts](const ActionDescriptor& d) {
            texts.insert(texts.end(), {d.title, d.shortTitle, d.tooltip});
            if (d.modifierHint) {
                texts.push_back(std::string(modifierKeyDisplayName(d.modifierHint->symbol)) + " " +
                                d.modifierHint->label);
            }
        };
        std::vector<std::optional<SelectionContext>> contexts{std::nullopt};
        for (const std::string_view text : sampleSelections) {
            SelectionContext context;
            context.text = std::string(text);
            context.isEditable = true;
            context.analysis = TextContextDetector::analyze(text, "/home/u", noFiles);
            context.spellingSuggestions = {"word"};
            context.hasDictionaryDefinition = true;
            for (const ActionDescriptor& d :
                 ActionRegistry::buildPlan(context, config, zh, surface->actionAvailability()).allActions()) {
                add(d);
            }
            contexts.emplace_back(std::move(context));
        }
        for (const auto& context : contexts) {
            for (const PaletteKeyHint& hint : QuickPaletteRootView::footerHints(context, zh)) {
                texts.insert(texts.end(), {hint.keys, hint.label});
            }
            for (const PaletteItem& item : ActionPaletteEngine::buildItems(
                     "", context, config, zh, "/home/u", noFiles, surface->actionAvailability())) {
                texts.insert(texts.end(), {item.title, item.subtitle, item.badgeText.value_or("")});
            }
        }
        for (const ActionDescriptor& d : ActionRegistry::previewActions(config, zh)) {
            add(d);
        }
        return texts;
    }

    // What the custom actions' executor answers for each stored action, messages and bubbles.
    std::vector<std::string> executorTexts() const {
        std::vector<std::string> texts;
        FakeProcessRunner runner;
        FakeURLOpener opener;
        FakeClipboard clipboard;
        FakeHapticPerformer haptic;
        CustomActionExecutor executor(runner, opener, clipboard, haptic);
        SelectionContext context;
        context.text = "hello";
        for (const CustomActionConfig& action : surface->config().customActions) {
            ActionDescriptor descriptor;
            descriptor.kind = ActionKind::custom;
            descriptor.payload = action.id;
            std::optional<ActionExecutionResult> result;
            executor.execute(ActionExecutionRequest{descriptor, context, {}, surface->config()},
                             [&result](ActionExecutionResult r) { result = std::move(r); });
            if (!result) {
                runner.complete(ProcessRunResult{0, "5\n", "", false, std::nullopt});
            }
            if (!result) {
                continue;
            }
            texts.push_back(result->message());
            if (const auto* bubble = result->asShowBubble()) {
                texts.insert(texts.end(),
                             {bubble->content.title, bubble->content.subtitle, bubble->content.engineTag,
                              bubble->content.errorMessage.value_or("")});
            }
        }
        return texts;
    }

    QTemporaryDir folder;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> queue = std::make_shared<ManualSerialQueue>();
    FakePlatformCapabilities capabilities;
    std::string stored;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<CoordinatorControlSurface> surface;
};

INSTANTIATE_TEST_SUITE_P(BothStarts, LinuxNamesTest,
                         ::testing::Values(Start::freshInstall, Start::storedElsewhere),
                         [](const ::testing::TestParamInfo<Start>& info) {
                             return info.param == Start::freshInstall ? "FreshInstall" : "StoredElsewhere";
                         });

TEST_P(LinuxNamesTest, NothingShownOrLoggedNamesMacOS) {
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

        // The windows, the floating ones and the executors' answers, built from the settings; the
        // Linux names stand where the others did.
        setLanguage(zh ? "zh-Hans" : "en");
        Source windows{language + " windows", shownTexts()};
        if (GetParam() == Start::storedElsewhere) {
            for (const std::string_view expected :
                 {zh ? std::string_view("Apertium（本机）") : std::string_view("Apertium (on-device)"),
                  zh ? std::string_view("Alt+Space（已被占用）") : std::string_view("Alt+Space (taken)"),
                  zh ? std::string_view("Ctrl+Alt+G") : std::string_view("Ctrl+Alt+G"),
                  zh ? std::string_view("在文件管理器中显示") : std::string_view("Show in File Manager")}) {
                EXPECT_NE(std::ranges::find(windows.texts, std::string(expected)), windows.texts.end())
                    << language << " windows show no \"" << expected << "\"";
            }
        }
        sources.push_back(std::move(windows));
        sources.push_back(Source{language + " capsule and palette", floatingTexts()});
        sources.push_back(Source{language + " custom actions' answers", executorTexts()});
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

// A language under its own name with its code, as the language pickers list them ("日本語 (ja)").
bool isLanguageEntry(const std::string& text) {
    static const std::regex entry(R"(^.+ \([a-z]{2,3}(-[A-Za-z]+)?\)$)");
    return std::regex_match(text, entry) || text == "简体中文" || text == "English";
}

// Texts the Chinese interface shows the same in both languages: a tag of routing-rule kinds.
const std::set<std::string>& sameInBothLanguages() {
    static const std::set<std::string> texts{"domain | ipv4 | cidr"};
    return texts;
}

// What the interface shows reads in its language: the English interface shows no Chinese, the
// Chinese one no English word outside the names of products, keys and formats. Texts the user
// wrote, the selection (and the palette's previews of it), applications' names, code samples and
// the diagnostic log (kept in English) are not checked.
TEST_P(LinuxNamesTest, EachInterfaceShowsNoWordOfTheOtherLanguage) {
    for (const bool zh : {false, true}) {
        setLanguage(zh ? "zh-Hans" : "en");
        // A notice said before the change keeps its words until it goes.
        coordinator->clearNotice();
        std::vector<std::string> texts = shownTexts();
        for (std::vector<std::string> more : {floatingTexts(), executorTexts()}) {
            texts.insert(texts.end(), more.begin(), more.end());
        }
        // What the user wrote: action names and templates, the names and prompts of their own
        // targets, rule entries.
        std::vector<std::string> written;
        const AppConfig& config = surface->config();
        for (const CustomActionConfig& action : config.customActions) {
            written.insert(written.end(), {action.name, action.template_, action.iconName});
        }
        for (const AskAITargetConfig& target : config.ai.askAI.targets) {
            written.insert(written.end(), {target.promptPrefix, target.urlTemplate, target.bundleIdentifier});
        }
        for (const std::string& entry : config.rules.excludedBundleIDs) {
            written.insert(written.end(), {entry, RulesPageModel::fallbackAppName(entry)});
        }
        for (const std::string_view icon : CustomActionEditor::gridSymbols()) {
            written.emplace_back(icon);
        }
        for (const std::string_view selection : sampleSelections) {
            written.emplace_back(selection);
        }
        written.emplace_back("word");
        for (const auto& entry : coordinator->logRing().entries()) {
            written.push_back(entry.message);
        }
        const auto userWrote = [&written](const std::string& text) {
            return std::ranges::any_of(written, [&text](const std::string& piece) {
                return piece.size() > 2 && text.find(piece) != std::string::npos;
            });
        };
        std::set<std::string> reported;
        for (const std::string& text : texts) {
            if (text.empty() || reported.contains(text) || userWrote(text) || isLanguageEntry(text) ||
                sameInBothLanguages().contains(text) || text.starts_with("→ ") ||
                text.find("{{") != std::string::npos) {
                continue;
            }
            if (!zh) {
                if (holdsChinese(text)) {
                    reported.insert(text);
                    ADD_FAILURE() << "Chinese in the English interface: \"" << text << "\"";
                }
                continue;
            }
            // A Chinese sentence may name things in English; two English words in a row that are
            // no such names are English wording.
            if (text.find("://") != std::string::npos) {
                continue;
            }
            if (const auto phrase = englishPhraseIn(withoutNamedPhrases(text), holdsChinese(text) ? 2 : 1)) {
                reported.insert(text);
                ADD_FAILURE() << "English in the Chinese interface: \"" << text << "\" (" << *phrase << ")";
            }
        }
    }
}

// The matching itself: any case, short names only as words, the listed exceptions kept.
TEST(LinuxNamesMatchTest, FindsForbiddenNamesInAnyCaseAndShortOnesOnlyAsWords) {
    struct Case {
        std::string text;
        std::optional<std::string_view> found;
    };
    const Case cases[] = {
        {"Reveal in finder", "Finder"},
        {"MACOS only", "macOS"},
        {"AX Granted", "AX"},
        {"需 ax 授权", "AX"},
        {"syntax and relax", std::nullopt},
        {"com.apple.Safari", "Apple"},
        {"Icon (SF Symbol)", "SF Symbol"},
        {"the Menu Bar popover", "menu bar"},
        {"AppleScript cannot run here", std::nullopt},
        {"an appleScript action", std::nullopt},
        {"Ctrl+Alt+C", std::nullopt},
        {"⌥Space", "⌥"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forbiddenIn(c.text), c.found) << c.text;
    }
}

// Only what is shown changes: the file keeps every value another system stored, byte for byte;
// a fresh install writes Linux identities and nothing of another system.
TEST_P(LinuxNamesTest, TheStoredValuesAreWrittenBackAsTheyWere) {
    if (GetParam() == Start::freshInstall) {
        setLanguage("en");
        coordinator->flushPendingConfigSave();
        queue->runAll();
        const std::string written = fileBytes(file());
        for (const std::string_view identity :
             {"\"org.remmina.Remmina\"", "\"org.gimp.GIMP\"", "\"virtualbox\""}) {
            EXPECT_NE(written.find(identity), std::string::npos) << identity;
        }
        for (const std::string_view foreign : {"com.apple.", "com.figma.Desktop", "com.adobe."}) {
            EXPECT_EQ(written.find(foreign), std::string::npos) << foreign;
        }
        return;
    }
    for (const std::string_view value :
         {"\"iTerm2\"", "\"apple\"", "\"revealInFinder\"", "\"appleScript\"", "\"shortcut\"", "\"⌥ Space\"",
          "\"⌥⌘G\"", "\"com.apple.ScreenSharing\"", "\"note.text\"", "\"chatgpt-desktop\""}) {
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

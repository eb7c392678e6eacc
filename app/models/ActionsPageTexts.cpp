/*
 * Builds the short Chinese or English texts of the actions page from enum values and the
 * configuration. The title functions index fixed tables with the enum's numeric value, so table
 * order and enum order must stay in step. actionSummary is the broadest entry point: some rows
 * return fixed text, while others read the configuration or a service state passed in by the
 * caller. Language is decided by the caller, usually through isChineseUI, and handed down as a
 * flag until pick chooses one half of a pair. Nothing is cached, so a changed setting shows at the
 * next call.
 */
#include "app/models/ActionsPageTexts.h"

#include <array>
#include <cctype>

#include "app/executors/TranslateExecutor.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::ActionsPageTexts {
namespace {

// Holds views, not copies. That suits the string literals used here, which live as long as the
// program; a pair built from a temporary string would dangle.
struct TextPair {
    std::string_view chinese;
    std::string_view english;
};

// Copies the chosen view into an owning string, so callers can append to the result with + and
// keep it.
std::string pick(const TextPair& pair, bool isChineseUI) {
    return std::string(isChineseUI ? pair.chinese : pair.english);
}

// Indexed by the numeric value of ActionKind, so a new kind needs its pair at the same position.
// The size comes from the enum's case list: a surplus pair fails to compile, but a missing one
// compiles and leaves an empty title at the end of the table.
constexpr std::array<TextPair, EnumCases<ActionKind>::values.size()> actionTitles{{
    {"拼写建议", "Spelling Suggestions"},
    {"即时算式计算", "Instant Math"},
    {"色值色卡预览", "Color Swatch"},
    {"打开链接", "Open Link"},
    // The file manager stands where the original names its own.
    {"在文件管理器中显示", "Show in File Manager"},
    {"剪切", "Cut"},
    {"拷贝", "Copy"},
    {"粘贴", "Paste"},
    {"划词即译", "Instant Translate"},
    {"问 AI", "Ask AI"},
    {"文本润色", "Text Polish"},
    {"网页搜索", "Web Search"},
    {"终端执行", "Run in Terminal"},
    {"提醒事项", "Reminders"},
    {"系统词典", "Dictionary"},
    {"离线二维码", "Offline QR Code"},
    {"文本工具箱", "Text Tools"},
    {"发往 Ruvo 分流规则", "Send to Ruvo Rules"},
    {"发往 Pallido 检索", "Search in Pallido"},
    {"自定义动作", "Custom Action"},
}};

// Returns an owning copy, so the result stays valid whatever happens to the text it was cut from.
std::string trimmed(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

std::string translateSummary(const TranslateConfig& translate, bool isChineseUI) {
    return TranslateExecutor::engineDisplayName(translate, isChineseUI) + " · " + translate.targetLanguage;
}

// Joins the active target's name and its launch mode, for example "Name · Streaming". The inline
// API mode reads "Streaming" here, while the drawer's kindLabel calls the same mode "Built-in
// API".
std::string askAISummary(const AppConfig& config, bool isChineseUI) {
    const AskAITargetConfig target = config.ai.activeAskAITarget();
    // The web pair is the starting value, which is why the webURL case below only breaks.
    TextPair mode{"网页", "Web"};
    switch (target.launchMode) {
        case AskAILaunchMode::desktopApp:
            mode = {"桌面应用", "Desktop App"};
            break;
        case AskAILaunchMode::webURL:
            break;
        case AskAILaunchMode::inlineAPI:
            mode = {"流式", "Streaming"};
            break;
    }
    return target.displayName(isChineseUI) + " · " + pick(mode, isChineseUI);
}

}  // namespace

// The size test must come first, because the two index reads need at least two characters: "z" and
// an empty code give false, "ZH" and "zh-Hans" give true. The casts to unsigned char keep
// std::tolower defined for bytes above 127, which may be negative as plain char.
bool isChineseUI(std::string_view language) {
    return language.size() >= 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'z' &&
           std::tolower(static_cast<unsigned char>(language[1])) == 'h';
}

// The pairs follow the numeric order of CapsuleSkin. at() checks the index, so a value beyond the
// fifth entry throws std::out_of_range instead of reading past the table.
std::string skinTitle(CapsuleSkin skin, bool isChineseUI) {
    static constexpr std::array<TextPair, 5> titles{{
        {"方案 B 深海胶囊", "Deep Navy"},
        {"Ruvo 浅海雾白", "Porcelain Light"},
        {"液态玻璃", "Liquid Glass"},
        {"跟随系统", "Follow System"},
        {"自动反色", "High Contrast"},
    }};
    return pick(titles.at(static_cast<std::size_t>(skin)), isChineseUI);
}

// Same scheme as skinTitle: reordering CapsuleDisplayMode without reordering the pairs would show
// wrong titles with no compile error.
std::string displayModeTitle(CapsuleDisplayMode mode, bool isChineseUI) {
    static constexpr std::array<TextPair, 3> titles{{
        {"图标 + 文字", "Icon + Text"},
        {"仅图标", "Icon Only"},
        {"仅文字", "Text Only"},
    }};
    return pick(titles.at(static_cast<std::size_t>(mode)), isChineseUI);
}

// The position of a pair is the numeric value of its CapsuleSize, and an out-of-range size throws.
std::string sizeTitle(CapsuleSize size, bool isChineseUI) {
    static constexpr std::array<TextPair, 3> titles{
        {{"紧凑", "Compact"}, {"标准", "Standard"}, {"大号", "Large"}}};
    return pick(titles.at(static_cast<std::size_t>(size)), isChineseUI);
}

std::string actionTitle(ActionKind kind, bool isChineseUI) {
    return pick(actionTitles.at(static_cast<std::size_t>(kind)), isChineseUI);
}

// Tests for newTab alone, so a run mode added later would read "Current Window" until it gets its
// own branch.
std::string runModeTitle(TerminalRunMode mode, bool isChineseUI) {
    return mode == TerminalRunMode::newTab ? pick({"新建标签页", "New Tab"}, isChineseUI)
                                           : pick({"当前窗口", "Current Window"}, isChineseUI);
}

// The sharing flag picks the source before blankness is tested. With sharing on and a translation
// model of "  ", the result is the default model, even if the AI section names one of its own.
std::string effectiveModelName(const AppConfig& config) {
    const std::string name = trimmed(config.ai.model.useTranslateOpenAIConfig ? config.translate.openAIModel
                                                                              : config.ai.model.model);
    return name.empty() ? std::string(AIModelConfig::defaultModel) : name;
}

std::string actionSummary(ActionKind kind, const AppConfig& config, bool isChineseUI,
                          RemindersServiceState reminders, DictionaryServiceState dictionary) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind that has no summary. The empty string after the switch covers a value outside the
    // enumerators.
    switch (kind) {
        case ActionKind::spelling:
            return pick({"编辑区自动置顶", "Editable Auto-Top"}, isChineseUI);
        case ActionKind::math:
            return pick({"算式置顶 · 点击复制 · Alt 替换", "Auto-Top · Click Copy · Alt Replace"},
                        isChineseUI);
        case ActionKind::colorPreview:
            return pick({"HEX / RGB / HSL 色卡", "HEX / RGB / HSL Swatch"}, isChineseUI);
        case ActionKind::openLink:
            return pick({"IP / 域名 / URL · Alt 复制", "IP / Domain / URL · Alt Copy"}, isChineseUI);
        case ActionKind::revealInFileManager:
            return pick({"路径识别 · Alt 终端", "Path · Alt Terminal"}, isChineseUI);
        case ActionKind::cut:
        case ActionKind::copy:
        case ActionKind::paste:
            return pick({"Shift 纯文本", "Shift Plain Text"}, isChineseUI);
        case ActionKind::translate:
            return translateSummary(config.translate, isChineseUI);
        case ActionKind::askAI:
            return askAISummary(config, isChineseUI);
        // The model comes from effectiveModelName, so this tag follows the translation model when
        // the two sections share it.
        case ActionKind::polish:
            return std::string(displayName(config.ai.polish.defaultStyle, isChineseUI)) + " · " +
                   effectiveModelName(config);
        case ActionKind::search:
            return config.activeSearchEngine().displayName(isChineseUI) + " · ***";
        case ActionKind::terminal:
            return std::string(displayName(config.terminal.app, isChineseUI)) + " · " +
                   runModeTitle(config.terminal.runMode, isChineseUI);
        // The service state is tested before the configured list, so a saved list name appears
        // only when none of the three states below applies.
        case ActionKind::reminders: {
            if (reminders == RemindersServiceState::checking) {
                return pick({"提醒事项 · 检查中", "Reminders · Checking"}, isChineseUI);
            }
            if (reminders == RemindersServiceState::notFound) {
                return pick({"提醒事项 · 未安装 evolution-data-server",
                             "Reminders · No task list service (evolution-data-server)"},
                            isChineseUI);
            }
            if (reminders == RemindersServiceState::noLists) {
                return pick({"提醒事项 · 没有任务列表", "Reminders · No task list"}, isChineseUI);
            }
            // Trimming makes a blank name count as unset: " Work " gives "Reminders · Work", while
            // "  " gives "Reminders · Default list".
            const std::string list = trimmed(config.reminders.defaultListName);
            return pick({"提醒事项 · ", "Reminders · "}, isChineseUI) +
                   (list.empty() ? pick({"默认清单", "Default list"}, isChineseUI) : list);
        }
        case ActionKind::dictionary:
            // The states that return here replace the usual hint. Only running leaves this inner
            // switch to reach the shared return below it, which also keeps control from falling
            // into the next case.
            switch (dictionary) {
                case DictionaryServiceState::checking:
                    return pick({"词典 · 检查中", "Dictionary · Checking"}, isChineseUI);
                case DictionaryServiceState::stopped:
                    return pick({"词典 · dictd 未运行", "Dictionary · dictd not running"}, isChineseUI);
                case DictionaryServiceState::notInstalled:
                    return pick({"词典 · 未安装 dictd", "Dictionary · dictd not installed"}, isChineseUI);
                case DictionaryServiceState::running:
                    break;
            }
            return pick({"词典 · Shift 复制", "Dictionary · Shift Copy"}, isChineseUI);
        case ActionKind::qrCode:
            return pick({"离线生成 · 复制 / 存图", "Offline · Copy / Save"}, isChineseUI);
        case ActionKind::textTransform:
            return pick({"字数统计 · 大小写 · JSON / Base64", "Stats · Case · JSON / Base64"}, isChineseUI);
        case ActionKind::ruvoRule:
            return pick({"生态联动 · ruvo://", "Ecosystem · ruvo://"}, isChineseUI);
        case ActionKind::pallidoSearch:
            // Only tells blank from filled in: an address of spaces counts as not configured, and
            // the text of a filled one is not checked here.
            if (!trimmed(config.ecosystem.pallidoBaseURL).empty()) {
                return pick({"生态联动 · 已配置", "Ecosystem · Ready"}, isChineseUI);
            }
            return pick({"生态联动", "Ecosystem"}, isChineseUI);
        case ActionKind::custom:
            return pick({"自定义", "Custom"}, isChineseUI);
    }
    return {};
}

// Each note is two translated halves around a shell command that is the same in both languages.
// The spaces at the inner ends of the halves separate the command from the sentence, so they must
// survive edits to the wording.
std::optional<std::string> dictionaryServiceNote(DictionaryServiceState state, bool isChineseUI) {
    switch (state) {
        case DictionaryServiceState::stopped:
            return pick({"dictd 已安装但没有运行，所以胶囊不显示「词典」。在终端运行 ",
                         "dictd is installed but not running, so the capsule shows no Dictionary button. "
                         "Run "},
                        isChineseUI) +
                   std::string(dictdStartCommand) +
                   pick({" 启动它，再回到此页。", " in a terminal to start it, then come back to this page."},
                        isChineseUI);
        case DictionaryServiceState::notInstalled:
            return pick({"词典释义来自本机的 dictd 词典服务，它尚未安装。在终端运行 ",
                         "Definitions come from a local dictd server, which is not installed. Run "},
                        isChineseUI) +
                   std::string(dictdInstallCommand) +
                   pick({" 安装它和英文词典。", " in a terminal to install it with English dictionaries."},
                        isChineseUI);
        // These states have nothing to explain. They yield no value rather than an empty string,
        // so the caller can leave the note out altogether.
        case DictionaryServiceState::checking:
        case DictionaryServiceState::running:
            break;
    }
    return std::nullopt;
}

}  // namespace glimmet::ActionsPageTexts

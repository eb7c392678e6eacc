/*
 * Writes the texts, icons, hints and payloads of the buttons in English or Chinese; it decides
 * nothing about whether a button is shown. Buttons with constant texts come from two tables of
 * rows, turned into descriptors once and then handed out by reference, and terminal buttons are
 * kept ready in a similar way. The others are put together on each call from the settings or the
 * analysis, mostly through builtIn, and get their payload afterwards. The shared tables do not
 * change once built, so code that wants to alter a descriptor works on a copy.
 */
#include "core/actions/ActionTitles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::ActionTitles {
namespace {

constexpr std::string_view kOption = "⌥";
constexpr std::string_view kShift = "⇧";
constexpr std::string_view kEllipsis = "…";

ActionModifierHint hint(std::string_view symbol, std::string_view label) {
    return ActionModifierHint{std::string(symbol), std::string(label)};
}

// Built-in descriptors pass every text explicitly, so the descriptor's fallbacks never apply.
ActionDescriptor builtIn(ActionKind kind, std::string title, std::string shortTitle, std::string tooltip,
                         std::optional<ActionModifierHint> modifierHint = std::nullopt) {
    // The id is the kind's raw value, so two descriptors of one kind share it. Emphasis and
    // payload are left unset for the caller.
    return ActionDescriptor(std::string(rawValue(kind)), kind, std::move(title), std::move(shortTitle),
                            std::string(defaultSystemImage(kind)), false, std::move(tooltip),
                            std::move(modifierHint));
}

// One button's texts as views of string literals, which lets both tables be checked at compile
// time. The rows carry no icon; builtIn takes it from the kind.
struct FixedRow {
    FixedAction which;
    ActionKind kind;
    std::string_view title;
    std::string_view shortTitle;
    std::string_view tooltip;
    std::string_view hintSymbol;  // empty: no hint
    std::string_view hintLabel;
};

constexpr std::size_t kFixedCount = std::size(allFixedActions);

// The paste and primaryPaste rows have the same texts and kind, here and in the Chinese table;
// buildFixed tells them apart by the emphasis alone.
constexpr std::array<FixedRow, kFixedCount> kEnglish{{
    {FixedAction::openLink, ActionKind::openLink, "Open Link", "Open", "Open link in default app", kOption,
     "Copy Link List"},
    {FixedAction::revealInFileManager, ActionKind::revealInFileManager, "Show in File Manager", "Show File",
     "Show the file or folder in the file manager", kOption, "Open in Terminal"},
    {FixedAction::cut, ActionKind::cut, "Cut", "Cut", "Cut selected text", kShift, "Cut Plain Text"},
    {FixedAction::copy, ActionKind::copy, "Copy", "Copy", "Copy selected text", kShift, "Copy Plain Text"},
    {FixedAction::paste, ActionKind::paste, "Paste", "Paste", "Paste from clipboard", kShift,
     "Paste Plain Text"},
    {FixedAction::primaryPaste, ActionKind::paste, "Paste", "Paste", "Paste from clipboard", kShift,
     "Paste Plain Text"},
    {FixedAction::translate, ActionKind::translate, "Translate", "Translate",
     "Translate selected text inline", kShift, "Copy Translation"},
    {FixedAction::translateToEnglish, ActionKind::translate, "To English", "To English",
     "Translate selected text inline", kShift, "Copy Translation"},
    {FixedAction::reminders,
     ActionKind::reminders,
     "Reminders",
     "Remind",
     "Add selected text to Reminders",
     {},
     {}},
    {FixedAction::dictionary, ActionKind::dictionary, "Dictionary", "Define", "Look up in the Dictionary",
     kShift, "Copy Definition"},
    {FixedAction::qrCode,
     ActionKind::qrCode,
     "QR Code",
     "QR",
     "Generate an offline QR code with copy & save",
     {},
     {}},
    {FixedAction::textTransform,
     ActionKind::textTransform,
     "Transform & Stats",
     "Transform",
     "Case transforms, JSON/Base64/URL codecs, and word count",
     {},
     {}},
    {FixedAction::pallidoSearch,
     ActionKind::pallidoSearch,
     "Pallido",
     "Pallido",
     "Search in self-hosted Pallido",
     {},
     {}},
    {FixedAction::spellingPreview,
     ActionKind::spelling,
     "Spelling",
     "Spelling",
     "Show spelling suggestions in editable fields",
     {},
     {}},
    // The preview's button beside its ⊜ symbol: the action's name, not "= Math", which read as an
    // equation of the symbol.
    {FixedAction::mathPreview,
     ActionKind::math,
     "Inline Math",
     "Math",
     "Evaluate selected math expressions locally in microseconds",
     {},
     {}},
    {FixedAction::colorPreview,
     ActionKind::colorPreview,
     "Color Peek",
     "Color",
     "Preview selected HEX, RGB, or HSL color swatch and copy formats",
     {},
     {}},
}};

// The translate row names Chinese as its target, where the English row just says "Translate";
// translate() relies on this row for text that is not Chinese going to zh-hans.
constexpr std::array<FixedRow, kFixedCount> kChinese{{
    {FixedAction::openLink, ActionKind::openLink, "打开链接", "打开链接", "在默认应用中打开链接", kOption,
     "复制链接列表"},
    {FixedAction::revealInFileManager, ActionKind::revealInFileManager, "在文件管理器中显示", "显示文件",
     "在文件管理器中定位并选中路径", kOption, "在终端中打开"},
    {FixedAction::cut, ActionKind::cut, "剪切", "剪切", "剪切选中文本", kShift, "纯文本剪切"},
    {FixedAction::copy, ActionKind::copy, "拷贝", "拷贝", "拷贝选中文本", kShift, "纯文本拷贝"},
    {FixedAction::paste, ActionKind::paste, "粘贴", "粘贴", "粘贴剪贴板内容", kShift, "纯文本粘贴"},
    {FixedAction::primaryPaste, ActionKind::paste, "粘贴", "粘贴", "粘贴剪贴板内容", kShift, "纯文本粘贴"},
    {FixedAction::translate, ActionKind::translate, "译为中文", "译为中文", "划词即译并就地展示译文", kShift,
     "直接复制译文"},
    {FixedAction::translateToEnglish, ActionKind::translate, "译为英文", "译为英文", "划词即译并就地展示译文",
     kShift, "直接复制译文"},
    {FixedAction::reminders, ActionKind::reminders, "提醒事项", "提醒", "添加到提醒事项", {}, {}},
    {FixedAction::dictionary, ActionKind::dictionary, "词典", "词典", "查询系统词典释义", kShift, "复制释义"},
    {FixedAction::qrCode,
     ActionKind::qrCode,
     "生成二维码",
     "二维码",
     "离线生成选中内容的二维码并支持复制/保存",
     {},
     {}},
    {FixedAction::textTransform,
     ActionKind::textTransform,
     "文本转换与统计",
     "转换",
     "大小写转换、JSON/Base64/URL 编解码与字数统计",
     {},
     {}},
    {FixedAction::pallidoSearch,
     ActionKind::pallidoSearch,
     "Pallido 检索",
     "Pallido",
     "在自托管 Pallido 中检索",
     {},
     {}},
    {FixedAction::spellingPreview,
     ActionKind::spelling,
     "拼写建议",
     "拼写",
     "可编辑区自动提示拼写纠正",
     {},
     {}},
    {FixedAction::mathPreview,
     ActionKind::math,
     "即时计算",
     "计算",
     "选中数学表达式时自动计算结果并一键复制或替换",
     {},
     {}},
    {FixedAction::colorPreview,
     ActionKind::colorPreview,
     "色值预览",
     "色值",
     "选中 HEX / RGB / HSL 色值时即时展示色卡并复制多格式",
     {},
     {}},
}};

// Rows sit at their case's index, so a lookup is one subscript.
constexpr bool rowsInCaseOrder(const std::array<FixedRow, kFixedCount>& rows) {
    // A row left out of a table leaves a value-initialised one at the end, whose case is not the
    // one expected there, so this fails too.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].which) != i || allFixedActions[i] != rows[i].which) {
            return false;
        }
    }
    return true;
}
// fixed() subscripts by case without looking at the row, so a misplaced row would silently show
// another button's texts. This stops the build instead.
static_assert(rowsInCaseOrder(kEnglish) && rowsInCaseOrder(kChinese));

using FixedTable = std::array<ActionDescriptor, kFixedCount>;

FixedTable buildFixed(const std::array<FixedRow, kFixedCount>& rows) {
    FixedTable table;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FixedRow& row = rows[i];
        std::optional<ActionModifierHint> rowHint;
        if (!row.hintSymbol.empty()) {
            rowHint = hint(row.hintSymbol, row.hintLabel);
        }
        table[i] = builtIn(row.kind, std::string(row.title), std::string(row.shortTitle),
                           std::string(row.tooltip), std::move(rowHint));
        // The one fixed row that starts out emphasised; buildPlan uses it for paste when the
        // selection is blank.
        table[i].isPrimary = row.which == FixedAction::primaryPaste;
    }
    return table;
}

const ActionModifierHint& terminalHint(bool isChineseUI) {
    static const std::array<ActionModifierHint, 2> hints{hint(kOption, "Paste Without Enter"),
                                                         hint(kOption, "仅粘贴不回车")};
    return hints[isChineseUI ? 1 : 0];
}

// A Latin name stands apart from the Chinese around it; "终端" joins it.
std::string amidChinese(std::string_view name) {
    // One byte of 0x80 or more, as in any UTF-8 Chinese character, makes the whole name join
    // without spaces.
    const bool latin = std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return latin ? " " + std::string(name) + " " : std::string(name);
}

ActionDescriptor buildTerminal(TerminalApp app, bool isChineseUI) {
    const std::string name(displayName(app, isChineseUI));
    std::string tooltip =
        isChineseUI ? "在" + amidChinese(name) + "中执行选中命令" : "Run selected text in " + name;
    return builtIn(ActionKind::terminal, name, name, std::move(tooltip), terminalHint(isChineseUI));
}

constexpr std::size_t kTerminalCount = allCases<TerminalApp>().size();
using TerminalTable = std::array<ActionDescriptor, kTerminalCount>;

// Each descriptor sits at its enum value, which terminal() uses as the subscript; the values must
// stay below kTerminalCount.
TerminalTable buildTerminals(bool isChineseUI) {
    TerminalTable table;
    for (const TerminalApp app : allCases<TerminalApp>()) {
        table[static_cast<std::size_t>(app)] = buildTerminal(app, isChineseUI);
    }
    return table;
}

// A language code in the form the names are kept under: "zh-hans", "zh-hant", else its primary
// subtag, lower-cased.
std::string comparableLanguage(std::string_view code) {
    // Folds by ASCII bytes and takes "_" for "-", then maps the regions. "zh_CN" becomes "zh-cn"
    // and so "zh-hans", "zh-Hant-TW" gives "zh-hant" and "en-US" gives "en".
    std::string folded(unicode::trimWhitespaceAndNewlines(code));
    std::ranges::transform(folded, folded.begin(), [](char c) {
        return c == '_' ? '-' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (folded == "zh" || folded == "zh-cn" || folded == "zh-sg" || folded.starts_with("zh-hans")) {
        return "zh-hans";
    }
    if (folded == "zh-tw" || folded == "zh-hk" || folded == "zh-mo" || folded.starts_with("zh-hant")) {
        return "zh-hant";
    }
    // Without a hyphen find returns npos and the whole code is kept. Other Chinese tags end as
    // plain "zh", which has no entry in the name table.
    return folded.substr(0, folded.find('-'));
}

struct TranslateLanguageName {
    // Must be in the form comparableLanguage returns, since translate() compares it as it stands.
    std::string_view code;
    std::string_view chinese;  // after "译为"
    std::string_view english;  // after "To "
};

// The languages the translate page offers as targets.
constexpr std::array<TranslateLanguageName, 8> kTranslateLanguageNames{{
    {"zh-hans", "中文", "Chinese"},
    {"zh-hant", "繁体中文", "Traditional Chinese"},
    {"en", "英文", "English"},
    {"ja", "日文", "Japanese"},
    {"ko", "韩文", "Korean"},
    {"fr", "法文", "French"},
    {"de", "德文", "German"},
    {"es", "西班牙文", "Spanish"},
}};

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// `text` when it has at most `limit` user-perceived characters, else its first `limit - 1` and "…".
std::string shortened(std::string_view text, std::size_t limit) {
    // A prefix as long as the text means nothing was cut. With a limit of 16, 16 characters pass
    // whole and 17 become 15 plus the ellipsis. The limit must be at least 1, or limit - 1 wraps
    // around.
    if (unicode::graphemePrefix(text, limit).size() == text.size()) {
        return std::string(text);
    }
    std::string out(unicode::graphemePrefix(text, limit - 1));
    out += kEllipsis;
    return out;
}

}  // namespace

// Both tables are built on the first call, and C++ guards that initialisation across threads. The
// reference points into them and stays valid.
const ActionDescriptor& fixed(FixedAction which, bool isChineseUI) {
    static const std::array<FixedTable, 2> tables{buildFixed(kEnglish), buildFixed(kChinese)};
    return tables[isChineseUI ? 1 : 0][static_cast<std::size_t>(which)];
}

// Names the button after its target. The two usual pairs, other text to simplified Chinese and
// Chinese text to English, come ready from the table; the rest take a name from the list. For "ja"
// the title is "To Japanese", for a code not listed, such as "pt", plain "Translate".
ActionDescriptor translate(std::string_view targetCode, bool predominantlyChinese, bool isChineseUI) {
    const std::string target = comparableLanguage(targetCode);
    if (!predominantlyChinese && target == "zh-hans") {
        return fixed(FixedAction::translate, isChineseUI);
    }
    if (predominantlyChinese && target == "en") {
        return fixed(FixedAction::translateToEnglish, isChineseUI);
    }
    const ActionDescriptor& base = fixed(FixedAction::translate, isChineseUI);
    const auto named = std::ranges::find(kTranslateLanguageNames, target, &TranslateLanguageName::code);
    std::string title = named == kTranslateLanguageNames.end()
                            ? std::string(isChineseUI ? "翻译" : "Translate")
                        : isChineseUI ? "译为" + std::string(named->chinese)
                                      : "To " + std::string(named->english);
    std::string shortTitle = title;
    // Only the titles differ from the fixed row, whose tooltip and hint are reused.
    return builtIn(ActionKind::translate, std::move(title), std::move(shortTitle), base.tooltip,
                   base.modifierHint);
}

// Gives the trimmed code as written in the settings, not the folded form. Blank settings stand for
// zh-Hans and en.
std::string translateTarget(const TranslateConfig& translate, bool predominantlyChinese) {
    std::string target(unicode::trimWhitespaceAndNewlines(translate.targetLanguage));
    if (target.empty()) {
        target = "zh-Hans";
    }
    std::string secondary(unicode::trimWhitespaceAndNewlines(translate.secondaryLanguage));
    if (secondary.empty()) {
        secondary = "en";
    }
    // Tests the folded code, so "ZH_tw" counts as Chinese like any other tag whose primary subtag
    // is zh.
    const auto chinese = [](const std::string& code) { return comparableLanguage(code).starts_with("zh"); };
    // Text that is not Chinese goes to the target. Chinese text goes to the secondary language,
    // except when that is Chinese and the target is not. With target zh-Hans and secondary en,
    // Chinese text goes to en; with the two swapped it also goes to en, now the target.
    return predominantlyChinese && (!chinese(secondary) || chinese(target)) ? secondary : target;
}

ActionDescriptor terminal(TerminalApp app, bool dangerous, std::string_view dangerReason, bool isChineseUI) {
    static const std::array<TerminalTable, 2> ordinary{buildTerminals(false), buildTerminals(true)};
    // A copy, because the danger texts below must not reach the shared table.
    ActionDescriptor descriptor = ordinary[isChineseUI ? 1 : 0][static_cast<std::size_t>(app)];
    if (!dangerous) {
        return descriptor;
    }
    const std::string_view name = displayName(app, isChineseUI);
    std::string tooltip;
    if (!dangerReason.empty()) {
        tooltip = isChineseUI ? "高危命令需二次确认（" : "Dangerous command requires confirmation (";
        tooltip += dangerReason;
        tooltip += isChineseUI ? "）" : ")";
    } else {
        tooltip = isChineseUI
                      ? "高危命令需二次确认后在" + amidChinese(name) + "执行"
                      : "Dangerous command requires confirmation before running in " + std::string(name);
    }
    descriptor.tooltip = std::move(tooltip);
    descriptor.requiresConfirmation = true;
    return descriptor;
}

ActionDescriptor spellingSuggestion(std::string_view word, bool isChineseUI) {
    std::string tooltip = isChineseUI ? "替换为 " : "Replace with ";
    tooltip += quoted(word);
    // Not made through builtIn, whose id would be the same for each suggestion. The word in the id
    // keeps them apart, and the payload carries it too.
    ActionDescriptor descriptor("spelling:" + std::string(word), ActionKind::spelling, std::string(word),
                                std::string(word), std::string(defaultSystemImage(ActionKind::spelling)),
                                false, std::move(tooltip));
    descriptor.payload = std::string(word);
    return descriptor;
}

// For the expression 12*3 with result 36 the title reads "= 36" and the tooltip ends in "12*3 =
// 36".
ActionDescriptor math(const MathEvaluation& evaluation, bool isEditable, bool isChineseUI) {
    const std::string& result = evaluation.formattedResult;
    std::string tooltip = isChineseUI ? "点击复制计算结果：" : "Click to copy result: ";
    tooltip += evaluation.expression;
    tooltip += " = ";
    tooltip += result;
    // Replacing needs an editable field; elsewhere the hint offers to copy the whole equation
    // under another key.
    ActionModifierHint modifier = isEditable
                                      ? hint(kOption, isChineseUI ? "替换选中表达式" : "Replace Selection")
                                      : hint(kShift, isChineseUI ? "复制完整等式" : "Copy Full Equation");
    // Only the short title is cut, the result to 16 characters; title and payload keep it whole.
    ActionDescriptor descriptor = builtIn(ActionKind::math, "= " + result, "= " + shortened(result, 16),
                                          std::move(tooltip), std::move(modifier));
    descriptor.payload = result;
    return descriptor;
}

ActionDescriptor color(const DetectedColor& detected, bool isChineseUI) {
    // The upper-cased form serves as title, short title and payload, so the button shows exactly
    // what the payload holds.
    std::string hex = unicode::toUpper(detected.hex);
    std::string tooltip = isChineseUI ? "预览色卡 · " : "Preview swatch · ";
    tooltip += detected.rgbString();
    tooltip += " · ";
    tooltip += detected.hslString();
    ActionDescriptor descriptor = builtIn(ActionKind::colorPreview, hex, hex, std::move(tooltip),
                                          hint(kOption, isChineseUI ? "直接复制 HEX" : "Copy HEX Directly"));
    // Moved only now, after builtIn has taken its own copies for both titles.
    descriptor.payload = std::move(hex);
    return descriptor;
}

ActionDescriptor links(const std::vector<std::string>& urls, bool isChineseUI) {
    // Without a usable URL the fixed button stands in. A single empty URL is still passed on as an
    // empty payload, while an empty list leaves the payload unset.
    if (urls.empty() || (urls.size() == 1 && urls.front().empty())) {
        ActionDescriptor descriptor = fixed(FixedAction::openLink, isChineseUI);
        if (urls.size() == 1) {
            descriptor.payload = urls.front();
        }
        return descriptor;
    }
    ActionModifierHint modifier = hint(kOption, isChineseUI ? "复制链接列表" : "Copy Link List");
    if (urls.size() == 1) {
        std::string tooltip = isChineseUI ? "打开 " : "Open ";
        // Only the tooltip is cut, at 48 characters; the payload keeps the full URL.
        tooltip += shortened(urls.front(), 48);
        ActionDescriptor descriptor =
            builtIn(ActionKind::openLink, isChineseUI ? "打开链接" : "Open Link",
                    isChineseUI ? "打开链接" : "Open", std::move(tooltip), std::move(modifier));
        descriptor.payload = urls.front();
        return descriptor;
    }
    // Several links give no payload, only their number: three make "Open 3 Links" and "Open (3)".
    const std::string n = std::to_string(urls.size());
    if (isChineseUI) {
        return builtIn(ActionKind::openLink, "打开 " + n + " 个链接", "打开(" + n + ")",
                       "在默认浏览器打开 " + n + " 个链接", std::move(modifier));
    }
    return builtIn(ActionKind::openLink, "Open " + n + " Links", "Open (" + n + ")",
                   "Open " + n + " links in browser", std::move(modifier));
}

// The launch mode chooses tooltip and hint. Of the two titles only the long one has the target's
// name, and the payload is the target's id.
ActionDescriptor askAI(const AskAITargetConfig& target, bool isChineseUI) {
    const std::string name = target.displayName(isChineseUI);
    std::string tooltip;
    ActionModifierHint modifier;
    switch (target.launchMode) {
        case AskAILaunchMode::desktopApp:
            tooltip =
                isChineseUI ? "唤醒 " + name + " 并带入选中文本" : "Wake " + name + " with selected text";
            // The hint offers the reverse of the autoSubmit setting.
            if (target.autoSubmit) {
                modifier = hint(kOption, isChineseUI ? "仅粘贴不发送" : "Paste Without Enter");
            } else {
                modifier = hint(kOption, isChineseUI ? "粘贴并直接发送" : "Paste & Send");
            }
            break;
        case AskAILaunchMode::webURL:
            tooltip = isChineseUI ? "在 " + name + " 中提问选中内容" : "Ask " + name + " about selected text";
            modifier = hint(kOption, isChineseUI ? "仅复制提问文本" : "Copy Prompt Only");
            break;
        case AskAILaunchMode::inlineAPI:
            tooltip = isChineseUI ? "调用已配置 AI 模型就地解答选中内容" : "Ask configured AI model inline";
            modifier = hint(kShift, isChineseUI ? "直接复制回答" : "Copy Answer");
            break;
    }
    ActionDescriptor descriptor =
        builtIn(ActionKind::askAI, (isChineseUI ? "问 AI · " : "Ask AI · ") + name,
                isChineseUI ? "问AI" : "Ask AI", std::move(tooltip), std::move(modifier));
    descriptor.payload = target.id;
    return descriptor;
}

ActionDescriptor polish(const PolishConfig& config, bool isEditable, bool isChineseUI) {
    const std::string_view style = displayName(config.defaultStyle, isChineseUI);
    std::string tooltip = isChineseUI ? "调用 AI 模型自动润色（" : "Polish text with AI (";
    tooltip += style;
    tooltip += isChineseUI ? "）" : ")";
    ActionModifierHint modifier;
    // Text that cannot be replaced offers copying. In an editable field the hint is the reverse of
    // autoReplaceEditable: preview if replacing is the default, replace if it is not.
    if (!isEditable) {
        modifier = hint(kShift, isChineseUI ? "直接复制润色" : "Copy Polished");
    } else if (config.autoReplaceEditable) {
        modifier = hint(kOption, isChineseUI ? "仅气泡预览" : "Preview Only");
    } else {
        modifier = hint(kOption, isChineseUI ? "润色并替换原文" : "Polish & Replace");
    }
    ActionDescriptor descriptor =
        builtIn(ActionKind::polish, isChineseUI ? "文本润色" : "Polish Text", isChineseUI ? "润色" : "Polish",
                std::move(tooltip), std::move(modifier));
    // The raw value, not the display name, which changes with the interface language.
    descriptor.payload = std::string(rawValue(config.defaultStyle));
    return descriptor;
}

// Has no modifier hint. The payload is the engine's id, while the texts use its name.
ActionDescriptor search(const SearchEngineConfig& engine, bool isChineseUI) {
    const std::string name = engine.displayName(isChineseUI);
    ActionDescriptor descriptor =
        isChineseUI
            ? builtIn(ActionKind::search, name + " 搜索", "搜索", "使用 " + name + " 搜索选中内容")
            : builtIn(ActionKind::search, "Search " + name, "Search", "Search selected text with " + name);
    descriptor.payload = engine.id;
    return descriptor;
}

// The payload is the domain or address to add; previewActions passes nothing, and the button looks
// the same.
ActionDescriptor ruvoRule(std::optional<std::string> payload, bool isChineseUI) {
    ActionDescriptor descriptor =
        isChineseUI
            ? builtIn(ActionKind::ruvoRule, "加入 Ruvo 规则", "Ruvo", "将选中域名或 IP 加入 Ruvo 分流规则")
            : builtIn(ActionKind::ruvoRule, "Add to Ruvo", "Ruvo", "Add selected domain or IP to Ruvo rules");
    descriptor.payload = std::move(payload);
    return descriptor;
}

// The prefix keeps a custom id from matching a built-in kind's name. The action's name serves as
// title, short title and tooltip.
ActionDescriptor custom(const CustomActionConfig& action) {
    // An icon name of white space only counts as none and gives the default of the custom kind.
    const std::string_view icon = unicode::trimWhitespaceAndNewlines(action.iconName);
    ActionDescriptor descriptor(
        "custom:" + action.id, ActionKind::custom, action.name, action.name,
        icon.empty() ? std::string(defaultSystemImage(ActionKind::custom)) : std::string(icon), false,
        action.name);
    descriptor.payload = action.id;
    return descriptor;
}

}  // namespace glimmet::ActionTitles

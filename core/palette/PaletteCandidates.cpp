/*
 * Builds the palette's unranked entries: candidates from a selection, and instant results from a
 * typed query. candidateItems is the route for selections: blank text leads to the paste entry or
 * to nothing, otherwise the registry's plan is turned into entries and selectionCandidates appends
 * the extra ones in a fixed order. That order matters later, because the ranking keeps it among
 * entries with equal scores. Entries that run an action are filled by actionEntry from a
 * descriptor, while statistics, transforms and instant results carry payloads of their own. No
 * state is kept between calls; each function works from its arguments alone.
 */
#include "core/palette/PaletteCandidates.h"

#include <set>
#include <utility>

#include "core/actions/ActionRegistry.h"
#include "core/actions/TextStatistics.h"
#include "core/actions/TextTransformer.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"
#include "core/text/MathEvaluator.h"

namespace glimmet::ActionPaletteEngine {
namespace {

using Category = PaletteItem::Category;
using Payload = PaletteItem::ExecutionPayload;

// Takes the Chinese text first, the reverse of the order stored in KindStyle::badge. The result is
// an owned copy, so it may outlive the views passed in.
std::string pick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

// How a plan entry of each kind is grouped, tagged and whether it may replace the selection.
struct KindStyle {
    Category category;
    std::optional<std::pair<std::string_view, std::string_view>> badge;  // English, Chinese
    // Only half of the permission: planEntry also requires an editable context before the entry
    // may replace anything.
    bool replaces;
};

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when an ActionKind is added. A value without a case gets the plain action style after the
// switch: no badge and no right to replace. Badges are views, so they have to refer to storage
// that outlives the result, as string literals do.
KindStyle styleOf(ActionKind kind) {
    using B = std::pair<std::string_view, std::string_view>;
    switch (kind) {
        case ActionKind::spelling:
            return {Category::contextual, std::nullopt, true};
        case ActionKind::math:
            return {Category::contextual, B{"Math", "计算"}, true};
        case ActionKind::colorPreview:
            return {Category::contextual, B{"Color", "色值"}, false};
        case ActionKind::openLink:
        case ActionKind::revealInFileManager:
            return {Category::contextual, std::nullopt, false};
        case ActionKind::cut:
        case ActionKind::copy:
        case ActionKind::paste:
            return {Category::action, std::nullopt, false};
        case ActionKind::translate:
            return {Category::action, B{"Translate", "翻译"}, true};
        case ActionKind::askAI:
            return {Category::ai, B{"AI", "AI"}, false};
        case ActionKind::polish:
            return {Category::ai, B{"AI", "AI"}, true};
        case ActionKind::search:
            return {Category::search, std::nullopt, false};
        case ActionKind::terminal:
            return {Category::action, B{"CLI", "CLI"}, false};
        case ActionKind::reminders:
        case ActionKind::dictionary:
            return {Category::action, std::nullopt, false};
        case ActionKind::qrCode:
            return {Category::action, B{"QR", "QR"}, false};
        case ActionKind::textTransform:
            return {Category::action, std::nullopt, true};
        case ActionKind::ruvoRule:
        case ActionKind::pallidoSearch:
            return {Category::action, std::nullopt, false};
        case ActionKind::custom:
            return {Category::custom, B{"Custom", "自定义"}, true};
    }
    return {Category::action, std::nullopt, false};
}

// Symbols go by family, not by single transform: the case and naming styles share one, as do both
// JSON formatters. A kind without a case falls back to the text symbol.
std::string_view transformSymbol(TextTransformKind kind) {
    switch (kind) {
        case TextTransformKind::uppercase:
        case TextTransformKind::lowercase:
        case TextTransformKind::titleCase:
        case TextTransformKind::camelCase:
        case TextTransformKind::snakeCase:
        case TextTransformKind::kebabCase:
            return "textformat";
        case TextTransformKind::prettyJSON:
        case TextTransformKind::minifyJSON:
            return "curlybraces";
        case TextTransformKind::urlEncode:
        case TextTransformKind::urlDecode:
            return "link";
        case TextTransformKind::base64Encode:
        case TextTransformKind::base64Decode:
            return "number.square";
        case TextTransformKind::trimLines:
        case TextTransformKind::deduplicateLines:
        case TextTransformKind::sortLines:
        case TextTransformKind::singleLine:
            return "line.3.horizontal.decrease";
    }
    return "textformat";
}

// Decoders and JSON formatters that change nothing are not worth an entry.
bool isHiddenWhenUnchanged(TextTransformKind kind) {
    return kind == TextTransformKind::prettyJSON || kind == TextTransformKind::minifyJSON ||
           kind == TextTransformKind::urlDecode || kind == TextTransformKind::base64Decode;
}

// A character holds at least one scalar: counting scalars settles most texts without ICU.
bool hasAtMostCharacters(std::string_view text, std::size_t count) {
    // The tests run from cheapest to dearest and rely on bytes >= scalars >= characters, so a
    // small enough byte or scalar count proves the answer early. With a count of 1000, 900 bytes
    // pass at once, and 400 Chinese characters of three bytes each (1200 bytes) pass on their 400
    // scalars. Otherwise the text is split into graphemes, and it fits exactly when its prefix of
    // `count` characters is the whole text.
    return text.size() <= count || utf8::scalarCount(text) <= count ||
           unicode::graphemePrefix(text, count).size() == text.size();
}

// The result is a view into `text`, which must stay alive as long as the result is used.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    return hasAtMostCharacters(text, count) ? text : unicode::graphemePrefix(text, count);
}

// An entry that runs an action built by the palette itself.
PaletteItem actionEntry(ActionDescriptor descriptor, Category category, std::optional<std::string> badge,
                        bool canReplaceOriginal, std::string keywords) {
    PaletteItem item;
    // The entry takes over the descriptor's id, so whoever builds the descriptor must choose an id
    // that is unique in the list.
    item.id = descriptor.id;
    item.category = category;
    item.title = descriptor.title;
    item.subtitle = descriptor.tooltip;
    item.systemImage = descriptor.systemImage;
    item.badgeText = std::move(badge);
    item.canReplaceOriginal = canReplaceOriginal;
    item.searchKeywords = std::move(keywords);
    // The descriptor is moved only after its id, title, tooltip and symbol have been copied.
    // Moving it earlier would leave those fields reading from a moved-from object.
    item.execution = Payload{Payload::action{std::move(descriptor)}};
    return item;
}

// Looks up the style by kind and fills in what depends on the selection: the badge's language, the
// right to replace and the swatch.
PaletteItem planEntry(const ActionDescriptor& descriptor, const SelectionContext& context, bool isChineseUI) {
    const KindStyle style = styleOf(descriptor.kind);
    std::optional<std::string> badge;
    if (style.badge) {
        // The pair holds English first while pick wants Chinese first, hence `second` before
        // `first`.
        badge = pick(isChineseUI, style.badge->second, style.badge->first);
    }
    // Both conditions must hold: a translate entry, whose kind may replace, still gets false in a
    // read-only field, and a copy entry gets false everywhere.
    PaletteItem item =
        actionEntry(descriptor, style.category, std::move(badge), style.replaces && context.isEditable,
                    keywords(descriptor.kind, descriptor));
    if (descriptor.kind == ActionKind::colorPreview) {
        item.swatchColor = context.analysis.detectedColor;
    }
    return item;
}

// The id has to stay "qrCode": selectionCandidates looks for that id among the plan's entries
// before adding this one, and a different id here or there would let two QR entries into the list.
PaletteItem qrCodeEntry(bool isChineseUI) {
    ActionDescriptor descriptor("qrCode", ActionKind::qrCode,
                                pick(isChineseUI, "生成二维码", "Generate QR Code"),
                                pick(isChineseUI, "二维码", "QR Code"), "qrcode", false,
                                pick(isChineseUI, "离线生成选中内容的高清二维码并支持复制/保存",
                                     "Generate offline QR code with copy & save"));
    return actionEntry(std::move(descriptor), Category::action, "QR", false, "qr qrcode barcode 二维码 扫码");
}

// Has its own payload without any data, so running it needs no ActionDescriptor.
// canReplaceOriginal keeps its default of false, even in an editable field.
PaletteItem textStatsEntry(const SelectionContext& context, bool isChineseUI) {
    PaletteItem item;
    item.id = "palette.textStats";
    item.category = Category::transform;
    item.title = pick(isChineseUI, "字数与文本统计", "Word & Character Count");
    // The statistics are computed from the text as selected, not from the trimmed working text
    // that the QR check and the transforms use.
    item.subtitle = TextTransformer::statistics(context.text).compactSummary(isChineseUI);
    item.systemImage = "character.textbox";
    item.badgeText = pick(isChineseUI, "统计", "Stats");
    item.execution = Payload{Payload::textStats{}};
    item.searchKeywords = "count word words char character length stats statistics 字数 字符 统计 长度";
    return item;
}

// Adds one entry per style other than the configured default, in the order of allCases. The raw
// value serves twice: it makes the id unique ("polish:" plus the value) and travels as the
// descriptor's last argument, so the chosen style is known when the action runs.
void appendPolishStyles(std::vector<PaletteItem>& items, const SelectionContext& context,
                        const AppConfig& config, bool isChineseUI) {
    for (const PolishStyle style : allCases<PolishStyle>()) {
        if (style == config.ai.polish.defaultStyle) {
            continue;
        }
        const std::string name(displayName(style, isChineseUI));
        const std::string raw(rawValue(style));
        ActionDescriptor descriptor(
            "polish:" + raw, ActionKind::polish, (isChineseUI ? "润色 · " : "Polish · ") + name, name,
            "wand.and.stars", false,
            isChineseUI ? "以「" + name + "」风格流式润色选中文本" : "Stream AI polish in " + name + " style",
            std::nullopt, raw);
        // The keywords hold both languages and the style's name in the current one, so a style can
        // be found by typing in either language.
        items.push_back(
            actionEntry(std::move(descriptor), Category::ai, "AI", context.isEditable,
                        "polish rewrite ai grammar proofread " + raw + " " + name + " 润色 改写 校对 纠错"));
    }
}

// Adds the enabled targets other than the active one, in configured order. The target's id becomes
// part of the entry's id and is also passed as the descriptor's last argument, which tells the
// otherwise alike entries apart.
void appendAskAITargets(std::vector<PaletteItem>& items, const AppConfig& config, bool isChineseUI) {
    // The id is copied into a string, so the comparisons below stay valid even if the call returns
    // a temporary.
    const std::string activeID = config.ai.activeAskAITarget().id;
    for (const AskAITargetConfig& target : config.ai.askAI.targets) {
        if (!target.enabled || target.id == activeID) {
            continue;
        }
        const std::string name = target.displayName(isChineseUI);
        ActionDescriptor descriptor(
            "askAI:" + target.id, ActionKind::askAI, (isChineseUI ? "问 AI · " : "Ask AI · ") + name, name,
            "sparkles", false,
            isChineseUI ? "使用 " + name + " 解答选中内容" : "Ask " + name + " about selection", std::nullopt,
            target.id);
        items.push_back(actionEntry(std::move(descriptor), Category::ai, "AI", false,
                                    "ask ai chat llm " + name + " " + target.id + " 问ai 提问 问答"));
    }
}

// Works like appendAskAITargets: disabled engines and the active one are skipped, and the engine's
// id goes both into the entry's id and into the descriptor. Titles put the name first in Chinese
// and last in English.
void appendSearchEngines(std::vector<PaletteItem>& items, const AppConfig& config, bool isChineseUI) {
    const std::string activeID = config.activeSearchEngine().id;
    for (const SearchEngineConfig& engine : config.searchEngines) {
        if (!engine.enabled || engine.id == activeID) {
            continue;
        }
        const std::string name = engine.displayName(isChineseUI);
        ActionDescriptor descriptor(
            "search:" + engine.id, ActionKind::search, isChineseUI ? name + " 搜索" : "Search " + name, name,
            "magnifyingglass", false,
            isChineseUI ? "使用 " + name + " 搜索选中内容" : "Search selection with " + name, std::nullopt,
            engine.id);
        items.push_back(actionEntry(std::move(descriptor), Category::search, pick(isChineseUI, "搜索", "Web"),
                                    false, "search web lookup " + name + " " + engine.id + " 搜索 查询"));
    }
}

// Runs every transform on the selection while the list is being built, because only the result
// shows whether the transform applies and what its preview looks like. The cost is therefore paid
// on each build, and the input limit is what bounds it.
void appendTransforms(std::vector<PaletteItem>& items, const SelectionContext& context,
                      std::string_view workingText, bool isChineseUI) {
    // `input` is a view into `workingText`; no text is copied before a transform runs.
    const std::string_view input = firstCharacters(workingText, maxTransformInputCharacters);
    for (const TextTransformKind kind : allCases<TextTransformKind>()) {
        const std::optional<std::string> output = TextTransformer::apply(kind, input);
        // No output means the transform does not apply. An unchanged result drops only the kinds
        // named in isHiddenWhenUnchanged: Base64 decoding that returns its input is left out,
        // while an uppercase entry for "ABC" stays.
        if (!output || (isHiddenWhenUnchanged(kind) && *output == input)) {
            continue;
        }
        PaletteItem item;
        item.id = "transform:" + std::string(rawValue(kind));
        item.category = Category::transform;
        item.title = std::string(title(kind, isChineseUI));
        // The output is used just for this preview. The payload below carries the kind alone, so
        // the text shown here is not what running the entry hands over.
        item.subtitle = "→ " + transformPreview(*output);
        item.systemImage = std::string(transformSymbol(kind));
        item.badgeText = pick(isChineseUI, "转换", "Text");
        item.canReplaceOriginal = context.isEditable;
        item.execution = Payload{Payload::textTransform{kind}};
        item.searchKeywords = std::string(searchKeywords(kind)) + " " + std::string(rawValue(kind));
        items.push_back(std::move(item));
    }
}

// The first `count` characters, walking only a window of the text when that settles them: every
// character of the window but its last (which the rest of the text may extend) is final.
std::string_view leadingCharacters(std::string_view text, std::size_t count) {
    // Four bytes per character and a little slack cover ordinary text. For the 65 characters
    // transformPreview asks for, that is 65 * 4 + 16 = 276 bytes, however long the output is.
    std::size_t window = std::min(text.size(), count * 4 + 16);
    // Moves the window's end forward to the next scalar start, so the walk does not meet half of a
    // UTF-8 sequence.
    while (window < text.size() && utf8::isContinuation(static_cast<unsigned char>(text[window]))) {
        ++window;
    }
    std::size_t seen = 0;
    std::size_t end = 0;
    // `end` stops growing after `count` characters, but `seen` counts on, because the check below
    // needs to know whether a further character follows.
    characters::forEach(text.substr(0, window), [&](std::string_view character) {
        if (seen < count) {
            end += character.size();
        }
        ++seen;
    });
    // At least one more character was seen, so the first `count` are not the last in the window
    // and nothing after it can extend them.
    if (seen > count) {
        return text.substr(0, end);
    }
    // Reached with `count` characters or fewer in the window. If the window is the whole text, all
    // of it fits; otherwise the characters are unusually long, such as joined emoji, and the full
    // grapheme search decides.
    return window == text.size() ? text : unicode::graphemePrefix(text, count);
}

// `from` must not be empty: an empty pattern is found at every position and the loop would never
// end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contained the pattern
    // would not be replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

// Each list mixes English and Chinese words regardless of the interface language, so a query in
// either finds the entry. The titles of ask-AI, search and custom actions are appended because
// they vary with the configured target, engine or script, which a fixed list cannot name. A kind
// without a case yields no keywords.
std::string keywords(ActionKind kind, const ActionDescriptor& descriptor) {
    switch (kind) {
        case ActionKind::spelling:
            return "spell spelling fix typo 拼写 纠错";
        case ActionKind::math:
            return "math calc calculate result 计算 数学 表达式";
        case ActionKind::colorPreview:
            return "color hex rgb hsl swatch preview 颜色 色值 配色 预览";
        case ActionKind::openLink:
            return "open url link browser 打开 链接 网址";
        case ActionKind::revealInFileManager:
            return "finder reveal file folder path 显示 文件 路径 访达";
        case ActionKind::cut:
            return "cut 剪切";
        case ActionKind::copy:
            return "copy clipboard 拷贝 复制";
        case ActionKind::paste:
            return "paste clipboard 粘贴";
        case ActionKind::translate:
            return "translate translation english chinese 翻译 译为";
        case ActionKind::askAI:
            return "ask ai chat llm gpt claude 问ai 提问 问答 " + descriptor.title;
        case ActionKind::polish:
            return "polish rewrite proofread grammar ai 润色 改写 校对";
        case ActionKind::search:
            return "search web google bing github mdn 搜索 查询 " + descriptor.title;
        case ActionKind::terminal:
            return "terminal shell run command iterm ghostty 终端 执行 命令";
        case ActionKind::reminders:
            return "reminder task todo 提醒 事项 待办";
        case ActionKind::dictionary:
            return "dictionary define lookup word 词典 释义 查词";
        case ActionKind::qrCode:
            return "qr qrcode barcode 二维码 扫码";
        case ActionKind::textTransform:
            return "transform text case format json base64 url 文本 转换 格式化 大小写";
        case ActionKind::ruvoRule:
            return "ruvo proxy rule routing domain ip 分流 规则";
        case ActionKind::pallidoSearch:
            return "pallido movie media search 影音 媒体 搜索";
        case ActionKind::custom:
            return "custom script shortcut url 自定义 脚本 " + descriptor.title;
    }
    return {};
}

// The two checks are independent, so a query may yield both entries, one or none. Their ids are
// fixed, which is enough since there is at most one of each.
std::vector<PaletteItem> instantItems(std::string_view trimmedQuery,
                                      const std::optional<DetectedColor>& queryColor,
                                      const std::optional<SelectionContext>& context, bool isChineseUI) {
    std::vector<PaletteItem> items;
    if (const std::optional<MathEvaluation> math = MathEvaluator::evaluate(trimmedQuery)) {
        PaletteItem item;
        item.id = "instant.math";
        item.category = Category::instant;
        item.title = "= " + math->formattedResult;
        item.subtitle = isChineseUI ? "即时计算：" + math->expression + "（回车复制结果）"
                                    : "Calculate: " + math->expression + " (Return to copy)";
        item.systemImage = "equal.circle.fill";
        item.badgeText = pick(isChineseUI, "计算", "Math");
        // Without a context there is nothing to write over, so the entry can then only copy.
        item.canReplaceOriginal = context && context->isEditable;
        // Copying and replacing use the same bare result; the "= " in front belongs to the title
        // alone, so a result of 3 is shown as "= 3" and copied as "3".
        item.execution = Payload{Payload::copyValue{math->formattedResult, math->formattedResult}};
        item.searchKeywords = "math calc calculate 计算";
        items.push_back(std::move(item));
    }
    if (queryColor) {
        PaletteItem item;
        item.id = "instant.color";
        item.category = Category::instant;
        item.title = unicode::toUpper(queryColor->hex);
        item.subtitle = queryColor->rgbString() + " · " + queryColor->hslString();
        item.systemImage = "paintpalette.fill";
        item.badgeText = pick(isChineseUI, "色值", "Color");
        item.swatchColor = queryColor;
        // The payload owns a copy of the colour, so the entry does not depend on `queryColor`
        // after the call.
        item.execution = Payload{Payload::showColor{*queryColor}};
        item.searchKeywords = "color hex rgb hsl 颜色 色值";
        items.push_back(std::move(item));
    }
    return items;
}

// A selection of blanks such as " \n" counts as none, and candidateItems then offers the paste
// entry where the field allows it.
bool hasSelection(const std::optional<SelectionContext>& context) {
    return context && !unicode::trimWhitespaceAndNewlines(context->text).empty();
}

std::vector<PaletteItem> noSelectionCandidates(const std::optional<SelectionContext>& context,
                                               bool isChineseUI) {
    // The context is tested first because the other two conditions read from it. An empty list is
    // a normal result here, not a failure.
    if (!context || !context->isEditable || !context->hasClipboardText) {
        return {};
    }
    const std::string title = pick(isChineseUI, "粘贴", "Paste");
    ActionDescriptor descriptor(
        "paste", ActionKind::paste, title, title, "doc.on.clipboard", true,
        pick(isChineseUI, "粘贴剪贴板内容到当前输入框", "Paste clipboard into current field"));
    std::vector<PaletteItem> items;
    // Grouped as contextual, although styleOf puts a paste entry from a plan under plain actions;
    // the higher bonus of that group applies only to this list.
    items.push_back(actionEntry(std::move(descriptor), Category::contextual, std::nullopt, false,
                                "paste clipboard 粘贴 剪贴板"));
    return items;
}

// Works on a copy, so the user's own limit on visible actions stays as it is in `config`.
AppConfig planConfig(const AppConfig& config) {
    AppConfig copy = config;
    copy.maxVisibleActions = paletteMaxVisibleActions;
    return copy;
}

// The order of the steps is the order of the list. Each group has its own condition, so a long or
// special selection loses only the groups that do not suit it, while the plan's entries and the
// statistics are always present.
std::vector<PaletteItem> selectionCandidates(const SelectionContext& context, const ActionBarPlan& plan,
                                             const AppConfig& config, bool isChineseUI) {
    const TextAnalysis& analysis = context.analysis;
    // `workingText` is a view into `context`, either into the analysis or into the selected text,
    // so it is valid only while the context lives. The selected text is trimmed here only when the
    // analysis holds no trimmed text.
    const std::string_view workingText = !analysis.trimmedText.empty()
                                             ? std::string_view(analysis.trimmedText)
                                             : unicode::trimWhitespaceAndNewlines(context.text);
    std::vector<PaletteItem> items;
    // The 40 is spare room for the entries added after the plan's; a longer list merely
    // reallocates.
    items.reserve(plan.primaryActions.size() + plan.overflowActions.size() + 40);
    std::set<std::string, std::less<>> seen;
    for (const auto* actions : {&plan.primaryActions, &plan.overflowActions}) {
        for (const ActionDescriptor& descriptor : *actions) {
            // insert reports whether the id was new. Primary actions come first, so an id present
            // in both lists keeps its primary place and the overflow copy is dropped.
            if (seen.insert(descriptor.id).second) {
                items.push_back(planEntry(descriptor, context, isChineseUI));
            }
        }
    }
    // The plan's own QR entry takes precedence. The length test comes last because it is the only
    // one that may have to walk the text, and it admits exactly 1000 characters but not 1001.
    if (!seen.contains("qrCode") && !analysis.isTruncatedForScanning &&
        hasAtMostCharacters(workingText, maxQRCodeCharacters)) {
        seen.insert("qrCode");
        items.push_back(qrCodeEntry(isChineseUI));
    }
    items.push_back(textStatsEntry(context, isChineseUI));
    // A link, path, colour or calculation is not prose, so it gets no polish styles beyond what
    // the plan itself may contain.
    if (!analysis.isTruncatedForScanning && !analysis.isPureURLOrPath && !analysis.detectedColor &&
        !analysis.mathResult) {
        appendPolishStyles(items, context, config, isChineseUI);
    }
    if (!analysis.isTruncatedForScanning) {
        appendAskAITargets(items, config, isChineseUI);
    }
    // Depends on the analysed character count alone, not on the truncation flag that governs the
    // groups around it.
    if (analysis.characterCount <= maxSearchCharacters) {
        appendSearchEngines(items, config, isChineseUI);
    }
    if (!analysis.isTruncatedForScanning) {
        appendTransforms(items, context, workingText, isChineseUI);
    }
    return items;
}

std::vector<PaletteItem> candidateItems(const std::optional<SelectionContext>& context,
                                        const AppConfig& config, bool isChineseUI,
                                        const ActionAvailability& availability) {
    // This test must come first: past it the context is known to exist, which the dereferences
    // below rely on.
    if (!hasSelection(context)) {
        return noSelectionCandidates(context, isChineseUI);
    }
    // The plan is built from planConfig's raised limit, but the entries below use the caller's
    // configuration, since the limit matters to the plan only.
    const ActionBarPlan plan =
        ActionRegistry::buildPlan(*context, planConfig(config), isChineseUI, availability);
    return selectionCandidates(*context, plan, config, isChineseUI);
}

std::string transformPreview(std::string_view output) {
    // One character more than fits tells whether the preview needs cutting; a line break only
    // ever becomes more characters, so the rest of a long output cannot matter.
    std::string preview(leadingCharacters(output, maxPreviewCharacters + 1));
    // "\r\n" has to go before "\n". The other way round, the line feed would be taken out of each
    // pair and a stray carriage return would stay in the preview.
    replaceAll(preview, "\r\n", " ↵ ");
    replaceAll(preview, "\n", " ↵ ");
    // Characters are counted again after the replacements, because each line break has become
    // three: 63 letters and a line break make 66, which is over the limit although the output had
    // only 64.
    std::size_t seen = 0;
    std::size_t keptEnd = 0;
    characters::forEach(preview, [&](std::string_view character) {
        // `keptEnd` is the byte length of the first 63 characters, leaving room for the ellipsis
        // as the 64th.
        if (seen < maxPreviewCharacters - 1) {
            keptEnd += character.size();
        }
        ++seen;
    });
    // Exactly 64 characters stay whole. With 65 or more, 63 are kept and the ellipsis brings the
    // preview back to 64; the cut falls between characters, never inside one.
    if (seen > maxPreviewCharacters) {
        preview.resize(keptEnd);
        preview.append("…");
    }
    return preview;
}

}  // namespace glimmet::ActionPaletteEngine

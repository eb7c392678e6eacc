/*
 * Compares the current settings with an imported record and writes the differences as a bulleted
 * text in Chinese or English, to be confirmed before the import. `message` gathers the lines in a
 * fixed order: addresses, safety settings, custom actions, trigger mode, login start and language,
 * then a count of the other settings and the names of those that take their default. The lines and
 * `withoutNamedChanges` must agree: a field with a line of its own is set back there, or it would
 * be counted a second time. The functions change only the copies they are given, not the settings.
 */
#include "app/models/ConfigImportPreview.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/keys/KeyAccountAddress.h"
#include "app/localization/Localization.h"
#include "app/models/ConfigImportShownText.h"
#include "app/models/OverviewQuickRows.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::ConfigImportPreview {
namespace {

using ConfigImportShownText::collapsed;
using ConfigImportShownText::oneLine;

// Kept by the program for itself, never a change the person makes.
constexpr std::array bookkeepingKeys{"schemaVersion", "lastUpdateCheckAt", "skippedUpdateVersion"};

std::string quoted(std::string_view text, const SurfaceTexts& t) {
    return t.pair("「", "\"") + oneLine(text) + t.pair("」", "\"");
}

std::string count(std::size_t n) {
    return std::to_string(n);
}

// The text with %1, %2… replaced by the values, in one pass: a value is never read for marks.
std::string filled(std::string_view text, std::initializer_list<std::string_view> values) {
    // The values are views, often of temporaries such as `count(n)`, which live until the end of
    // the full expression that makes the call. The result is a string of its own, so it may
    // outlast them.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Marks run from %1 to %9, and one without a value stays as written: with two values, "%1
        // of %3" keeps its "%3". A lone percent sign is copied too.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                out += *(values.begin() + index);
                // Together with the loop's own step this passes both characters of the mark.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// An address of nothing but whitespace is shown as a word, so that a change to or from an empty
// address can still be read in "old → new".
std::string shownAddress(std::string_view address, const SurfaceTexts& t) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(address);
    return trimmed.empty() ? t.pair("（空）", "(empty)") : oneLine(trimmed);
}

std::string onOff(bool on, const SurfaceTexts& t) {
    return on ? t.pair("开", "On") : t.pair("关", "Off");
}

// Each name is written in its own language, whatever the interface language is. A code that does
// not count as Chinese reads as English.
std::string languageName(const std::string& code) {
    return isChineseLanguage(code) ? "简体中文" : "English";
}

std::string matchKindName(CustomActionMatchKind kind, const SurfaceTexts& t) {
    switch (kind) {
        case CustomActionMatchKind::any:
            return t.pair("任意文本", "any text");
        case CustomActionMatchKind::url:
            return t.pair("链接", "links");
        case CustomActionMatchKind::domainOrIP:
            return t.pair("域名或 IP 地址", "domains and IP addresses");
        case CustomActionMatchKind::path:
            return t.pair("文件路径", "file paths");
        case CustomActionMatchKind::command:
            return t.pair("终端命令", "terminal commands");
    }
    // Reached only by a value outside the cases above. With no default case, a compiler can warn
    // when an enumerator is added without a text; the two switches below work the same way.
    return {};
}

std::string outputModeName(CustomActionOutputMode mode, const SurfaceTexts& t) {
    switch (mode) {
        case CustomActionOutputMode::bubble:
            return t.pair("在气泡中显示结果", "shows the result in a bubble");
        case CustomActionOutputMode::copy:
            return t.pair("把结果复制到剪贴板", "copies the result to the clipboard");
        case CustomActionOutputMode::replace:
            return t.pair("用结果替换选中的文本", "replaces the selected text with the result");
        case CustomActionOutputMode::silent:
            return t.pair("不显示结果", "shows no result");
    }
    return {};
}

std::string engineName(TranslationEngine engine, const SurfaceTexts& t) {
    switch (engine) {
        case TranslationEngine::apertium:
            return t.pair("本机离线翻译", "on-device translation");
        case TranslationEngine::openAICompatible:
            return t.pair("OpenAI 兼容接口", "OpenAI-compatible endpoint");
        case TranslationEngine::deepL:
            return "DeepL";
    }
    return {};
}

// The script or address of an action, whole up to a bound, with its length.
std::string shownTemplate(std::string_view text, const SurfaceTexts& t) {
    const std::string shown = collapsed(text);
    // Two lengths are in play: the one told to the reader is that of the original text, the one
    // held against the bound is that of the collapsed text. If 900 characters collapse to 700, the
    // line says 900, but the cut depends on whether 700 exceeds the bound.
    const std::size_t length = ConfigImportShownText::characterCount(text);
    const std::size_t shownLength = ConfigImportShownText::characterCount(shown);
    if (shownLength <= maxScriptCharacters) {
        // The script goes in as a value, not as part of the pattern, so a "%1" inside it is shown
        // as it stands.
        return filled(t.pair("（共 %1 个字符）：%2", " (%1 characters): %2"), {count(length), shown});
    }
    return filled(t.pair("（共 %1 个字符，只显示前 %2 个，其余请在文件中查看）：%3…",
                         " (%1 characters; only the first %2 are shown, read the file for the rest): %3…"),
                  {count(length), count(maxScriptCharacters),
                   ConfigImportShownText::prefix(shown, maxScriptCharacters)});
}

std::string actionLine(const CustomActionConfig& action, const SurfaceTexts& t) {
    const std::string line = filled(
        t.pair("%1（用于%2，%3）", "%1 (for %2; %3)"),
        {quoted(action.name, t), matchKindName(action.matchKind, t), outputModeName(action.outputMode, t)});
    // The script or address is written out for the two kinds that have one to run or open here,
    // since it tells what the action will really do.
    switch (action.executionKind) {
        case CustomActionExecutionKind::shell:
            return line + t.pair("，运行 Shell 脚本", ", runs the shell script") +
                   shownTemplate(action.template_, t);
        case CustomActionExecutionKind::urlScheme:
            return line + t.pair("，打开链接", ", opens the address") + shownTemplate(action.template_, t);
        // These kinds leave the switch for the note at the end, and their template is not shown.
        case CustomActionExecutionKind::appleScript:
        case CustomActionExecutionKind::shortcut:
            break;
    }
    return line + t.pair("（在 Linux 上不可用）", " (not available on Linux)");
}

template <typename Item>
std::unordered_map<std::string_view, const Item*> byId(const std::vector<Item>& items) {
    // The keys are views of the items' identifiers and the values point at the items themselves.
    // The vector must therefore outlive the map and must not be changed while the map is in use.
    std::unordered_map<std::string_view, const Item*> found;
    found.reserve(items.size());
    for (const Item& item : items) {
        found.emplace(item.id, &item);  // the first of an identifier given twice
    }
    return found;
}

// Returns null when no entry has the identifier; `addListLines` reads that as added when searching
// the old list and as removed when searching the new one.
template <typename Item>
const Item* lookUp(const std::unordered_map<std::string_view, const Item*>& items, const std::string& id) {
    const auto found = items.find(id);
    return found == items.end() ? nullptr : found->second;
}

// Lines for a list of identified entries (actions, engines, targets): each added or changed one
// named by `describe` up to `limit`, the rest and the removed ones counted.
template <typename Item, typename Describe>
void addListLines(const std::vector<Item>& before, const std::vector<Item>& after, std::size_t limit,
                  std::string_view addsZh, std::string_view addsEn, std::string_view changesZh,
                  std::string_view changesEn, std::string_view unitZh, std::string_view unitEn,
                  const SurfaceTexts& t, Describe&& describe, std::vector<std::string>& lines) {
    // Entries are matched by identifier, not by position, so one inserted at the front does not
    // make those behind it look changed.
    const auto old = byId(before);
    const auto next = byId(after);
    std::size_t listed = 0;
    std::size_t unlisted = 0;
    for (const Item& item : after) {
        const Item* previous = lookUp(old, item.id);
        if (previous != nullptr && *previous == item) {
            continue;
        }
        // The bound counts entries that differ, as unchanged ones were skipped above. With a limit
        // of 3 and five new entries, three get a line and `unlisted` ends at 2.
        if (listed == limit) {
            ++unlisted;
            continue;
        }
        ++listed;
        // An entry without a predecessor is new; any other that gets here has the same identifier
        // but different content. Either way `describe` is given the new entry, so the line tells
        // what will hold after the import.
        lines.push_back((previous == nullptr ? t.pair(addsZh, addsEn) : t.pair(changesZh, changesEn)) +
                        describe(item));
    }
    if (unlisted > 0) {
        lines.push_back(
            filled(t.pair("另有 %1 %2新增或改动，未在此列出", "%1 more %2 added or changed, not listed here"),
                   {count(unlisted), t.pair(unitZh, unitEn)}));
    }
    std::size_t removed = 0;
    for (const Item& item : before) {
        // Removed entries are counted, not named, and the limit does not apply to them. An entry
        // whose identifier alone changed appears twice: as an addition above and as a removal
        // here.
        removed += lookUp(next, item.id) == nullptr ? 1 : 0;
    }
    if (removed > 0) {
        lines.push_back(
            filled(t.pair("移除 %1 %2", "Removes %1 %2"), {count(removed), t.pair(unitZh, unitEn)}));
    }
}

std::string targetLine(const AskAITargetConfig& target, const SurfaceTexts& t) {
    std::string line = quoted(target.displayName(t.isChinese()), t);
    switch (target.launchMode) {
        case AskAILaunchMode::webURL:
            return line + t.pair("，把文本发往网页：", ", sends the text to the web page: ") +
                   shownAddress(target.urlTemplate, t);
        case AskAILaunchMode::desktopApp: {
            // The path takes precedence and the bundle identifier stands in for an empty one. When
            // both are empty, `shownAddress` writes its word for an empty address.
            const std::string& program = target.appPath.empty() ? target.bundleIdentifier : target.appPath;
            return line + t.pair("，启动程序并粘贴文本：", ", starts the program and pastes the text: ") +
                   shownAddress(program, t);
        }
        case AskAILaunchMode::inlineAPI:
            return line + t.pair("，把文本发往 AI 模型接口", ", sends the text to the AI model endpoint");
    }
    return line;
}

std::string engineLine(const SearchEngineConfig& engine, const SurfaceTexts& t) {
    return quoted(engine.displayName(t.isChinese()), t) + t.pair("，把文本发往：", ", sends the text to: ") +
           shownAddress(engine.urlTemplate, t);
}

// An address that changes; `account` holds the key sent there, if any, and says so when the
// change takes the key's account to another server.
void addAddressLine(std::string_view labelZh, std::string_view labelEn, const std::string& before,
                    const std::string& after, bool keyStaysBehind, const SurfaceTexts& t,
                    std::vector<std::string>& lines) {
    // Whitespace at either end is no change: "host " against "host" gives no line, and so no note
    // about a key either.
    if (unicode::trimWhitespaceAndNewlines(before) == unicode::trimWhitespaceAndNewlines(after)) {
        return;
    }
    std::string line = t.pair(labelZh, labelEn) + shownAddress(before, t) + " → " + shownAddress(after, t);
    // The note is part of the address line, so it appears only together with a visible change of
    // the address.
    if (keyStaysBehind) {
        line += t.pair("。已保存的 API Key 不会发往新地址，除非你在那里确认它",
                       ". The stored API key will not be sent to the new address until you confirm it there");
    }
    lines.push_back(std::move(line));
}

// True when a key is stored for the account and the account's configured origin differs between
// the two records. Comparing origins, not address texts, means that an edit which leaves the
// origin the same brings no warning about the key. Without a stored key there is nothing to warn
// about.
bool movesKey(const AppConfig& current, const AppConfig& next, KeyAccount account,
              const std::set<KeyAccount>& storedKeys) {
    return storedKeys.contains(account) &&
           configuredKeyOrigin(current, account) != configuredKeyOrigin(next, account);
}

// Gathers what decides where text is sent: endpoint addresses, the choice between services, and
// the lists whose entries carry addresses or programs. Each field compared here is set back in
// `withoutNamedChanges`.
void addAddressLines(const AppConfig& current, const AppConfig& next, const std::set<KeyAccount>& storedKeys,
                     const SurfaceTexts& t, std::vector<std::string>& lines) {
    const AIModelConfig& aiBefore = current.ai.model;
    const AIModelConfig& aiAfter = next.ai.model;
    addAddressLine("AI 模型接口地址：", "AI model endpoint address: ", aiBefore.baseURL, aiAfter.baseURL,
                   movesKey(current, next, KeyAccount::aiAPIKey, storedKeys), t, lines);
    // Stands among the addresses because this switch alone can change which endpoint and key the
    // AI model uses, while both address fields stay as they are.
    if (aiBefore.useTranslateOpenAIConfig != aiAfter.useTranslateOpenAIConfig) {
        lines.push_back(t.pair("AI 模型复用翻译接口与其 API Key：",
                               "AI model uses the translation endpoint and its API key: ") +
                        onOff(aiBefore.useTranslateOpenAIConfig, t) + " → " +
                        onOff(aiAfter.useTranslateOpenAIConfig, t));
    }
    addAddressLine("翻译接口（OpenAI 兼容）地址：",
                   "Translation endpoint (OpenAI-compatible) address: ", current.translate.openAIBaseURL,
                   next.translate.openAIBaseURL,
                   movesKey(current, next, KeyAccount::openAIAPIKey, storedKeys), t, lines);
    if (current.translate.engine != next.translate.engine) {
        lines.push_back(t.pair("翻译引擎：", "Translation engine: ") +
                        engineName(current.translate.engine, t) + " → " +
                        engineName(next.translate.engine, t));
    }
    if (current.translate.deepLUseFreeAPI != next.translate.deepLUseFreeAPI) {
        // The record holds a switch, not an address. Spelling out the host for each position lets
        // the line read like the other address changes.
        const auto host = [](bool free) {
            return std::string(free ? "api-free.deepl.com" : "api.deepl.com");
        };
        lines.push_back(t.pair("DeepL 接口地址：", "DeepL endpoint address: ") +
                        host(current.translate.deepLUseFreeAPI) + " → " +
                        host(next.translate.deepLUseFreeAPI));
    }
    // No key account is looked up for this address, hence the plain `false`: its line does not
    // carry the note about a stored key.
    addAddressLine("媒体库地址：", "Media library address: ", current.ecosystem.pallidoBaseURL,
                   next.ecosystem.pallidoBaseURL, false, t, lines);
    addListLines(
        current.searchEngines, next.searchEngines, maxListedEntries, "新增搜索引擎",
        "Adds the search engine ", "改动搜索引擎", "Changes the search engine ", "个搜索引擎",
        "search engine(s)", t, [&](const SearchEngineConfig& e) { return engineLine(e, t); }, lines);
    if (current.activeSearchEngineID != next.activeSearchEngineID) {
        // The line shows identifiers, as that is what the setting holds. The engine meant may
        // exist in just one of the two records, so a display name could not be taken from a single
        // list.
        lines.push_back(t.pair("默认搜索引擎：", "Default search engine: ") +
                        quoted(current.activeSearchEngineID, t) + " → " +
                        quoted(next.activeSearchEngineID, t));
    }
    addListLines(
        current.ai.askAI.targets, next.ai.askAI.targets, maxListedEntries, "新增 AI 目标",
        "Adds the AI target ", "改动 AI 目标", "Changes the AI target ", "个 AI 目标", "AI target(s)", t,
        [&](const AskAITargetConfig& target) { return targetLine(target, t); }, lines);
    if (current.ai.askAI.activeTargetID != next.ai.askAI.activeTargetID) {
        lines.push_back(t.pair("默认 AI 目标：", "Default AI target: ") +
                        quoted(current.ai.askAI.activeTargetID, t) + " → " +
                        quoted(next.ai.askAI.activeTargetID, t));
    }
}

// Names joined by commas, the first `maxListedEntries`, the rest counted.
std::string namesList(const std::vector<std::string_view>& names, const SurfaceTexts& t) {
    std::string text;
    const std::size_t shown = std::min(names.size(), maxListedEntries);
    for (std::size_t i = 0; i < shown; ++i) {
        text += (i == 0 ? "" : ", ") + oneLine(names[i]);
    }
    if (names.size() > shown) {
        // The names joined so far go in as a value, so a percent sign in one of them is kept. If
        // the bound were 5, eight names would give the first five "and 3 more".
        text = filled(t.pair("%1，另有 %2 个", "%1 and %2 more"), {text, count(names.size() - shown)});
    }
    return text;
}

std::vector<std::string_view> missingFrom(const std::vector<std::string>& items,
                                          const std::vector<std::string>& other) {
    // The set is there for the lookups; the result keeps the order of `items`, and a name given
    // twice there is returned twice. It holds views into `items`, which must outlive it.
    const std::unordered_set<std::string_view> known(other.begin(), other.end());
    std::vector<std::string_view> missing;
    for (const std::string& item : items) {
        if (!known.contains(item)) {
            missing.push_back(item);
        }
    }
    return missing;
}

// These settings are named one by one, with old and new values or the names concerned, so that a
// change to a safeguard does not vanish into the count of other settings.
void addSafetyLines(const AppConfig& current, const AppConfig& next, const SurfaceTexts& t,
                    std::vector<std::string>& lines) {
    if (current.terminal.confirmDangerousCommands != next.terminal.confirmDangerousCommands) {
        lines.push_back(t.pair("危险命令需再次确认：", "Confirm dangerous commands: ") +
                        onOff(current.terminal.confirmDangerousCommands, t) + " → " +
                        onOff(next.terminal.confirmDangerousCommands, t));
    }
    if (current.clipboardProtectionEnabled != next.clipboardProtectionEnabled) {
        lines.push_back(t.pair("剪贴板保护：", "Clipboard protection: ") +
                        onOff(current.clipboardProtectionEnabled, t) + " → " +
                        onOff(next.clipboardProtectionEnabled, t));
    }
    if (current.rules.mode != next.rules.mode) {
        const auto mode = [&](AppRuleMode m) {
            return m == AppRuleMode::exclude
                       ? t.pair("排除列表中的程序", "leave out the listed programs")
                       : t.pair("只在列表中的程序弹出", "pop up only in the listed programs");
        };
        lines.push_back(t.pair("程序规则：", "Program rules: ") + mode(current.rules.mode) + " → " +
                        mode(next.rules.mode));
    }
    // One helper serves both directions, with its arguments swapped. If the current list is a, b
    // and the new one is b, c, then c is added and a is removed.
    const std::vector<std::string_view> added =
        missingFrom(next.rules.excludedBundleIDs, current.rules.excludedBundleIDs);
    if (!added.empty()) {
        lines.push_back(t.pair("新增排除的程序：", "Programs newly left out: ") + namesList(added, t));
    }
    const std::vector<std::string_view> removed =
        missingFrom(current.rules.excludedBundleIDs, next.rules.excludedBundleIDs);
    if (!removed.empty()) {
        lines.push_back(t.pair("不再排除的程序：", "Programs no longer left out: ") + namesList(removed, t));
    }
}

// Sets every field some line names back to the current value: what is left differs in the rest.
AppConfig withoutNamedChanges(const AppConfig& current, AppConfig next) {
    // Emptied, not set back: `otherChanges` empties the list in its copy of the current record as
    // well, so the two sides match and custom actions stay out of the count.
    next.customActions.clear();
    next.triggerMode = current.triggerMode;
    next.launchAtLogin = current.launchAtLogin;
    // Set back even when no line names it: two codes that `isChineseLanguage` judges alike give
    // neither a line nor a count.
    next.language = current.language;
    next.clipboardProtectionEnabled = current.clipboardProtectionEnabled;
    next.terminal.confirmDangerousCommands = current.terminal.confirmDangerousCommands;
    next.rules.mode = current.rules.mode;
    next.rules.excludedBundleIDs = current.rules.excludedBundleIDs;
    next.ai.model.baseURL = current.ai.model.baseURL;
    next.ai.model.useTranslateOpenAIConfig = current.ai.model.useTranslateOpenAIConfig;
    next.ai.askAI.targets = current.ai.askAI.targets;
    next.ai.askAI.activeTargetID = current.ai.askAI.activeTargetID;
    next.translate.openAIBaseURL = current.translate.openAIBaseURL;
    next.translate.engine = current.translate.engine;
    next.translate.deepLUseFreeAPI = current.translate.deepLUseFreeAPI;
    next.ecosystem.pallidoBaseURL = current.ecosystem.pallidoBaseURL;
    next.searchEngines = current.searchEngines;
    next.activeSearchEngineID = current.activeSearchEngineID;
    return next;
}

std::size_t otherChanges(const AppConfig& current, AppConfig imported) {
    // A copy, because its custom actions are emptied to match what `withoutNamedChanges` does to
    // the imported record.
    AppConfig before = current;
    before.customActions.clear();
    const nlohmann::json old = encodeJson(before);
    const nlohmann::json after = encodeJson(withoutNamedChanges(current, std::move(imported)));
    // Counts top-level keys of the encoded record, not single fields: two settings changed under
    // the same key add 1, two under different keys add 2.
    std::size_t changed = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const std::string& key = it.key();
        // Without this, a file with another schema version or update check time would be reported
        // as changing a setting.
        if (std::ranges::find(bookkeepingKeys, key) != bookkeepingKeys.end()) {
            continue;
        }
        const auto found = old.find(key);
        // A key that the current record does not have counts as changed. The test for the end must
        // come first, as the iterator may not be read there.
        changed += found == old.end() || *found != it.value() ? 1 : 0;
    }
    return changed;
}

}  // namespace

std::string title(const SurfaceTexts& texts) {
    return texts.pair("导入这份配置？", "Import These Settings?");
}

std::string confirmTitle(const SurfaceTexts& texts) {
    return texts.pair("导入", "Import");
}

std::string message(const AppConfig& current, ConfigImportReading imported, const SurfaceTexts& t,
                    const std::set<KeyAccount>& storedKeys) {
    // Refers into `imported`, whose config is moved away further down. Any line that reads `next`
    // must therefore come before the count of other changes.
    const AppConfig& next = imported.config;
    std::vector<std::string> lines;
    addAddressLines(current, next, storedKeys, t, lines);
    addSafetyLines(current, next, t, lines);
    addListLines(
        current.customActions, next.customActions, maxListedActions, "新增自定义动作",
        "Adds the custom action ", "改动自定义动作", "Changes the custom action ", "个自定义动作",
        "custom action(s)", t, [&](const CustomActionConfig& a) { return actionLine(a, t); }, lines);
    if (next.triggerMode != current.triggerMode) {
        lines.push_back(t.pair("触发方式：", "Trigger mode: ") + triggerModeName(current.triggerMode, t) +
                        " → " + triggerModeName(next.triggerMode, t));
    }
    if (next.launchAtLogin != current.launchAtLogin) {
        lines.push_back(t.pair("登录时自动启动：", "Launch at login: ") + onOff(current.launchAtLogin, t) +
                        " → " + onOff(next.launchAtLogin, t));
    }
    // Compared by what the line would show: two codes that lead to the same language name would
    // otherwise give a line with equal sides.
    if (isChineseLanguage(next.language) != isChineseLanguage(current.language)) {
        lines.push_back(t.pair("界面语言：", "Interface language: ") + languageName(current.language) +
                        " → " + languageName(next.language));
    }
    // Last: the record is moved into the count, not copied.
    if (const std::size_t others = otherChanges(current, std::move(imported.config)); others > 0) {
        lines.push_back(filled(t.pair("另有 %1 项设置改变", "%1 other setting(s) change"), {count(others)}));
    }
    // A member apart from the config, so it is still whole after the move above. The views made
    // from it hold until the function returns, as `imported` is its own parameter.
    if (!imported.resetKeys.empty()) {
        const std::vector<std::string_view> names(imported.resetKeys.begin(), imported.resetKeys.end());
        lines.push_back(t.pair("文件中无法读取、将取默认值的设置：",
                               "Settings the file cannot give, which take their default: ") +
                        namesList(names, t));
    }
    // Bookkeeping keys give no line, so a file that differs only in those ends here too.
    if (lines.empty()) {
        return t.pair("这份文件与当前设置相同。", "The file holds the settings you have now.");
    }
    std::string text = t.pair("导入后：", "The import:");
    for (const std::string& line : lines) {
        text += "\n• " + line;
    }
    return text;
}

}  // namespace glimmet::ConfigImportPreview

#include "app/models/ConfigImportPreview.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "app/localization/Localization.h"
#include "app/models/OverviewQuickRows.h"
#include "core/support/Unicode.h"

namespace glimmet::ConfigImportPreview {
namespace {

// A script is shown as it would run, but a long one only in its first characters.
constexpr std::size_t templateCharacters = 80;

// Said on lines of their own; the rest of the record is counted.
constexpr std::array namedKeys{"customActions", "triggerMode", "launchAtLogin", "language"};
// Kept by the program for itself, never a change the person makes.
constexpr std::array bookkeepingKeys{"schemaVersion", "lastUpdateCheckAt", "skippedUpdateVersion"};

std::string shownTemplate(std::string_view text) {
    std::string oneLine(text);
    std::ranges::replace(oneLine, '\n', ' ');
    if (unicode::graphemeCountUpTo(oneLine, templateCharacters + 1) <= templateCharacters) {
        return oneLine;
    }
    return std::string(unicode::graphemePrefix(oneLine, templateCharacters)) + "…";
}

std::string actionLine(const CustomActionConfig& action, const SurfaceTexts& t) {
    const std::string name = t.pair("「", "\"") + action.name + t.pair("」", "\"");
    switch (action.executionKind) {
        case CustomActionExecutionKind::shell:
            return name + t.pair("，运行 Shell 脚本：", ", runs the shell script: ") +
                   shownTemplate(action.template_);
        case CustomActionExecutionKind::urlScheme:
            return name + t.pair("，打开链接：", ", opens the address: ") + shownTemplate(action.template_);
        case CustomActionExecutionKind::appleScript:
        case CustomActionExecutionKind::shortcut:
            break;
    }
    return name + t.pair("（在 Linux 上不可用）", " (not available on Linux)");
}

const CustomActionConfig* withId(const std::vector<CustomActionConfig>& actions, const std::string& id) {
    const auto found = std::ranges::find(actions, id, &CustomActionConfig::id);
    return found == actions.end() ? nullptr : &*found;
}

std::string onOff(bool on, const SurfaceTexts& t) {
    return on ? t.pair("开", "On") : t.pair("关", "Off");
}

std::string languageName(const std::string& code) {
    return isChineseLanguage(code) ? "简体中文" : "English";
}

void addActionLines(const std::vector<CustomActionConfig>& before,
                    const std::vector<CustomActionConfig>& after, const SurfaceTexts& t,
                    std::vector<std::string>& lines) {
    for (const CustomActionConfig& action : after) {
        const CustomActionConfig* old = withId(before, action.id);
        if (old == nullptr) {
            lines.push_back(t.pair("新增自定义动作", "Adds the custom action ") + actionLine(action, t));
        } else if (old->executionKind != action.executionKind || old->template_ != action.template_ ||
                   old->name != action.name) {
            lines.push_back(t.pair("改动自定义动作", "Changes the custom action ") + actionLine(action, t));
        }
    }
    std::size_t removed = 0;
    for (const CustomActionConfig& action : before) {
        removed += withId(after, action.id) == nullptr ? 1 : 0;
    }
    if (removed > 0) {
        lines.push_back(t.pair("移除 " + std::to_string(removed) + " 个自定义动作",
                               "Removes " + std::to_string(removed) + " custom action(s)"));
    }
}

std::size_t otherChanges(const AppConfig& current, const AppConfig& imported) {
    const nlohmann::json before = encodeJson(current);
    const nlohmann::json after = encodeJson(imported);
    std::size_t changed = 0;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const std::string& key = it.key();
        if (std::ranges::find(namedKeys, key) != namedKeys.end() ||
            std::ranges::find(bookkeepingKeys, key) != bookkeepingKeys.end()) {
            continue;
        }
        const auto old = before.find(key);
        changed += old == before.end() || *old != it.value() ? 1 : 0;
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

std::string message(const AppConfig& current, const ConfigImportReading& imported, const SurfaceTexts& t) {
    const AppConfig& next = imported.config;
    std::vector<std::string> lines;
    addActionLines(current.customActions, next.customActions, t, lines);
    if (next.triggerMode != current.triggerMode) {
        lines.push_back(t.pair("触发方式：", "Trigger mode: ") + triggerModeName(current.triggerMode, t) +
                        " → " + triggerModeName(next.triggerMode, t));
    }
    if (next.launchAtLogin != current.launchAtLogin) {
        lines.push_back(t.pair("登录时自动启动：", "Launch at login: ") + onOff(current.launchAtLogin, t) +
                        " → " + onOff(next.launchAtLogin, t));
    }
    if (isChineseLanguage(next.language) != isChineseLanguage(current.language)) {
        lines.push_back(t.pair("界面语言：", "Interface language: ") + languageName(current.language) +
                        " → " + languageName(next.language));
    }
    if (const std::size_t others = otherChanges(current, next); others > 0) {
        lines.push_back(t.pair("另有 " + std::to_string(others) + " 项设置改变",
                               std::to_string(others) + " other setting(s) change"));
    }
    if (!imported.resetKeys.empty()) {
        std::string names;
        for (const std::string& key : imported.resetKeys) {
            names += (names.empty() ? "" : ", ") + key;
        }
        lines.push_back(t.pair("文件中无法读取、将取默认值的设置：",
                               "Settings the file cannot give, which take "
                               "their default: ") +
                        names);
    }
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

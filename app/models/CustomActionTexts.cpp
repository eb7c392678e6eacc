/*
 * Holds the Chinese and English wording for custom actions in constant tables and hands it out as
 * strings. The label, title, sample and hint functions each pass an enum value to one shared
 * picker, which uses it as a row number, so the row order of a table is bound to the numeric order
 * of the enum it serves. Inserting or moving an enumerator means moving the rows of its tables as
 * well. Only unavailableNote takes a decision of its own: it asks the availability object first,
 * then borrows the hint table.
 */
#include "app/models/CustomActionTexts.h"

#include <array>
#include <optional>
#include <string_view>

namespace glimmet::CustomActionTexts {
namespace {

// The views point at string literals, which live as long as the program, so the tables own no
// memory and can be constexpr.
struct CustomTextPair {
    std::string_view chinese;
    std::string_view english;
};

// Works for any enum and table size. The caller must pair them correctly, and the value must lie
// from 0 to N - 1, since operator[] does not check its index.
template <typename E, std::size_t N>
std::string pickCustomText(const std::array<CustomTextPair, N>& pairs, E value, bool isChineseUI) {
    // A match kind with the value 2, for example, reads the third row of matchKindLabels, "Domain
    // / IP" in English.
    const CustomTextPair& pair = pairs[static_cast<std::size_t>(value)];
    return std::string(isChineseUI ? pair.chinese : pair.english);
}

// Indexed by CustomActionMatchKind, unlike the other tables, which have four rows and follow the
// execution kind or the output mode.
constexpr std::array<CustomTextPair, 5> matchKindLabels{{
    {"任意文本", "Any Text"},
    {"链接 URL", "URL"},
    {"域名或 IP", "Domain / IP"},
    {"本地路径", "File Path"},
    {"Shell 命令", "Command"},
}};

// Serves both executionKindLabel and executionKindTag, so a change of wording shows in both.
constexpr std::array<CustomTextPair, 4> executionKindLabels{{
    {"URL", "URL"},
    {"Shell", "Shell"},
    {"AppleScript", "AppleScript"},
    {"快捷指令", "Shortcut"},
}};

constexpr std::array<CustomTextPair, 4> outputModeLabels{{
    {"气泡展示", "Show Bubble"},
    {"直接复制", "Copy"},
    {"替换原文", "Replace"},
    {"静默执行", "Silent"},
}};

// Row for row the short forms of outputModeLabels; a new output mode needs a row in both tables.
constexpr std::array<CustomTextPair, 4> outputModeListLabels{{
    {"气泡", "Bubble"},
    {"复制", "Copy"},
    {"替换", "Replace"},
    {"静默", "Silent"},
}};

constexpr std::array<CustomTextPair, 4> templateTitles{{
    {"URL 模板", "URL Template"},
    {"Shell 脚本模板", "Shell Script Template"},
    {"AppleScript 脚本", "AppleScript"},
    {"快捷指令名称", "Shortcut Name"},
}};

// The raw literals keep \n as a backslash and an n, which tr needs to read itself; an ordinary
// literal would put a real line break into the command. In {body:{{text}}} the first two closing
// braces end the placeholder and the third ends the AppleScript record. Only the last row differs
// between the languages, because it is an example name and not code.
constexpr std::array<CustomTextPair, 4> templateSamples{{
    {"https://github.com/search?q={{text}}", "https://github.com/search?q={{text}}"},
    {R"(printf %s {{text}} | base64 | tr -d '\n')", R"(printf %s {{text}} | base64 | tr -d '\n')"},
    {R"(tell application "Notes" to make new note with properties {body:{{text}}})",
     R"(tell application "Notes" to make new note with properties {body:{{text}}})"},
    {"例如：快速记录到备忘录", "e.g. Save to Quick Note"},
}};

// The executor's rules on Linux: addresses open in the desktop's handler, scripts run in zsh
// (else bash) with the text always as data, and the two macOS-only kinds fail with a notice.
constexpr std::array<CustomTextPair, 4> templateHints{{
    {"使用 {{text}} 代表选中文本（自动进行 RFC 3986 URL 编码），支持 https://、mailto: 及桌面已注册的任意 "
     "URL "
     "Scheme。",
     "Use {{text}} for selected text (automatically RFC 3986 URL-encoded). Supports https://, mailto: and "
     "any "
     "URL scheme registered on the desktop."},
    {"使用 {{text}}（无论模板如何加引号，选中文本都只作为数据代入，绝不作为 Shell 代码执行）或环境变量 "
     "$GLIMMET_TEXT / $GLIMMET_TEXT_LANGUAGE / $GLIMMET_APP_BUNDLE_ID（来源应用的标识：桌面文件 ID "
     "或窗口类名，"
     "如 org.gnome.texteditor）；以 zsh（无则 "
     "bash）运行；按住 Alt 点击可单次复制输出。",
     "Use {{text}} (the selection always goes in as data, never as shell code, however the template quotes "
     "it) or env vars $GLIMMET_TEXT, $GLIMMET_TEXT_LANGUAGE, $GLIMMET_APP_BUNDLE_ID (the source app's "
     "identity: its desktop file ID or window class, such as org.gnome.texteditor). Runs in zsh, else bash. "
     "Hold Alt to copy output."},
    {"AppleScript 无法在 Linux 桌面运行：此类动作会保留，但胶囊和命令面板不会提供它；可改用 Shell 或 URL "
     "Scheme 动作。",
     "AppleScript cannot run on a Linux desktop: the action is kept, but the capsule and the command "
     "palette do not offer it. A Shell or URL Scheme action can do its job."},
    {"「快捷指令」无法在 Linux 桌面运行：此类动作会保留，但胶囊和命令面板不会提供它；可改用 Shell 或 URL "
     "Scheme 动作。",
     "Shortcuts cannot run on a Linux desktop: the action is kept, but the capsule and the command "
     "palette do not offer it. A Shell or URL Scheme action can do its job."},
}};

}  // namespace

std::string matchKindLabel(CustomActionMatchKind kind, bool isChineseUI) {
    return pickCustomText(matchKindLabels, kind, isChineseUI);
}

std::string executionKindLabel(CustomActionExecutionKind kind, bool isChineseUI) {
    return pickCustomText(executionKindLabels, kind, isChineseUI);
}

std::string executionKindTag(CustomActionExecutionKind kind, bool isChineseUI) {
    return pickCustomText(executionKindLabels, kind, isChineseUI);
}

std::string outputModeLabel(CustomActionOutputMode mode, bool isChineseUI) {
    return pickCustomText(outputModeLabels, mode, isChineseUI);
}

std::string outputModeListLabel(CustomActionOutputMode mode, bool isChineseUI) {
    return pickCustomText(outputModeListLabels, mode, isChineseUI);
}

std::string templateTitle(CustomActionExecutionKind kind, bool isChineseUI) {
    return pickCustomText(templateTitles, kind, isChineseUI);
}

std::string templateSample(CustomActionExecutionKind kind, bool isChineseUI) {
    return pickCustomText(templateSamples, kind, isChineseUI);
}

std::string templateHint(CustomActionExecutionKind kind, bool isChineseUI) {
    return pickCustomText(templateHints, kind, isChineseUI);
}

std::optional<std::string> unavailableNote(const CustomActionConfig& action,
                                           const ActionAvailability& availability, bool isChineseUI) {
    if (availability.offers(action)) {
        return std::nullopt;
    }
    // The hints of the AppleScript and Shortcuts rows already say that the action is kept but not
    // offered, and what can replace it, so the editor's hint doubles as the note.
    return templateHint(action.executionKind, isChineseUI);
}

}  // namespace glimmet::CustomActionTexts

#include "app/models/QuickTemplatePreset.h"

namespace glimmet {

const std::vector<QuickTemplatePreset>& QuickTemplatePreset::defaultPresets() {
    using Match = CustomActionMatchKind;
    using Run = CustomActionExecutionKind;
    using Output = CustomActionOutputMode;
    // The shell templates are Linux commands with the same effect, for zsh or bash.
    static const std::vector<QuickTemplatePreset> presets{
        {"github-code-search", "GitHub 代码搜索", "GitHub Code Search", "在 GitHub 中搜索选中代码或符号",
         "Search selected code or symbol on GitHub", "system-search", Match::any, Run::urlScheme,
         Output::bubble, "https://github.com/search?type=code&q={{text}}"},
        // "--" keeps a selection that starts with "-" a file name.
        {"open-in-vscode", "用 VS Code 打开", "Open in VS Code", "用 VS Code 打开选中的本地文件或目录路径",
         "Open selected local file or folder path in VS Code", "applications-development", Match::path,
         Run::shell, Output::bubble, "code -- {{text}}"},
        // No pbcopy here: the copy output mode puts the result on the clipboard.
        {"copy-base64", "复制 Base64 编码", "Copy Base64 Encoded", "将选中文本编码为 Base64 并直接写入剪贴板",
         "Encode selected text to Base64 and copy to clipboard", "accessories-calculator", Match::any,
         Run::shell, Output::copy, "printf %s {{text}} | base64 -w0"},
        // GNU date reads "@seconds"; BSD's -r means a file there. The digits are cut, never
        // computed: arithmetic would evaluate the selection.
        {"timestamp-to-date", "时间戳转可读日期", "Timestamp to Readable Date",
         "自动识别秒/毫秒 Unix 时间戳并在气泡展示日期",
         "Convert Unix seconds/ms timestamp and show in result bubble", "document-open-recent", Match::any,
         Run::shell, Output::bubble,
         R"(ts=$(printf %s {{text}} | tr -cd 0-9); [ ${#ts} -ge 13 ] && ts=${ts%???}; date -d "@$ts" "+%Y-%m-%d %H:%M:%S %Z")"},
        // A note saved without a window: the selection goes at the end of a Markdown file of notes.
        {"append-to-notes", "追加到笔记文件", "Append to Notes File", "将选中文本静默追加到 ~/Notes.md",
         "Silently append selected text to ~/Notes.md", "accessories-text-editor", Match::any, Run::shell,
         Output::silent, R"(printf '%s\n\n' {{text}} >> "$HOME/Notes.md")"},
        {"format-json-replace", "格式化 JSON 并替换", "Format JSON & Replace",
         "格式化选中的 JSON 并在可编辑区域直接原地替换",
         "Pretty-print selected JSON and replace inline when editable", "text-x-script", Match::any,
         Run::shell, Output::replace, "printf %s {{text}} | python3 -m json.tool"},
    };
    return presets;
}

}  // namespace glimmet

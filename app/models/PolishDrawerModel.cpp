/*
 * Supplies the drawer's switch titles, descriptions and model line in Chinese or English, by a
 * flag passed with each call. Nothing is stored, and the one computed value is the minimum length,
 * which longTextTexts takes from shownMinimum.
 */
#include "app/models/PolishDrawerModel.h"

#include <algorithm>
#include <string_view>

namespace glimmet::PolishDrawerModel {
namespace {

// Returns an owning string, so the result does not depend on the views passed in.
std::string polishPick(bool isChineseUI, std::string_view chinese, std::string_view english) {
    return std::string(isChineseUI ? chinese : english);
}

}  // namespace

// Changes only what is shown, not the caller's value: 0 and -3 give 1, 20 stays 20.
std::int64_t shownMinimum(std::int64_t minCharacterCount) {
    return std::max<std::int64_t>(minCharacterCount, 1);
}

SwitchTexts inlineBubbleTexts(bool isChineseUI) {
    return {
        polishPick(isChineseUI, "展开就地润色气泡", "Show Inline Polish Bubble"),
        polishPick(isChineseUI, "在选区下方流式呈现润色结果，支持一键复制或替换原文；关闭时直接复制到剪贴板",
                   "Stream polished text in an inline bubble with one-click copy or replace; when off, "
                   "copies directly")};
}

SwitchTexts autoReplaceTexts(bool isChineseUI) {
    return {polishPick(isChineseUI, "可编辑区自动替换原文", "Auto-Replace in Editable Fields"),
            polishPick(isChineseUI, "在输入框中触发润色后自动替换选中文本（按住 Alt 可临时改为仅气泡预览）",
                       "Automatically replace selected text in editable fields (hold Alt to preview only)")};
}

SwitchTexts longTextTexts(std::int64_t minCharacterCount, bool isChineseUI) {
    // Goes through shownMinimum, so a stored 0 reads as "at least 1 characters" in the English
    // text.
    const std::string n = std::to_string(shownMinimum(minCharacterCount));
    return {polishPick(isChineseUI, "仅长文本显示", "Show Only for Long Text"),
            isChineseUI ? "开启后仅当选区达到 " + n + " 字及以上时在胶囊中显示润色按钮"
                        : "Show Polish only when the selection has at least " + n + " characters"};
}

std::string modelLine(const std::string& modelName, bool isChineseUI) {
    return (isChineseUI ? "当前润色模型：" : "Active model: ") + modelName;
}

}  // namespace glimmet::PolishDrawerModel

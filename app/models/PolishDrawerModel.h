#pragma once

#include <cstdint>
#include <string>

// The texts of the polish quick settings drawer.
namespace glimmet::PolishDrawerModel {

// The stored minimum length as the drawer names it: at least 1.
std::int64_t shownMinimum(std::int64_t minCharacterCount);

struct SwitchTexts {
    std::string title;
    std::string description;
};
SwitchTexts inlineBubbleTexts(bool isChineseUI);
SwitchTexts autoReplaceTexts(bool isChineseUI);
SwitchTexts longTextTexts(std::int64_t minCharacterCount, bool isChineseUI);
std::string modelLine(const std::string& modelName, bool isChineseUI);

}  // namespace glimmet::PolishDrawerModel

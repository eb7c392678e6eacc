#pragma once

#include <functional>
#include <string>

#include "core/actions/TextTransformKind.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// What the result bubble's buttons ask of their owner. Empty slots are skipped.
struct ResultBubbleActions {
    std::function<void(const std::string& text)> onCopy;
    std::function<void(const std::string& text)> onReplace;
    std::function<void(const std::string& languageCode)> onRetranslate;
    std::function<void(PolishStyle)> onRepolish;
    std::function<void(TextTransformKind)> onSelectTransform;
    std::function<void()> onRetry;
    std::function<void()> onOpenTranslateSettings;
    std::function<void()> onDismiss;
};

}  // namespace glimmet

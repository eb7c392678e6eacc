#pragma once

#include <functional>
#include <string>

#include "core/actions/TextTransformKind.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// What the result bubble's buttons ask of their owner. Empty slots are skipped.
struct ResultBubbleActions {
    // True when the text reached the clipboard: only then does the bubble say it was copied.
    std::function<bool(const std::string& text)> onCopy;
    std::function<void(const std::string& text)> onReplace;
    std::function<void(const std::string& languageCode)> onRetranslate;
    std::function<void(PolishStyle)> onRepolish;
    std::function<void(TextTransformKind)> onSelectTransform;
    std::function<void()> onRetry;
    std::function<void()> onOpenTranslateSettings;
    std::function<void()> onOpenAISettings;
    std::function<void()> onDismiss;
    // The card to its controller: the body grew after the window took its size (a long answer is
    // laid out over several turns), so the window should grow to show it.
    std::function<void()> onBodyGrew;
    // The bubble had to take the place of the capsule it came from: the owner moves the capsule
    // out of its way.
    std::function<void()> onCapsuleInTheWay;
};

}  // namespace glimmet

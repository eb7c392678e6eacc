#pragma once

#include <optional>
#include <string>

#include "app/executors/BubbleContentKind.h"
#include "core/actions/TextTransformKind.h"
#include "core/model/SettingsEnums.h"
#include "core/text/DetectedColor.h"

namespace glimmet {

// What the result bubble shows. Equality compares every field, so the bubble can skip an update
// that changes nothing.
struct BubbleContent {
    BubbleContentKind kind = BubbleContentKind::info;
    std::string title;
    std::string subtitle;   // hidden when empty
    std::string engineTag;  // hidden when empty
    std::string sourceText;
    std::string bodyText;
    std::optional<std::string> sourceLanguageCode;
    std::optional<std::string> targetLanguageCode;
    std::optional<PolishStyle> polishStyle;
    std::optional<DetectedColor> detectedColor;
    std::optional<std::string> qrPayload;
    std::optional<TextTransformKind> selectedTransform;
    bool canReplaceOriginal = false;
    bool isLoading = false;
    // When present the content is an error and the bubble shows this instead of a result.
    std::optional<std::string> errorMessage;
    // The error is fixed on the translate page, not by asking again: the bubble offers that page.
    bool errorOpensTranslateSettings = false;
    // Likewise on the AI page (no AI key is set): asking again cannot help.
    bool errorOpensAISettings = false;

    bool operator==(const BubbleContent&) const = default;
};

}  // namespace glimmet

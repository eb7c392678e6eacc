#pragma once

#include <string>
#include <vector>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// A ready-made custom action the custom actions page adds with one click. The id names the card
// only; the stored action gets a fresh one.
struct QuickTemplatePreset {
    std::string id;
    std::string titleZH;
    std::string titleEN;
    std::string summaryZH;
    std::string summaryEN;
    std::string iconName;
    CustomActionMatchKind matchKind = CustomActionMatchKind::any;
    CustomActionExecutionKind executionKind = CustomActionExecutionKind::urlScheme;
    CustomActionOutputMode outputMode = CustomActionOutputMode::bubble;
    // Also what tells whether the preset is among the stored actions.
    std::string template_;

    // The six cards, in display order.
    static const std::vector<QuickTemplatePreset>& defaultPresets();
};

}  // namespace glimmet

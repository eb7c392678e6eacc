#pragma once

#include <vector>

#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"

namespace glimmet {

// The AI model endpoint (`ai.model`, key `aiAPIKey`) as the endpoint editor edits it.
enum class AIEndpointView { aiPage, settingsSection };

// The presets of each view: ten on the AI page, the first five and the two local servers in
// the settings section.
std::vector<EndpointPreset> aiEndpointPresets(AIEndpointView view);

EndpointBinding aiEndpointBinding(ControlSurface& surface, AIEndpointView view);

// The key status badge of the AI endpoint's header: the first row that matches.
struct AIKeyBadge {
    std::string text;
    bool muted = false;
    bool operator==(const AIKeyBadge&) const = default;
};
AIKeyBadge aiKeyBadge(bool reuseTranslateEndpoint, bool hasAIKey, bool hasTranslateKey,
                      const ResolvedAIConfig& resolved, bool lanDirect, bool chinese);

// What both views of the AI endpoint show beside the editor, from the stored settings and the
// editor's drafts: read anew each time, nothing cached.
struct AIEndpointFacts {
    ResolvedAIConfig resolved;
    bool reusesTranslateEndpoint = false;
    // Follows the typed base URL before it is stored, unless another endpoint serves.
    bool isLocalOrLAN = false;
    bool showsFallbackTag = false;
    // The translation endpoint the reuse switch inherits, and whether it can answer.
    std::string inheritedEndpointLine;
    bool inheritedEndpointReady = false;
    AIKeyBadge keyBadge;

    static AIEndpointFacts of(const ControlSurface& surface, const EndpointEditorModel& editor,
                              bool hasTranslateKey);
};

}  // namespace glimmet

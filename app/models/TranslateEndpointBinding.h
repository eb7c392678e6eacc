#pragma once

#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"

namespace glimmet {

// The translation engine's OpenAI-compatible endpoint (`translate.openAIBaseURL`, `openAIModel`,
// key `openAIAPIKey`) as the endpoint editor edits it: three presets, no model list or connection
// test; a written endpoint change empties the translation cache and warms the new connection, a
// stored or removed key empties the cache.
EndpointBinding translateEndpointBinding(ControlSurface& surface);

}  // namespace glimmet

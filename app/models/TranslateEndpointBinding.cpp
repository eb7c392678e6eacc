/*
 * Fills an endpoint binding with accessors for the translate section of the config, so that the
 * endpoint editor can read and write it, and with hooks that call the control surface after a
 * commit or a key change.
 */
#include "app/models/TranslateEndpointBinding.h"

#include <string>

#include "app/models/AIEndpointBinding.h"

namespace glimmet {

EndpointBinding translateEndpointBinding(ControlSurface& surface) {
    EndpointBinding binding;
    binding.baseURL = [](const AppConfig& config) { return config.translate.openAIBaseURL; };
    binding.model = [](const AppConfig& config) { return config.translate.openAIModel; };
    binding.setBaseURL = [](AppConfig& config, const std::string& value) {
        config.translate.openAIBaseURL = value;
    };
    binding.setModel = [](AppConfig& config, const std::string& value) {
        config.translate.openAIModel = value;
    };
    binding.defaultBaseURL = std::string(AIModelConfig::defaultBaseURL);
    binding.defaultModel = std::string(AIModelConfig::defaultModel);
    binding.keyAccount = KeyAccount::openAIAPIKey;
    // The same endpoints as the AI page's chips of those names.
    for (const EndpointPreset& preset : aiEndpointPresets(AIEndpointView::aiPage)) {
        // Matches keep the order of the AI page's list, and an id absent there is simply not
        // offered.
        if (preset.id == "openai" || preset.id == "deepseek" || preset.id == "ollama") {
            binding.presets.push_back(preset);
        }
    }
    // Both hooks hold the surface by reference, so it must outlive the binding and its copies.
    binding.afterEndpointCommit = [&surface](const AppConfig& config) {
        surface.clearTranslationCache();
        surface.warmupTranslationConnection(config.translate);
    };
    binding.afterKeyChange = [&surface] { surface.clearTranslationCache(); };
    return binding;
}

}  // namespace glimmet

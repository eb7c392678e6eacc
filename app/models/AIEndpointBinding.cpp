/*
 * Ties the general endpoint editor to the AI model settings and works out what the views show
 * beside it. The binding hands the editor accessors for `ai.model`, the presets of its view and
 * calls into the control surface. The facts combine the editor's drafts with the stored settings,
 * then feed the badge function, which decides from its arguments alone.
 */
#include "app/models/AIEndpointBinding.h"

#include <string>

#include "app/localization/Localization.h"

namespace glimmet {

std::vector<EndpointPreset> aiEndpointPresets(AIEndpointView view) {
    // The order here is the order both views receive. The first entry reads its address from
    // AIModelConfig but spells out its model, so a changed defaultModel does not reach it.
    std::vector<EndpointPreset> all{
        {"openai", "OpenAI", std::string(AIModelConfig::defaultBaseURL), "gpt-4o-mini"},
        {"deepseek", "DeepSeek", "https://api.deepseek.com/v1", "deepseek-chat"},
        {"gemini", "Gemini", "https://generativelanguage.googleapis.com/v1beta/openai", "gemini-2.5-flash"},
        {"groq", "Groq", "https://api.groq.com/openai/v1", "llama-3.3-70b-versatile"},
        {"openrouter", "OpenRouter", "https://openrouter.ai/api/v1", "openai/gpt-4o-mini"},
        {"xai", "xAI", "https://api.x.ai/v1", "grok-3-mini"},
        {"mistral", "Mistral", "https://api.mistral.ai/v1", "mistral-small-latest"},
        {"siliconflow", "SiliconFlow", "https://api.siliconflow.cn/v1", "Qwen/Qwen2.5-7B-Instruct"},
        {"ollama", "Ollama", "http://127.0.0.1:11434/v1", "qwen2.5:7b"},
        {"lmstudio", "LM Studio", "http://127.0.0.1:1234/v1", "local-model"},
    };
    if (view == AIEndpointView::aiPage) {
        return all;
    }
    std::vector<EndpointPreset> section;
    for (const EndpointPreset& preset : all) {
        // Leaves out by id, so ten presets become seven; one added above appears in both views
        // unless its id is named here too.
        if (preset.id != "xai" && preset.id != "mistral" && preset.id != "siliconflow") {
            section.push_back(preset);
        }
    }
    return section;
}

// The binding keeps a reference to `surface`, which must outlive it. The accessors take the config
// as an argument and hold none, so they work on a draft as well as on stored settings.
EndpointBinding aiEndpointBinding(ControlSurface& surface, AIEndpointView view) {
    EndpointBinding binding;
    binding.baseURL = [](const AppConfig& config) { return config.ai.model.baseURL; };
    binding.model = [](const AppConfig& config) { return config.ai.model.model; };
    binding.setBaseURL = [](AppConfig& config, const std::string& value) { config.ai.model.baseURL = value; };
    binding.setModel = [](AppConfig& config, const std::string& value) { config.ai.model.model = value; };
    binding.defaultBaseURL = std::string(AIModelConfig::defaultBaseURL);
    binding.defaultModel = std::string(AIModelConfig::defaultModel);
    binding.keyAccount = KeyAccount::aiAPIKey;
    binding.presets = aiEndpointPresets(view);
    binding.usesOwnKey = [](const AppConfig& config) { return !config.ai.model.useTranslateOpenAIConfig; };
    binding.fetchModels = [&surface](const AppConfig& config, EndpointBinding::ModelsDone done) {
        surface.fetchAvailableAIModels(config.ai.model, std::move(done));
    };
    // Unlike fetchModels, this passes no config on: the surface decides which settings the test
    // uses.
    binding.testConnection = [&surface](const AppConfig&, EndpointBinding::TestDone done) {
        surface.testAIConnection(std::move(done));
    };
    binding.keyNameChinese = "AI API Key";
    binding.keyNameEnglish = "AI API key";
    // Captures `view` by value, since the binding outlives this call.
    binding.fetchedText = [view](std::size_t count, bool chinese) {
        const std::string number = std::to_string(count);
        if (view == AIEndpointView::aiPage) {
            return chinese ? "已获取 " + number + " 个可用模型，点击右侧下拉箭头切换"
                           : "Fetched " + number + " models — click the dropdown next to Model Name";
        }
        return chinese ? "已获取 " + number + " 个可用模型，点击右侧下拉选择"
                       : "Fetched " + number + " models — pick from the dropdown";
    };
    return binding;
}

AIEndpointFacts AIEndpointFacts::of(const ControlSurface& surface, const EndpointEditorModel& editor,
                                    bool hasTranslateKey) {
    const AppConfig& config = surface.config();
    AIEndpointFacts facts;
    // Resolves the drafted AI model against the stored translation settings, so an edit shows its
    // effect before it is saved.
    facts.resolved = surface.resolveAIConfig(editor.draftConfig().ai.model, config.translate);
    facts.reusesTranslateEndpoint = config.ai.model.useTranslateOpenAIConfig;
    // The draft's address counts only when it is the one that serves. With the reuse switch on, or
    // with the fallback in effect, the answer comes from the resolved endpoint, whatever is typed.
    const bool ownEndpoint = !facts.reusesTranslateEndpoint && !facts.resolved.isUsingTranslateFallback;
    facts.isLocalOrLAN = ownEndpoint ? editor.draftIsLocalOrLAN() : facts.resolved.isLocalOrLAN;
    // The tag marks a fallback that the user did not choose, so the reuse switch suppresses it.
    facts.showsFallbackTag = !facts.reusesTranslateEndpoint && facts.resolved.isUsingTranslateFallback;
    facts.inheritedEndpointLine = config.translate.openAIBaseURL + "  ·  " + config.translate.openAIModel;
    facts.inheritedEndpointReady = hasTranslateKey || facts.resolved.isLocalOrLAN;
    // Needs the facts set above, so it stays last.
    facts.keyBadge = aiKeyBadge(facts.reusesTranslateEndpoint, editor.hasKey(), hasTranslateKey,
                                facts.resolved, facts.isLocalOrLAN, isChineseLanguage(config.language));
    return facts;
}

// The order of the checks decides. The reuse branch always returns, so a saved AI key is not
// considered there: with reuse on, no translation key and a remote endpoint, the badge is the
// muted "Translate Key Missing" even if hasAIKey is true. Only the two missing-key results are
// muted.
AIKeyBadge aiKeyBadge(bool reuseTranslateEndpoint, bool hasAIKey, bool hasTranslateKey,
                      const ResolvedAIConfig& resolved, bool lanDirect, bool chinese) {
    const auto badge = [chinese](const char* zh, const char* en, bool muted) {
        return AIKeyBadge{chinese ? zh : en, muted};
    };
    if (reuseTranslateEndpoint) {
        if (hasTranslateKey) {
            return badge("复用翻译 Key", "Using Translate Key", false);
        }
        if (resolved.isLocalOrLAN) {
            return badge("Key 可选", "Key Optional", false);
        }
        return badge("翻译 Key 未配置", "Translate Key Missing", true);
    }
    if (hasAIKey) {
        return badge("已配置 Key", "Key Saved", false);
    }
    // Checked before lanDirect, so a fallback to a local endpoint reads "Fallback Key", not "Key
    // Optional".
    if (resolved.isUsingTranslateFallback) {
        return badge("自动继承 Key", "Fallback Key", false);
    }
    if (lanDirect) {
        return badge("Key 可选", "Key Optional", false);
    }
    return badge("未配置", "Not Configured", true);
}

}  // namespace glimmet

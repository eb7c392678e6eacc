#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace glimmet {

// The OpenAI-compatible model endpoint shared by ask-AI and polish.
struct AIModelConfig {
    // The public OpenAI API's v1 base address.
    static constexpr std::string_view defaultBaseURL = "https://api.openai.com/v1";
    static constexpr std::string_view defaultModel = "gpt-4o-mini";

    std::string baseURL{defaultBaseURL};
    std::string model{defaultModel};
    bool useTranslateOpenAIConfig = false;  // use the translation endpoint and key instead
    double temperature = 0.3;
    std::int64_t timeoutSeconds = 90;

    bool operator==(const AIModelConfig&) const = default;
};

// Lenient: a missing key or null keeps the default.
bool decodeJson(const nlohmann::json& j, AIModelConfig& out);
nlohmann::json encodeJson(const AIModelConfig& value);

}  // namespace glimmet

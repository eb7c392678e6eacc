#pragma once

#include <optional>
#include <string>

#include "app/keys/KeyAccount.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// The address (origin) the settings give an account's key: the AI model endpoint's, the
// OpenAI-compatible translation endpoint's; none for DeepL, whose addresses are fixed.
std::optional<std::string> configuredKeyOrigin(const AppConfig& config, KeyAccount account);

}  // namespace glimmet

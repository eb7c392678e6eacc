/*
 * Turns the endpoint setting an account's key is used with into its origin, through one helper
 * shared by both configurable accounts.
 */
#include "app/keys/KeyAccountAddress.h"

#include "core/net/EndpointOrigin.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

std::optional<std::string> originOrDefault(std::string_view address) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(address);
    // A blank setting, even one of spaces only, falls back to the default base URL for either
    // account.
    return endpointOrigin(trimmed.empty() ? AIModelConfig::defaultBaseURL : trimmed);
}

}  // namespace

std::optional<std::string> configuredKeyOrigin(const AppConfig& config, KeyAccount account) {
    switch (account) {
        case KeyAccount::aiAPIKey:
            return originOrDefault(config.ai.model.baseURL);
        case KeyAccount::openAIAPIKey:
            return originOrDefault(config.translate.openAIBaseURL);
        case KeyAccount::deepLAPIKey:
            break;
    }
    return std::nullopt;
}

}  // namespace glimmet

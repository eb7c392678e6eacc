#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// The API keys the program keeps; the raw value names the keyring item and the mirror entry.
enum class KeyAccount { openAIAPIKey, deepLAPIKey, aiAPIKey };

constexpr std::string_view rawValue(KeyAccount account) {
    switch (account) {
        case KeyAccount::openAIAPIKey:
            return "openai_api_key";
        case KeyAccount::deepLAPIKey:
            return "deepl_api_key";
        case KeyAccount::aiAPIKey:
            return "ai_api_key";
    }
    return "";
}

template <>
struct EnumCases<KeyAccount> {
    static constexpr std::array values{KeyAccount::openAIAPIKey, KeyAccount::deepLAPIKey,
                                       KeyAccount::aiAPIKey};
};

// Where an account's key is kept, for the settings pages.
enum class KeyLocation { none, keyring, file };

constexpr std::string_view rawValue(KeyLocation location) {
    switch (location) {
        case KeyLocation::none:
            return "none";
        case KeyLocation::keyring:
            return "keyring";
        case KeyLocation::file:
            return "file";
    }
    return "";
}

template <>
struct EnumCases<KeyLocation> {
    static constexpr std::array values{KeyLocation::none, KeyLocation::keyring, KeyLocation::file};
};

}  // namespace glimmet

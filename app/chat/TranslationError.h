#pragma once

#include <optional>
#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// The failures of the translation engines. The payload is shown as the case's table says; where
// it quotes a server's text, the factory's log form replaces that text by its length.
class TranslationError : public UserFacingError {
  public:
    enum class Kind {
        missingAPIKey,
        unsupportedLanguagePair,
        appleTranslationUnavailable,
        networkError,
        invalidResponse,
        emptyInput,
    };

    // `engineName` as the user knows the engine ("OpenAI 兼容", "DeepL").
    static TranslationError missingAPIKey(std::string engineName);
    static TranslationError unsupportedLanguagePair(std::string detail = {});
    static TranslationError appleTranslationUnavailable(std::string detail = {});
    static TranslationError networkError(std::string detail = {}, std::optional<std::string> logDetail = {});
    static TranslationError invalidResponse(std::string detail = {},
                                            std::optional<std::string> logDetail = {});
    static TranslationError emptyInput();

    // The user text of a case with its payload (not trimmed; only an empty payload is "none").
    static std::string errorDescription(Kind kind, const std::string& payload);

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

  private:
    TranslationError(Kind kind, std::string payload, std::optional<std::string> logPayload);

    Kind kind_;
    std::string payload_;
};

}  // namespace glimmet

#pragma once

#include <optional>
#include <string>

#include "core/support/BilingualText.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// The failures of the translation engines. The payload is shown as the case's table says; where
// it quotes a server's text, the factory's log form replaces that text by its length. A payload
// given as one plain text reads the same in both interface languages.
class TranslationError : public UserFacingError {
  public:
    enum class Kind {
        missingAPIKey,
        unsupportedLanguagePair,
        apertiumUnavailable,
        networkError,
        invalidResponse,
        emptyInput,
        keyForOtherAddress,
    };

    // `engineName` as the user knows the engine ("OpenAI 兼容", "DeepL").
    static TranslationError missingAPIKey(BilingualText engineName);
    static TranslationError unsupportedLanguagePair(BilingualText detail = {});
    static TranslationError apertiumUnavailable(BilingualText detail = {});
    static TranslationError networkError(BilingualText detail = {},
                                         std::optional<BilingualText> logDetail = std::nullopt);
    static TranslationError invalidResponse(BilingualText detail = {},
                                            std::optional<BilingualText> logDetail = std::nullopt);
    static TranslationError emptyInput();
    // The stored key belongs to `keyOrigin`, not to `address`, where the request would go.
    static TranslationError keyForOtherAddress(const std::string& keyOrigin, const std::string& address);
    // The on-device engine cannot serve this and a retry will not change that: the fix is on the
    // translate page (another engine or language) or in installing what the message names.
    TranslationError needingSettings() const;

    // The user text of a case with its payload (not trimmed; only an empty payload is "none").
    static std::string errorDescription(Kind kind, const std::string& payload);
    static BilingualText localizedDescription(Kind kind, const BilingualText& payload);

    Kind kind() const { return kind_; }
    bool needsSettings() const { return needsSettings_; }
    const std::string& payload() const { return payload_.chinese; }
    const BilingualText& localizedPayload() const { return payload_; }

  private:
    TranslationError(Kind kind, BilingualText payload, std::optional<BilingualText> logPayload);

    Kind kind_;
    BilingualText payload_;
    bool needsSettings_ = false;
};

}  // namespace glimmet

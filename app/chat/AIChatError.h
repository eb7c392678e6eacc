#pragma once

#include <optional>
#include <string>

#include "core/support/BilingualText.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// The failures of the AI chat client. The detail is shown as the case's table says; where it
// quotes a server's text, the factory's log form replaces that text by its length. A detail given
// as one plain text reads the same in both interface languages.
class AIChatError : public UserFacingError {
  public:
    enum class Kind {
        networkError,
        invalidResponse,
        emptyInput,
        missingAPIKey,
        keyForOtherAddress,
    };

    static AIChatError networkError(BilingualText detail = {},
                                    std::optional<BilingualText> logDetail = std::nullopt);
    static AIChatError invalidResponse(BilingualText detail = {},
                                       std::optional<BilingualText> logDetail = std::nullopt);
    static AIChatError emptyInput();
    static AIChatError missingAPIKey();
    // The stored key belongs to `keyOrigin`, not to `address`, where the request would go.
    static AIChatError keyForOtherAddress(const std::string& keyOrigin, const std::string& address);

    // The user text of a case with its detail (not trimmed; only an empty detail is "none").
    static std::string errorDescription(Kind kind, const std::string& detail);
    static BilingualText localizedDescription(Kind kind, const BilingualText& detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_.chinese; }

  private:
    AIChatError(Kind kind, BilingualText detail, std::optional<BilingualText> logDetail);

    Kind kind_;
    BilingualText detail_;
};

}  // namespace glimmet

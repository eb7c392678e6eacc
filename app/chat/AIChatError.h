#pragma once

#include <optional>
#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// The failures of the AI chat client. The detail is shown as the case's table says; where it
// quotes a server's text, the factory's log form replaces that text by its length.
class AIChatError : public UserFacingError {
  public:
    enum class Kind {
        networkError,
        invalidResponse,
        emptyInput,
        missingAPIKey,
    };

    static AIChatError networkError(std::string detail = {}, std::optional<std::string> logDetail = {});
    static AIChatError invalidResponse(std::string detail = {}, std::optional<std::string> logDetail = {});
    static AIChatError emptyInput();
    static AIChatError missingAPIKey();

    // The user text of a case with its detail (not trimmed; only an empty detail is "none").
    static std::string errorDescription(Kind kind, const std::string& detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

  private:
    AIChatError(Kind kind, std::string detail, std::optional<std::string> logDetail);

    Kind kind_;
    std::string detail_;
};

}  // namespace glimmet

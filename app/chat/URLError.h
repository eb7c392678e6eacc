#pragma once

#include <optional>
#include <string>

#include "core/support/UserFacingError.h"

namespace glimmet {

// A transport failure as the HTTP layer reports it. There is deliberately no code for a
// cancelled transfer: a cancellation is RequestCancelled, its own outcome, so it can never be
// turned into a network-error message.
class URLError : public UserFacingError {
  public:
    enum class Code {
        unknown,
        badURL,
        unsupportedURL,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        networkConnectionLost,
        dnsLookupFailed,
        httpTooManyRedirects,
        notConnectedToInternet,
        badServerResponse,
        zeroByteResource,
        cannotDecodeRawData,
        cannotDecodeContentData,
        cannotParseResponse,
        secureConnectionFailed,
        serverCertificateHasBadDate,
        serverCertificateUntrusted,
    };

    // `localizedDescription` is the transport's own text for the failure (what()).
    URLError(Code code, const std::string& localizedDescription, std::optional<std::string> failingURL = {})
        : UserFacingError(localizedDescription), code_(code), failingURL_(std::move(failingURL)) {}

    Code code() const { return code_; }
    const std::optional<std::string>& failingURL() const { return failingURL_; }

  private:
    Code code_;
    std::optional<std::string> failingURL_;
};

}  // namespace glimmet

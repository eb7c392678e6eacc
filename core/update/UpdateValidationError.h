#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net/HttpTypes.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// The one error of the updater. what() is the English message; localizedDescription gives either
// language. logDescription() is the English message with the user name and password of a quoted
// address masked.
class UpdateValidationError : public UserFacingError {
  public:
    enum class Kind {
        invalidFeedURL,
        insecureFeedScheme,
        unsupportedSchemaVersion,
        productMismatch,
        invalidManifestVersion,
        invalidDownloadURL,
        insecureDownloadScheme,
        untrustedDownloadHost,
        sha256Mismatch,
        redirectBlocked,
        tooManyRedirects,
        manifestTooLarge,
        downloadTooLarge,
        fileSizeMismatch,
        bundleIdentifierMismatch,
        invalidExecutable,
        codeSignatureVerificationFailed,
        installExtractionFailed,
        malformedManifest,
        httpError,
        networkError,
        unsupportedPackageFormat,
        missingOrInvalidSHA256,
        // The running program's own version does not parse, so nothing can be compared with it.
        invalidCurrentVersion,
    };

    // The values a case carries; fields a case does not use stay empty.
    struct Values {
        std::string text;  // the single text of a case, or `expected` of the paired ones
        std::optional<std::string> actual;
        std::vector<std::string> allowed;
        std::int64_t number = 0;  // schema version, limit, status code, expected size
        std::int64_t actualNumber = 0;
        bool operator==(const Values&) const = default;
    };

    static UpdateValidationError invalidFeedURL(std::string text);
    static UpdateValidationError insecureFeedScheme(std::string text);
    static UpdateValidationError unsupportedSchemaVersion(std::int64_t schemaVersion);
    static UpdateValidationError productMismatch(std::string expected, std::string actual);
    static UpdateValidationError invalidManifestVersion(std::string text);
    static UpdateValidationError invalidDownloadURL(std::string text);
    static UpdateValidationError insecureDownloadScheme(std::string text);
    static UpdateValidationError untrustedDownloadHost(std::string actual, std::vector<std::string> allowed);
    static UpdateValidationError sha256Mismatch(std::string expected, std::string actual);
    static UpdateValidationError redirectBlocked(std::string text);
    static UpdateValidationError tooManyRedirects(std::int64_t limit);
    static UpdateValidationError manifestTooLarge(std::int64_t limitBytes);
    static UpdateValidationError downloadTooLarge(std::int64_t limitBytes);
    static UpdateValidationError fileSizeMismatch(std::int64_t expected, std::int64_t actual);
    static UpdateValidationError bundleIdentifierMismatch(std::string expected,
                                                          std::optional<std::string> actual);
    static UpdateValidationError invalidExecutable(std::string reason);
    static UpdateValidationError codeSignatureVerificationFailed(std::string reason);
    static UpdateValidationError installExtractionFailed(std::string reason);
    static UpdateValidationError malformedManifest(std::string message);
    static UpdateValidationError httpError(std::int64_t statusCode);
    static UpdateValidationError networkError(std::string reason);
    // The same for a transfer that failed: `reason` is the transfer library's (English) words, and
    // the Chinese text says what `kind` means instead.
    static UpdateValidationError networkError(HttpErrorKind kind, std::string reason);
    static UpdateValidationError unsupportedPackageFormat(std::string format);
    static UpdateValidationError missingOrInvalidSHA256();
    static UpdateValidationError invalidCurrentVersion(std::string text);

    Kind kind() const { return kind_; }
    const Values& values() const { return values_; }

    std::string localizedDescription(bool isChineseUI) const;

    bool operator==(const UpdateValidationError& other) const {
        return kind_ == other.kind_ && values_ == other.values_;
    }

  private:
    UpdateValidationError(Kind kind, Values values);

    Kind kind_;
    Values values_;
};

}  // namespace glimmet

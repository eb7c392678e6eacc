#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/support/Enumeration.h"

namespace glimmet {

struct HttpHeader {
    std::string name;
    std::string value;
    bool operator==(const HttpHeader&) const = default;
};
using HttpHeaders = std::vector<HttpHeader>;

// The first header of that name (any letter case), its value trimmed of blanks.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

// Why a transfer failed. The cases follow the URL-loading error codes that callers map
// to messages, plus the limits this transport enforces itself.
enum class HttpErrorKind {
    cancelled,
    timedOut,
    badURL,
    unsupportedURL,
    cannotFindHost,
    cannotConnectToHost,
    networkConnectionLost,
    secureConnectionFailed,
    serverCertificateUntrusted,
    badServerResponse,
    cannotDecodeContentData,
    tooManyRedirects,
    redirectBlocked,
    responseTooLarge,
    lineTooLong,
    other,
};

template <>
struct EnumCases<HttpErrorKind> {
    static constexpr std::array values{HttpErrorKind::cancelled,
                                       HttpErrorKind::timedOut,
                                       HttpErrorKind::badURL,
                                       HttpErrorKind::unsupportedURL,
                                       HttpErrorKind::cannotFindHost,
                                       HttpErrorKind::cannotConnectToHost,
                                       HttpErrorKind::networkConnectionLost,
                                       HttpErrorKind::secureConnectionFailed,
                                       HttpErrorKind::serverCertificateUntrusted,
                                       HttpErrorKind::badServerResponse,
                                       HttpErrorKind::cannotDecodeContentData,
                                       HttpErrorKind::tooManyRedirects,
                                       HttpErrorKind::redirectBlocked,
                                       HttpErrorKind::responseTooLarge,
                                       HttpErrorKind::lineTooLong,
                                       HttpErrorKind::other};
    static constexpr std::array<std::string_view, values.size()> names{"cancelled",
                                                                       "timedOut",
                                                                       "badURL",
                                                                       "unsupportedURL",
                                                                       "cannotFindHost",
                                                                       "cannotConnectToHost",
                                                                       "networkConnectionLost",
                                                                       "secureConnectionFailed",
                                                                       "serverCertificateUntrusted",
                                                                       "badServerResponse",
                                                                       "cannotDecodeContentData",
                                                                       "tooManyRedirects",
                                                                       "redirectBlocked",
                                                                       "responseTooLarge",
                                                                       "lineTooLong",
                                                                       "other"};
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::other;
    std::string message;  // libcurl's description, or the limit that was hit
    bool operator==(const HttpError&) const = default;
};

// A value or the error that prevented it; never thrown.
template <class T>
class HttpResult {
  public:
    HttpResult(T value) : storage_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
    HttpResult(HttpError error) : storage_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(storage_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(storage_); }
    const T& value() const { return std::get<T>(storage_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const HttpError& error() const { return std::get<HttpError>(storage_); }

  private:
    std::variant<T, HttpError> storage_;
};

struct HttpRequest {
    std::string method = "GET";  // "HEAD" sends no body and reads none
    std::string url;
    HttpHeaders headers;
    std::string body;  // sent with Content-Length when not empty, or when the method is POST
    // Longest silence (no byte received, none sent) before the transfer fails as timed out;
    // the connection set-up counts as silence.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // Bound of the whole transfer; zero means none.
    std::chrono::milliseconds totalTimeout{0};
    // Upper bound of the decoded body; a longer body, or a plain one whose Content-Length
    // says so, fails with responseTooLarge.
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    // Redirects are followed (http and https only, never from https to anything else) up to
    // this many hops; 0 follows none.
    int maxRedirects = 10;
    // A hop to another scheme, host or port fails with redirectBlocked instead.
    bool redirectsStayOnOrigin = false;
    // Asked before each hop with the absolute URLs; false stops with redirectBlocked. Runs on
    // the session's worker thread and must not block.
    std::function<bool(const std::string& from, const std::string& to)> allowRedirect;
};

struct HttpResponseHead {
    int statusCode = 0;
    HttpHeaders headers;
    std::string effectiveURL;  // after redirects
    int redirectCount = 0;
};

struct HttpResponse {
    HttpResponseHead head;
    std::string body;
};

}  // namespace glimmet

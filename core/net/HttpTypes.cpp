#include "core/net/HttpTypes.h"

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return utf8::asciiLower(static_cast<unsigned char>(x)) ==
                      utf8::asciiLower(static_cast<unsigned char>(y));
           });
}

std::string_view trimHeaderBlanks(std::string_view text) {
    return utf8::trimScalars(text,
                             [](char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (equalsIgnoringCase(header.name, name)) {
            return std::string(trimHeaderBlanks(header.value));
        }
    }
    return std::nullopt;
}

std::string_view rawValue(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::cancelled:
            return "cancelled";
        case HttpErrorKind::timedOut:
            return "timedOut";
        case HttpErrorKind::badURL:
            return "badURL";
        case HttpErrorKind::unsupportedURL:
            return "unsupportedURL";
        case HttpErrorKind::cannotFindHost:
            return "cannotFindHost";
        case HttpErrorKind::cannotConnectToHost:
            return "cannotConnectToHost";
        case HttpErrorKind::networkConnectionLost:
            return "networkConnectionLost";
        case HttpErrorKind::secureConnectionFailed:
            return "secureConnectionFailed";
        case HttpErrorKind::serverCertificateUntrusted:
            return "serverCertificateUntrusted";
        case HttpErrorKind::badServerResponse:
            return "badServerResponse";
        case HttpErrorKind::cannotDecodeContentData:
            return "cannotDecodeContentData";
        case HttpErrorKind::tooManyRedirects:
            return "tooManyRedirects";
        case HttpErrorKind::redirectBlocked:
            return "redirectBlocked";
        case HttpErrorKind::responseTooLarge:
            return "responseTooLarge";
        case HttpErrorKind::lineTooLong:
            return "lineTooLong";
        case HttpErrorKind::other:
            return "other";
    }
    return "other";
}

}  // namespace glimmet

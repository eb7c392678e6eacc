#include "core/net/Url.h"

#include <memory>

#include "core/net/CurlLibrary.h"

namespace glimmet {

namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { CurlLibrary::get()->url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A new handle; none when libcurl cannot be opened.
UrlHandle newHandle() {
    const CurlLibrary* const curl = CurlLibrary::get();
    return UrlHandle(curl != nullptr ? curl->url() : nullptr);
}

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
    const CurlLibrary& curl = *CurlLibrary::get();
    char* value = nullptr;
    if (curl.url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    curl.free(value);
    return text;
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    const UrlHandle handle = newHandle();
    if (!handle || CurlLibrary::get()->url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                               CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    Url url;
    url.scheme = part(handle.get(), CURLUPART_SCHEME).value_or("");
    if (auto host = part(handle.get(), CURLUPART_HOST); host && !host->empty()) {
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']') {
            *host = host->substr(1, host->size() - 2);
        }
        url.host = std::move(host);
    }
    if (const auto port = part(handle.get(), CURLUPART_PORT)) {
        int value = 0;
        for (const char c : *port) {
            value = value * 10 + (c - '0');
        }
        url.port = value;
    }
    url.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    url.query = part(handle.get(), CURLUPART_QUERY);
    return url;
}

std::optional<std::string> Url::resolve(const std::string& base, const std::string& reference) {
    const UrlHandle handle = newHandle();
    const CurlLibrary* const curl = CurlLibrary::get();
    if (!handle ||
        curl->url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    if (curl->url_set(handle.get(), CURLUPART_URL, reference.c_str(),
                      CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(handle.get(), CURLUPART_URL);
}

}  // namespace glimmet

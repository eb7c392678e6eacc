#include "core/update/UpdateURL.h"

#include <memory>

#include "core/net/CurlLibrary.h"
#include "core/support/NumberFormat.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { CurlLibrary::get()->url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { CurlLibrary::get()->free(text); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (CurlLibrary::get()->url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, TextDeleter> owned(raw);
    return std::string(raw);
}

// "%41" becomes "A"; a "%" without two hexadecimal digits after it stays as written.
std::string percentDecodedPathComponent(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && number::hexDigitValue(text[i + 1]) >= 0 &&
            number::hexDigitValue(text[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(number::hexDigitValue(text[i + 1]) * 16 +
                                                number::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

}  // namespace

std::optional<UpdateURL> UpdateURL::parse(std::string_view text) {
    // Without libcurl no address parses.
    const CurlLibrary* const curl = CurlLibrary::get();
    const std::unique_ptr<CURLU, UrlDeleter> url(curl != nullptr ? curl->url() : nullptr);
    if (!url) {
        return std::nullopt;
    }
    const std::string input(text);
    if (input.find('\0') != std::string::npos ||
        curl->url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UpdateURL result;
    auto absolute = part(url.get(), CURLUPART_URL, CURLU_NON_SUPPORT_SCHEME);
    auto scheme = part(url.get(), CURLUPART_SCHEME);
    if (!absolute || !scheme) {
        return std::nullopt;
    }
    result.absoluteString = std::move(*absolute);
    result.scheme = utf8::asciiLowercased(std::move(*scheme));
    result.user = part(url.get(), CURLUPART_USER);
    result.password = part(url.get(), CURLUPART_PASSWORD);
    result.host = part(url.get(), CURLUPART_HOST);
    result.path = part(url.get(), CURLUPART_PATH).value_or("");
    // libcurl reads "https:/x" and "https:///x" as the host "x"; an address has a host only when
    // "//" follows its scheme and the authority after it is not empty.
    const std::size_t colon = input.find(':');
    const bool hasAuthority = colon != std::string::npos && input.compare(colon + 1, 2, "//") == 0 &&
                              colon + 3 < input.size() && input[colon + 3] != '/';
    if (!hasAuthority) {
        result.host.reset();
        result.user.reset();
        result.password.reset();
    }
    return result;
}

std::string UpdateURL::lastPathComponent() const {
    const std::size_t slash = path.rfind('/');
    return percentDecodedPathComponent(slash == std::string::npos ? std::string_view(path)
                                                                  : std::string_view(path).substr(slash + 1));
}

std::string UpdateURL::pathExtension() const {
    const std::string last = lastPathComponent();
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    return last.substr(dot + 1);
}

}  // namespace glimmet

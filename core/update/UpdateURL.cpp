#include "core/update/UpdateURL.h"

#include "core/net/TransferAddress.h"
#include "core/support/NumberFormat.h"

namespace glimmet {
namespace {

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
    auto address = TransferAddress::parse(text);
    if (!address) {
        return std::nullopt;
    }
    UpdateURL result;
    result.absoluteString = address->text();
    result.scheme = std::move(address->scheme);
    result.user = std::move(address->user);
    result.password = std::move(address->password);
    if (!address->host.empty()) {
        result.host = std::move(address->host);
    }
    result.path = std::move(address->path);
    // libcurl reads "https:/x" and "https:///x" as the host "x"; an address has a host only when
    // "//" follows its scheme and the authority after it is not empty.
    const std::size_t colon = text.find(':');
    const bool hasAuthority = colon != std::string_view::npos && text.substr(colon + 1, 2) == "//" &&
                              colon + 3 < text.size() && text[colon + 3] != '/';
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

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glimmet {

// A chat-completions HTTP request as the transport sends it. The transport never answers it from
// a cache and neither sends nor stores cookies.
struct ChatURLRequest {
    std::string url;
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
    std::string body;
    double timeoutSeconds = 60;

    // The value of a header, its name compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;

    bool operator==(const ChatURLRequest&) const = default;
};

}  // namespace glimmet

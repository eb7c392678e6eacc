#pragma once

#include <optional>
#include <string>

#include "core/support/URLComponents.h"

namespace glimmet {

// How an endpoint is named in messages: host and port ("127.0.0.1:11434", "[::1]:8080",
// "api.example.com:443"); absent without a host.
std::optional<std::string> hostPortDescription(const std::optional<URLComponents>& url);

}  // namespace glimmet

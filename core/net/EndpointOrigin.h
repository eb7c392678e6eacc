#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// Where a base URL sends its requests, as one text: the lower-case scheme, host (no trailing dot)
// and port, the scheme's own port when none is written ("https://api.example.com:443"). Absent
// when the text names no http or https host. Two addresses with the same origin reach the same
// server; a stored key is tied to one.
std::optional<std::string> endpointOrigin(std::string_view baseURL);

}  // namespace glimmet

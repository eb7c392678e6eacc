#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/URLComponents.h"

// The pieces of the model listing that need no network: where the lists live and how their
// bodies are read.
namespace glimmet::ModelListing {

// The OpenAI-style "/models" URL of a base URL as typed in the settings (blank: the public API).
// Throws AIChatError::invalidResponse for an unusable base URL.
URLComponents modelsEndpoint(std::string_view baseURL);

// The local model server's tag list on the same scheme, host and port; none when the models URL
// does not parse.
std::optional<URLComponents> ollamaTagsURL(std::string_view modelsURL);

// The identifiers of a "data" or "models" body: trimmed, blanks dropped, the first spelling of a
// name that repeats in another letter case kept, sorted without regard to case. Empty for a body
// that does not decode.
std::vector<std::string> modelIDs(std::string_view body);

}  // namespace glimmet::ModelListing

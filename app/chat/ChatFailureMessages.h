#pragma once

#include <optional>
#include <string_view>

#include "app/chat/ChatClientProfile.h"
#include "app/chat/URLError.h"
#include "core/support/URLComponents.h"

// The messages the user reads when a chat-completions request fails, per client profile.
namespace glimmet {

// A transport failure, named by the endpoint's host and port (`url`, else the error's failing
// URL): always the profile's network error. A cancellation never gets here (see URLError).
ChatFailure networkErrorMessage(ChatClientProfile profile, const URLError& error,
                                const std::optional<URLComponents>& url = std::nullopt);

// An answer whose status lies outside 200...299, with the server's error text (or the start of
// its body) as detail: the profile's invalid response, or its network error for 429.
ChatFailure httpErrorMessage(ChatClientProfile profile, int statusCode, std::string_view body,
                             bool sentAPIKey);

}  // namespace glimmet

#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/chat/ChatClientProfile.h"
#include "app/chat/ChatURLRequest.h"
#include "app/chat/PreparedChatRequest.h"
#include "app/chat/PreparedTranslation.h"
#include "app/chat/URLError.h"
#include "core/support/URLComponents.h"

// The chat-completions wire format shared by the translation engine and the AI client: the
// endpoint rule, the request, and the reading of a whole response body. Everything here is a
// pure function; failures are thrown as the profile's error (TranslationError or AIChatError,
// both kind invalidResponse).
namespace glimmet {

// The chat-completions URL for a base URL as typed in the settings (blank: the public OpenAI
// API). Only the path changes; user, port, query and fragment stay.
URLComponents chatCompletionsEndpoint(ChatClientProfile profile, std::string_view baseURL);

// The translation engine always sends its system message, temperature 0.1 and a 20 s time-out.
ChatURLRequest makeChatURLRequest(const PreparedTranslation& prepared, bool stream, bool includeTemperature);
// The AI client sends its system message only when it is not empty, with its own temperature
// and time-out.
ChatURLRequest makeChatURLRequest(const PreparedChatRequest& prepared, bool stream, bool includeTemperature);

// The answer text of a whole JSON body (think blocks removed, trimmed); throws with the
// profile's message when the body holds no usable text.
std::string parseCompletionBody(ChatClientProfile profile, std::string_view body);

// The body on one line, cleaned, at most 160 characters and "…"; absent when the body is empty,
// not UTF-8 or blank.
std::optional<std::string> responseSnippet(std::string_view body);

// Whether a failed streamed attempt may be repeated as a plain request: only transport failures
// that break a stream; never a cancellation.
bool isRetryableStreamFailure(const std::exception_ptr& error);
bool isRetryableStreamFailure(const std::exception& error);
bool isStreamBreakingURLErrorCode(URLError::Code code);

}  // namespace glimmet

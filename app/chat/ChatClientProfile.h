#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// The two clients of the shared chat-completions layer. They differ in their error type
// (TranslationError or AIChatError), their texts and a few request settings.
enum class ChatClientProfile { translation, aiClient };

struct ChatProfileTexts {
    std::string_view defaultBaseURL;
    std::string_view invalidBaseURL;
    std::string_view serverErrorPrefix;
    std::string_view unparsableBodyLead;  // followed by the snippet and "）。"
    std::string_view unparsableBody;
    std::string_view missingChoices;
    std::string_view missingText;
};

const ChatProfileTexts& chatProfileTexts(ChatClientProfile profile);

// A failure of the chat layer before it is thrown as the profile's error. `logDetail` is set when
// `detail` quotes a server's text: it is the detail with that text replaced by its length.
struct ChatFailure {
    enum class Kind { networkError, invalidResponse };

    ChatClientProfile profile = ChatClientProfile::translation;
    Kind kind = Kind::invalidResponse;
    std::string detail;
    std::optional<std::string> logDetail;

    // The user text and the log text of the profile's error.
    std::string description() const;
    std::string logDescription() const;

    // Throws TranslationError or AIChatError of the same kind and detail.
    [[noreturn]] void raise() const;
    std::exception_ptr exception() const;

    bool operator==(const ChatFailure&) const = default;
};

}  // namespace glimmet

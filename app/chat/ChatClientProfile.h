#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/BilingualText.h"

namespace glimmet {

// The two clients of the shared chat-completions layer. They differ in their error type
// (TranslationError or AIChatError), their texts and a few request settings.
enum class ChatClientProfile { translation, aiClient };

// A fixed text of a profile in both interface languages.
struct ChatProfileText {
    std::string_view chinese;
    std::string_view english;
    BilingualText text() const { return {std::string(chinese), std::string(english)}; }
};

struct ChatProfileTexts {
    std::string_view defaultBaseURL;
    ChatProfileText invalidBaseURL;
    ChatProfileText serverErrorPrefix;
    ChatProfileText unparsableBodyLead;  // followed by the snippet and unparsableBodyTail
    ChatProfileText unparsableBody;
    ChatProfileText missingChoices;
    ChatProfileText missingText;
};

// Closes the snippet after unparsableBodyLead.
inline BilingualText unparsableBodyTail() {
    return {"）。", ")."};
}

const ChatProfileTexts& chatProfileTexts(ChatClientProfile profile);

// A failure of the chat layer before it is thrown as the profile's error. `logDetail` is set when
// `detail` quotes a server's text: it is the detail with that text replaced by its length.
struct ChatFailure {
    enum class Kind { networkError, invalidResponse };

    ChatClientProfile profile = ChatClientProfile::translation;
    Kind kind = Kind::invalidResponse;
    BilingualText detail;
    std::optional<BilingualText> logDetail;

    // The user text (in Chinese, or in the interface's language) and the log text of the
    // profile's error.
    std::string description() const;
    std::string description(bool isChineseUI) const;
    std::string logDescription() const;

    // Throws TranslationError or AIChatError of the same kind and detail.
    [[noreturn]] void raise() const;
    std::exception_ptr exception() const;

    bool operator==(const ChatFailure&) const = default;
};

}  // namespace glimmet

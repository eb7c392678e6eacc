#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The JSON shapes an OpenAI-compatible server answers with: a whole response, one event-stream
// chunk, an error body. Every field is optional (a missing key and a null are the same); a present
// key of the wrong JSON type makes the whole body fail, except the content values and the error
// field, which take any shape.
namespace glimmet {

// A content value: a string, or a list of typed parts.
struct FlexibleTextContent {
    struct ContentPart {
        std::optional<std::string> type;
        std::optional<std::string> text;
        std::optional<std::string> content;

        bool operator==(const ContentPart&) const = default;
    };

    std::variant<std::string, std::vector<ContentPart>> value;

    static FlexibleTextContent text(std::string text) { return {std::move(text)}; }
    static FlexibleTextContent parts(std::vector<ContentPart> parts) { return {std::move(parts)}; }

    // The string, or the parts' texts joined, leaving out "thinking" and "reasoning" parts.
    std::string plainText() const;

    bool operator==(const FlexibleTextContent&) const = default;
};

// The "error" field: a string, or an object whose first string among "message", "detail",
// "error" is its message.
struct OpenAIErrorField {
    enum class Form { object, string };

    Form form = Form::object;
    std::optional<std::string> text;  // the object's message, or the string

    std::optional<std::string> messageText() const { return text; }

    bool operator==(const OpenAIErrorField&) const = default;
};

// A whole response and an event-stream chunk have the same shape.
struct ChatCompletionResponse {
    struct Choice {
        // A choice's "message" or "delta".
        struct Message {
            std::optional<FlexibleTextContent> content;
            std::optional<FlexibleTextContent> reasoningContent;
            std::optional<FlexibleTextContent> reasoning;

            bool operator==(const Message&) const = default;
        };

        std::optional<Message> message;
        std::optional<Message> delta;
        std::optional<std::string> text;

        // Of a stream chunk: the first non-empty of the delta's content, the message's content
        // and the text; absent when all are empty.
        std::optional<std::string> contentText() const;
        // Of a stream chunk: the first non-empty reasoning of the delta, then of the message.
        std::optional<std::string> reasoningText() const;

        bool operator==(const Choice&) const = default;
    };

    std::optional<std::vector<Choice>> choices;
    std::optional<OpenAIErrorField> error;
    std::optional<std::string> message;
    std::optional<std::string> detail;

    // The first non-blank of the error field's text, "message" and "detail", cleaned for showing
    // (see ServerText).
    std::optional<std::string> apiErrorMessage() const;

    bool operator==(const ChatCompletionResponse&) const = default;
};

using StreamChunk = ChatCompletionResponse;

struct OpenAIErrorEnvelope {
    std::optional<OpenAIErrorField> error;
    std::optional<std::string> message;
    std::optional<std::string> detail;

    std::optional<std::string> apiErrorMessage() const;

    bool operator==(const OpenAIErrorEnvelope&) const = default;
};

// Absent when the bytes are not JSON or do not decode under the rules above.
std::optional<ChatCompletionResponse> decodeChatCompletionResponse(std::string_view bytes);
std::optional<StreamChunk> decodeStreamChunk(std::string_view bytes);
std::optional<OpenAIErrorEnvelope> decodeOpenAIErrorEnvelope(std::string_view bytes);

}  // namespace glimmet

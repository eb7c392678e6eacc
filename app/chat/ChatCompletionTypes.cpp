/*
 * Decodes the JSON of chat-completions answers, stream chunks and error bodies, and picks the text
 * to use from them. Decoding is strict about the outer structure and plain string fields, where a
 * wrong type rejects the whole body, but lenient about message content and the error field, whose
 * shape varies between servers. The accessors then try the possible places in a fixed order and
 * take the first that yields text.
 */
#include "app/chat/ChatCompletionTypes.h"

#include <nlohmann/json.hpp>

#include "app/chat/ServerText.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

using Json = nlohmann::json;

std::optional<Json> parseJson(std::string_view bytes) {
    // With exceptions turned off, malformed input comes back as a discarded value, which becomes
    // nullopt here.
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// Missing and null leave the field absent; any other value is passed to `present`.
const Json* presentValue(const Json& object, std::string_view key) {
    // The returned pointer refers into `object` and must not outlive it.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// The result tells whether the field is acceptable, not whether it was found: a missing or null
// field returns true and leaves `out` as it was. Only a value of another type, such as {"message":
// 5}, returns false.
bool readString(const Json& object, std::string_view key, std::optional<std::string>& out) {
    const Json* value = presentValue(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_string()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool decodePart(const Json& value, FlexibleTextContent::ContentPart& out) {
    return value.is_object() && readString(value, "type", out.type) && readString(value, "text", out.text) &&
           readString(value, "content", out.content);
}

// Never fails: a shape that is neither a string nor a list of parts reads as empty text.
FlexibleTextContent decodeFlexible(const Json& value) {
    if (value.is_string()) {
        return FlexibleTextContent::text(value.get<std::string>());
    }
    if (value.is_array()) {
        std::vector<FlexibleTextContent::ContentPart> parts;
        parts.reserve(value.size());
        for (const Json& element : value) {
            FlexibleTextContent::ContentPart part;
            if (!decodePart(element, part)) {
                // One unreadable part empties the whole list: [{"text": "a"}, {"text": 5}] reads
                // as empty text, not as "a". A bare string inside the list has the same effect,
                // because a part must be an object.
                return FlexibleTextContent::text({});
            }
            parts.push_back(std::move(part));
        }
        return FlexibleTextContent::parts(std::move(parts));
    }
    return FlexibleTextContent::text({});
}

void readFlexible(const Json& object, std::string_view key, std::optional<FlexibleTextContent>& out) {
    if (const Json* value = presentValue(object, key)) {
        out = decodeFlexible(*value);
    }
}

// Fails only when the message is present and not an object. Its content and reasoning fields go
// through decodeFlexible, so an odd shape there cannot reject the response.
bool readMessage(const Json& object, std::string_view key,
                 std::optional<ChatCompletionResponse::Choice::Message>& out) {
    const Json* value = presentValue(object, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_object()) {
        return false;
    }
    ChatCompletionResponse::Choice::Message message;
    readFlexible(*value, "content", message.content);
    readFlexible(*value, "reasoning_content", message.reasoningContent);
    readFlexible(*value, "reasoning", message.reasoning);
    out = std::move(message);
    return true;
}

bool decodeChoice(const Json& value, ChatCompletionResponse::Choice& out) {
    return value.is_object() && readMessage(value, "message", out.message) &&
           readMessage(value, "delta", out.delta) && readString(value, "text", out.text);
}

// Never fails.
void readErrorField(const Json& object, std::optional<OpenAIErrorField>& out) {
    const Json* value = presentValue(object, "error");
    if (value == nullptr) {
        return;
    }
    // The field is set for whatever non-null value the server sent, so {"error": {"code": 1}}
    // still records that an error was present, though without a text.
    OpenAIErrorField field;
    if (value->is_string()) {
        field.form = OpenAIErrorField::Form::string;
        field.text = value->get<std::string>();
    } else if (value->is_object()) {
        // The first key that holds a string wins, even an empty string; a key with another type is
        // passed over.
        for (const char* key : {"message", "detail", "error"}) {
            const auto it = value->find(key);
            if (it != value->end() && it->is_string()) {
                field.text = it->get<std::string>();
                break;
            }
        }
    }
    out = std::move(field);
}

// The error field cannot fail, so false comes from a `message` or `detail` that is not a string.
bool readEnvelopeFields(const Json& object, std::optional<OpenAIErrorField>& error,
                        std::optional<std::string>& message, std::optional<std::string>& detail) {
    readErrorField(object, error);
    return readString(object, "message", message) && readString(object, "detail", detail);
}

std::optional<std::string> firstErrorText(const std::optional<OpenAIErrorField>& error,
                                          const std::optional<std::string>& message,
                                          const std::optional<std::string>& detail) {
    const std::optional<std::string> candidates[] = {error ? error->messageText() : std::nullopt, message,
                                                     detail};
    for (const auto& candidate : candidates) {
        if (!candidate) {
            continue;
        }
        // Emptiness is tested after sanitizing, so a candidate of which nothing remains gives way
        // to the next one instead of hiding it.
        std::string shown = ServerText::sanitized(*candidate);
        if (!shown.empty()) {
            return shown;
        }
    }
    return std::nullopt;
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Joins the parts without a separator and leaves out those typed as thinking or reasoning,
// whatever the case of the type. A thinking part "a", a part with text "b" and one with content
// "c" give "bc".
std::string FlexibleTextContent::plainText() const {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    std::string joined;
    for (const ContentPart& part : std::get<std::vector<ContentPart>>(value)) {
        if (part.type) {
            const std::string lowered = unicode::toLower(*part.type);
            if (lowered == "thinking" || lowered == "reasoning") {
                continue;
            }
        }
        // `text` wins over `content` whenever it is present, even if it is empty, so a part that
        // repeats its words in both adds them once.
        if (part.text) {
            joined += *part.text;
        } else if (part.content) {
            joined += *part.content;
        }
    }
    return joined;
}

// Tries the stream's delta, then the full message, then the plain `text` field. An empty string
// counts as no answer and lets the next place be tried; blanks alone count as text.
std::optional<std::string> ChatCompletionResponse::Choice::contentText() const {
    if (delta && delta->content) {
        if (auto text = nonEmpty(delta->content->plainText())) {
            return text;
        }
    }
    if (message && message->content) {
        if (auto text = nonEmpty(message->content->plainText())) {
            return text;
        }
    }
    if (text && !text->empty()) {
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> ChatCompletionResponse::Choice::reasoningText() const {
    // Pointers avoid copying the fields, and null stands for a delta or message that is absent.
    // `reasoning_content` is tried before `reasoning` within each, and the delta before the
    // message.
    const std::optional<FlexibleTextContent>* candidates[] = {
        delta ? &delta->reasoningContent : nullptr,
        delta ? &delta->reasoning : nullptr,
        message ? &message->reasoningContent : nullptr,
        message ? &message->reasoning : nullptr,
    };
    for (const auto* candidate : candidates) {
        if (candidate != nullptr && *candidate) {
            if (auto text = nonEmpty((*candidate)->plainText())) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ChatCompletionResponse::apiErrorMessage() const {
    return firstErrorText(error, message, detail);
}

std::optional<std::string> OpenAIErrorEnvelope::apiErrorMessage() const {
    return firstErrorText(error, message, detail);
}

// Succeeds without `choices`, so a body such as {"error": "busy"} decodes and apiErrorMessage can
// be asked for its text. Nullopt means the body is not a JSON object or a strictly read field has
// the wrong type.
std::optional<ChatCompletionResponse> decodeChatCompletionResponse(std::string_view bytes) {
    const std::optional<Json> parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    ChatCompletionResponse response;
    if (const Json* choices = presentValue(*parsed, "choices")) {
        if (!choices->is_array()) {
            return std::nullopt;
        }
        std::vector<ChatCompletionResponse::Choice> decoded;
        decoded.reserve(choices->size());
        for (const Json& element : *choices) {
            ChatCompletionResponse::Choice choice;
            if (!decodeChoice(element, choice)) {
                // One bad choice rejects the whole response; the choices decoded before it are
                // dropped.
                return std::nullopt;
            }
            decoded.push_back(std::move(choice));
        }
        response.choices = std::move(decoded);
    }
    if (!readEnvelopeFields(*parsed, response.error, response.message, response.detail)) {
        return std::nullopt;
    }
    return response;
}

// A chunk follows the same rules as a full response, since decodeChoice reads both `delta` and
// `message`.
std::optional<StreamChunk> decodeStreamChunk(std::string_view bytes) {
    return decodeChatCompletionResponse(bytes);
}

// Does not look at `choices`, so an error text can still be read from a body whose choices would
// make decodeChatCompletionResponse fail.
std::optional<OpenAIErrorEnvelope> decodeOpenAIErrorEnvelope(std::string_view bytes) {
    const std::optional<Json> parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    OpenAIErrorEnvelope envelope;
    if (!readEnvelopeFields(*parsed, envelope.error, envelope.message, envelope.detail)) {
        return std::nullopt;
    }
    return envelope;
}

}  // namespace glimmet

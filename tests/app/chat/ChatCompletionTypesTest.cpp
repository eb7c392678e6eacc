/*
 * Checks the decoding of chat completion replies, stream chunks and error envelopes, and the texts
 * drawn from them. The table tests decode a JSON body, then compare a field or the result of a
 * helper such as contentText(). Text content and the error field accept odd shapes, whereas a
 * wrong type in choices, message or detail fails the body. Error bodies go through both decoders,
 * which must agree on the message.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/chat/ChatCompletionTypes.h"

namespace glimmet {
namespace {

using Part = FlexibleTextContent::ContentPart;

TEST(ChatCompletionTypesTest, ContentTakesAnyShape) {
    struct Case {
        const char* content;
        std::optional<FlexibleTextContent> expected;
    };
    // Three outcomes stay apart: null is no content, an unreadable shape is empty text, and an
    // empty array is an empty list of parts. One bad element spoils its whole array, so the "a"
    // beside "b" is lost.
    const Case cases[] = {
        {R"("hi")", FlexibleTextContent::text("hi")},
        {R"([{"type":"text","text":"a"},{"content":"b"}])",
         FlexibleTextContent::parts(
             {Part{"text", "a", std::nullopt}, Part{std::nullopt, std::nullopt, "b"}})},
        {R"([{"type":null,"text":null}])", FlexibleTextContent::parts({Part{}})},
        {R"([])", FlexibleTextContent::parts({})},
        {"5", FlexibleTextContent::text("")},
        {"true", FlexibleTextContent::text("")},
        {R"({"text":"x"})", FlexibleTextContent::text("")},
        {R"([{"text":"a"},"b"])", FlexibleTextContent::text("")},  // one element is no part
        {R"([{"text":5}])", FlexibleTextContent::text("")},        // a part with a wrong type
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        // The case is spliced in as raw JSON, so a string case must bring its own quotes.
        const std::string body = std::string(R"({"choices":[{"delta":{"content":)") + c.content + "}}]}";
        const auto chunk = decodeStreamChunk(body);
        ASSERT_TRUE(chunk) << body;
        EXPECT_EQ(chunk->choices->at(0).delta->content, c.expected) << body;
    }
}

TEST(ChatCompletionTypesTest, PlainTextOfParts) {
    // Parts typed as thinking or reasoning are dropped whatever the letter case. The rest join in
    // order without separators: "Hel" + "lo" + "" + nothing for the image + "!" gives "Hello!".
    const FlexibleTextContent content = FlexibleTextContent::parts({
        Part{"thinking", "x", std::nullopt},
        Part{"REASONING", "y", std::nullopt},
        Part{"THIN\u212AING", "z", std::nullopt},  // the Kelvin sign lower-cases to "k"
        Part{"text", "Hel", "ignored"},
        Part{std::nullopt, std::nullopt, "lo"},
        Part{"output_text", "", "ignored too"},  // an empty text still wins over content
        Part{"image", std::nullopt, std::nullopt},
        Part{"text", "!", std::nullopt},
    });
    EXPECT_EQ(content.plainText(), "Hello!");
    EXPECT_EQ(FlexibleTextContent::text(" as is ").plainText(), " as is ");
}

TEST(ChatCompletionTypesTest, ErrorFieldTakesAnyShape) {
    struct Case {
        const char* error;
        std::optional<OpenAIErrorField> expected;
    };
    using Form = OpenAIErrorField::Form;
    // Anything but a string or null takes the object form, even a number or an array. The message
    // is the first string among message, detail and error, so with message 5 the result is "d".
    const Case cases[] = {
        {R"("quota")", OpenAIErrorField{Form::string, "quota"}},
        {R"({"message":"m","detail":"d"})", OpenAIErrorField{Form::object, "m"}},
        {R"({"message":5,"detail":"d","error":"e"})", OpenAIErrorField{Form::object, "d"}},
        {R"({"error":"e"})", OpenAIErrorField{Form::object, "e"}},
        {R"({"code":401})", OpenAIErrorField{Form::object, std::nullopt}},
        {"42", OpenAIErrorField{Form::object, std::nullopt}},
        {"[\"x\"]", OpenAIErrorField{Form::object, std::nullopt}},
        {"null", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(R"({"error":)") + c.error + "}";
        const auto envelope = decodeOpenAIErrorEnvelope(body);
        ASSERT_TRUE(envelope) << body;
        EXPECT_EQ(envelope->error, c.expected) << body;
        // A full response reads its error field by the same rules, so one table serves both
        // decoders.
        const auto response = decodeChatCompletionResponse(body);
        ASSERT_TRUE(response) << body;
        EXPECT_EQ(response->error, c.expected) << body;
    }
}

TEST(ChatCompletionTypesTest, WrongTypesFailTheWholeBody) {
    struct Case {
        const char* body;
        bool response;
        bool envelope;
    };
    // The envelope ignores choices, so a malformed choice fails only the response. A null counts
    // as absent for both. A message or detail of the wrong type fails both, as does a root that is
    // not an object.
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":"x"}}],"id":7})", true, true},  // unknown keys are ignored
        {R"({"choices":null,"message":null,"detail":null})", true, true},
        {R"({"choices":"x"})", false, true},
        {R"({"choices":[5]})", false, true},
        {R"({"choices":[{"message":"x"}]})", false, true},
        {R"({"choices":[{"delta":[]}]})", false, true},
        {R"({"choices":[{"text":1}]})", false, true},
        {R"({"message":{"a":1}})", false, false},
        {R"({"detail":[{"loc":["body"],"msg":"bad"}]})", false, false},
        {R"([])", false, false},
        {R"("text")", false, false},
        {"not json", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeChatCompletionResponse(c.body).has_value(), c.response) << c.body;
        EXPECT_EQ(decodeOpenAIErrorEnvelope(c.body).has_value(), c.envelope) << c.body;
    }
}

TEST(ChatCompletionTypesTest, ApiErrorMessageTakesTheFirstNonBlankTrimmed) {
    struct Case {
        const char* body;
        std::optional<std::string> expected;
    };
    // The order is error, message, detail, and a blank candidate gives way to the next, so the
    // second case yields "msg". The raw strings leave the escapes to the JSON decoder.
    const Case cases[] = {
        {R"({"error":{"message":"  m  "},"message":"x"})", "m"},
        {R"({"error":" ","message":"\n msg \n","detail":"d"})", "msg"},
        {R"({"error":{"code":1},"detail":"d"})", "d"},
        {R"({"message":"\u202E\u0007"})", std::nullopt},  // nothing left once cleaned
        {R"({"message":"  "})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both results are dereferenced unchecked, so a body added to this table must decode as
        // envelope and as response.
        EXPECT_EQ(decodeOpenAIErrorEnvelope(c.body)->apiErrorMessage(), c.expected) << c.body;
        EXPECT_EQ(decodeChatCompletionResponse(c.body)->apiErrorMessage(), c.expected) << c.body;
    }
}

TEST(ChatCompletionTypesTest, StreamChoiceTexts) {
    struct Case {
        const char* choice;
        std::optional<std::string> content;
        std::optional<std::string> reasoning;
    };
    // Content is sought in delta, message, then text, and an empty value falls through to the
    // next. Reasoning tries reasoning_content before reasoning, and delta before message, so
    // delta's "d" beats message's "m".
    const Case cases[] = {
        {R"({"delta":{"content":"Hi"}})", "Hi", std::nullopt},
        {R"({"delta":{"content":""},"message":{"content":"Hi"}})", "Hi", std::nullopt},
        {R"({"delta":{"content":[]},"text":"T"})", "T", std::nullopt},
        {R"({"delta":{"content":" "}})", " ", std::nullopt},  // not trimmed
        {R"({"text":""})", std::nullopt, std::nullopt},
        {R"({"delta":{"reasoning_content":"","reasoning":"r"}})", std::nullopt, "r"},
        {R"({"delta":{"reasoning":"d"},"message":{"reasoning_content":"m"}})", std::nullopt, "d"},
        {R"({"message":{"reasoning_content":"m","reasoning":"n"}})", std::nullopt, "m"},
        {R"({"delta":{"content":"c","reasoning_content":[{"type":"text","text":"p"}]}})", "c", "p"},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(R"({"choices":[)") + c.choice + "]}";
        const auto chunk = decodeStreamChunk(body);
        ASSERT_TRUE(chunk) << body;
        EXPECT_EQ(chunk->choices->at(0).contentText(), c.content) << body;
        EXPECT_EQ(chunk->choices->at(0).reasoningText(), c.reasoning) << body;
    }
}

}  // namespace
}  // namespace glimmet

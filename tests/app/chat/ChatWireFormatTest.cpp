/*
 * Pins both directions of the chat wire format: a base URL becomes an endpoint, a prepared request
 * becomes headers and a JSON body, and a response body becomes an answer or an exception. Most
 * checks are tables of cases walked by a loop that names the failing input. The sample requests
 * take their URL from chatCompletionsEndpoint, so the request checks also depend on the endpoint
 * rules. The translation and aiClient profiles share the parsing rules but differ in error kind
 * and message text, which thrownBy captures from a lambda. The fixtures return fresh values, so
 * the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ChatTestSupport.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/RequestCancelled.h"

namespace glimmet {
namespace {

using test::aiClient;
using test::thrownBy;
using test::translation;

// Surrounding blanks are trimmed first, and a base that is then empty falls back to the OpenAI
// address. A base without a path gets /v1, while an existing path such as /api/v3 is kept and only
// extended. A path already ending in chat/completions, in whatever letter case, is not extended
// again and only loses its trailing slashes. A query or fragment stays behind the finished path:
// /v1/?key=1 becomes /v1/chat/completions?key=1.
TEST(ChatWireFormatTest, EndpointFromBaseURL) {
    struct Case {
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"  https://api.example.com/v1/ \n", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/", "https://api.example.com/v1/chat/completions"},
        {"http://localhost:11434/api/v3", "http://localhost:11434/api/v3/chat/completions"},
        {"https://h.example/v1/Chat/Completions///", "https://h.example/v1/Chat/Completions"},
        {"https://h.example/v1/?key=1", "https://h.example/v1/chat/completions?key=1"},
        {"https://h.example?key=1", "https://h.example/v1/chat/completions?key=1"},
        {"https://u:p@h.example:8443/x#top", "https://u:p@h.example:8443/x/chat/completions#top"},
        {"HTTP://H.example/v1", "HTTP://H.example/v1/chat/completions"},
        {"http://[::1]:11434", "http://[::1]:11434/v1/chat/completions"},
        {"http://192.168.1.20:8080/openai/chat/completions",
         "http://192.168.1.20:8080/openai/chat/completions"},
        {"", "https://api.openai.com/v1/chat/completions"},
        {" \n\t", "https://api.openai.com/v1/chat/completions"},
    };
    for (const Case& c : cases) {
        // The profile must not influence a successful result, so each base runs through both,
        // including the blank ones that use the default address.
        for (const ChatClientProfile profile : {translation, aiClient}) {
            EXPECT_EQ(chatCompletionsEndpoint(profile, c.base).string(), c.expected) << c.base;
        }
    }
}

// The profile decides the error kind and which settings page the message sends the user to; the
// reason the URL was refused is not told apart.
TEST(ChatWireFormatTest, UnusableBaseURLFailsWithTheProfilesMessage) {
    const char* const bases[] = {
        "localhost:11434",          // host and port without a scheme
        "127.0.0.1:11434",          //
        "api.example.com/v1",       // no scheme at all
        "ftp://files.example/v1",   // not http(s)
        "https://",                 // no host
        "https:///v1",              //
        "http://exa mple.com/v1",   // not a URL
        "https://h.example:99999",  // no such port
        "file:///tmp/x",
    };
    for (const char* base : bases) {
        // The returned endpoint is dropped because only the exception matters here.
        const auto forTranslation = thrownBy([&] { chatCompletionsEndpoint(translation, base); });
        EXPECT_EQ(forTranslation.kind, "translation.invalidResponse") << base;
        EXPECT_EQ(forTranslation.text, "OpenAI Base URL 格式无效，请检查「设置 → 即时翻译」。") << base;
        const auto forAI = thrownBy([&] { chatCompletionsEndpoint(aiClient, base); });
        EXPECT_EQ(forAI.kind, "ai.invalidResponse") << base;
        EXPECT_EQ(forAI.text, "AI 模型 Base URL 格式无效，请检查「设置 → AI 模型接口」。") << base;
    }
}

PreparedTranslation sampleTranslation() {
    PreparedTranslation prepared;
    prepared.trimmedText = "你好";
    prepared.endpointURL = chatCompletionsEndpoint(translation, "https://api.example.com/v1");
    prepared.model = "m1";
    prepared.apiKey = "sk-1";
    prepared.systemPrompt = "Translate to English. Output ONLY the translation.";
    return prepared;
}

// The temperature of 0.7 and time-out of 45 differ from the translation values of 0.1 and 20, so a
// mix-up between the two kinds of request would show. No key is set; tests that need one assign it
// themselves.
PreparedChatRequest sampleChat() {
    PreparedChatRequest prepared;
    prepared.systemPrompt = "Be brief.";
    prepared.userText = "Why?";
    prepared.endpointURL = chatCompletionsEndpoint(aiClient, "http://localhost:11434");
    prepared.model = "llama";
    prepared.temperature = 0.7;
    prepared.timeoutInterval = 45;
    return prepared;
}

// The second argument of makeChatURLRequest turns streaming on and the third adds the temperature.
// The four calls on the intact samples cover each combination of the two flags, which shows that
// neither implies the other.
TEST(ChatWireFormatTest, PlainAndStreamedRequests) {
    const ChatURLRequest plain = makeChatURLRequest(sampleTranslation(), false, false);
    EXPECT_EQ(plain.url, "https://api.example.com/v1/chat/completions");
    EXPECT_EQ(plain.method, "POST");
    EXPECT_EQ(plain.timeoutSeconds, 20);
    // Headers are compared as an ordered list of pairs, so reordering them in the builder fails
    // here even though HTTP itself would not mind.
    const std::vector<std::pair<std::string, std::string>> plainHeaders = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"Authorization", "Bearer sk-1"}};
    EXPECT_EQ(plain.headers, plainHeaders);
    const auto plainBody = nlohmann::json::parse(plain.body);
    // Comparing the whole object also proves that neither "stream" nor "temperature" is present
    // when both flags are off. Key order does not count, but the order of the messages does:
    // system first, then user.
    EXPECT_EQ(plainBody, nlohmann::json::parse(R"({"model": "m1", "messages": [
        {"role": "system", "content": "Translate to English. Output ONLY the translation."},
        {"role": "user", "content": "你好"}]})"));

    const ChatURLRequest streamed = makeChatURLRequest(sampleTranslation(), true, true);
    // Streaming switches Accept to the event-stream type and inserts Cache-Control ahead of
    // Authorization.
    const std::vector<std::pair<std::string, std::string>> streamedHeaders = {
        {"Content-Type", "application/json"},
        {"Accept", "text/event-stream"},
        {"Cache-Control", "no-cache"},
        {"Authorization", "Bearer sk-1"}};
    EXPECT_EQ(streamed.headers, streamedHeaders);
    const auto streamedBody = nlohmann::json::parse(streamed.body);
    EXPECT_EQ(streamedBody.at("stream"), true);
    EXPECT_EQ(streamedBody.at("temperature"), 0.1);

    // The AI client sends its own temperature and time-out, and no empty system message.
    PreparedChatRequest chat = sampleChat();
    const auto withPrompt = nlohmann::json::parse(makeChatURLRequest(chat, false, true).body);
    EXPECT_EQ(withPrompt.at("messages").size(), 2U);
    EXPECT_EQ(withPrompt.at("temperature"), 0.7);
    EXPECT_FALSE(withPrompt.contains("stream"));
    // With an empty system prompt the message list shrinks from two entries to the user message
    // alone.
    chat.systemPrompt.clear();
    const ChatURLRequest noPrompt = makeChatURLRequest(chat, true, false);
    EXPECT_EQ(noPrompt.timeoutSeconds, 45);
    const auto noPromptBody = nlohmann::json::parse(noPrompt.body);
    EXPECT_EQ(noPromptBody.at("messages"), nlohmann::json::parse(R"([{"role": "user", "content": "Why?"}])"));
    EXPECT_FALSE(noPromptBody.contains("temperature"));

    // Text that is not UTF-8 is replaced rather than failing the request.
    PreparedTranslation broken = sampleTranslation();
    // The byte FF cannot occur in UTF-8, and nlohmann's dump throws on such text by default. The
    // expected bytes EF BF BD are U+FFFD, and index 1 is the user message after the system prompt.
    broken.trimmedText = "a\xFF";
    EXPECT_EQ(nlohmann::json::parse(makeChatURLRequest(broken, false, false).body)
                  .at("messages")
                  .at(1)
                  .at("content"),
              "a\xEF\xBF\xBD");
}

// An absent key and an empty key both leave Authorization out. Connection: keep-alive needs the
// direct-local and the plain-HTTP flag together; either one alone adds nothing.
TEST(ChatWireFormatTest, AuthorizationAndKeepAliveHeaders) {
    struct Case {
        std::optional<std::string> key;
        bool directLocal;
        bool plainHTTP;
        std::optional<std::string> authorization;
        std::optional<std::string> connection;
    };
    const Case cases[] = {
        {std::nullopt, false, false, std::nullopt, std::nullopt},
        {"", false, false, std::nullopt, std::nullopt},
        {" k ", false, false, "Bearer  k ", std::nullopt},  // sent as stored; trimming is the preparer's
        {"k", true, true, "Bearer k", "keep-alive"},
        {"k", true, false, "Bearer k", std::nullopt},
        {"k", false, true, "Bearer k", std::nullopt},
    };
    for (const Case& c : cases) {
        PreparedChatRequest chat = sampleChat();
        chat.apiKey = c.key;
        chat.isDirectLocal = c.directLocal;
        chat.isPlainHTTP = c.plainHTTP;
        const ChatURLRequest request = makeChatURLRequest(chat, false, false);
        // The header is sent as "Authorization" and looked up here in lower case, so the lookup
        // has to ignore case. An absent header compares equal to nullopt.
        EXPECT_EQ(request.header("authorization"), c.authorization);
        EXPECT_EQ(request.header("Connection"), c.connection);
    }
}

// Yields 511 bytes: 30 for the opening tags and 37 copies of a 13-byte phrase. That is well past
// the 160 characters a snippet may show, and the CRLF and LF inside exercise the joining of lines.
std::string html500() {
    std::string page = "<!DOCTYPE html>\r\n<html>\n<body>";
    while (page.size() < 500) {
        page += "Bad gateway. ";
    }
    return page;
}

// An answer is looked for first, and only a body without one leads to the error text. This is why
// a filled "error" beside a good choice is ignored.
TEST(ChatWireFormatTest, CompletionBodyToAnswerOrMessage) {
    // Builds the expected snippet without calling the code under test. The line breaks become
    // single spaces, giving 29 characters; ten phrases bring that to 159, so the cut at 160 falls
    // just after the "B" of the eleventh.
    const std::string htmlSnippet = [] {
        std::string oneLine = "<!DOCTYPE html> <html> <body>";
        while (oneLine.size() < 160) {
            oneLine += "Bad gateway. ";
        }
        return oneLine.substr(0, 160) + "…";
    }();
    struct Case {
        std::string body;
        std::string expected;  // the answer, or the thrown translation text when `fails`
        bool fails = false;
    };
    // Content given as a list joins its text parts and skips those typed "thinking", so "Hel" and
    // "lo" make "Hello". Think blocks are stripped before content counts as empty, which lets the
    // reasoning text step in for "<think>only</think>". Among error texts a blank one is passed
    // over: with a detail of two spaces, the top-level "message" is used. A body that is blank or
    // not UTF-8 gets the message without a snippet.
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":"  Hello \n"}}]})", "Hello"},
        {R"({"choices":[{"message":{"content":[{"type":"thinking","text":"x"},{"type":"text","text":"Hel"},
            {"content":"lo"}]}}]})",
         "Hello"},
        {R"({"choices":[{"message":{"content":"<think>plan</think>\n\nHi"}}]})", "Hi"},
        {R"({"choices":[{"message":{"content":null,"reasoning_content":"R"}}]})", "R"},
        {R"({"choices":[{"message":{"content":"<think>only</think>","reasoning":"Because"}}]})", "Because"},
        {R"({"choices":[{"delta":{"content":"D"}}]})", "D"},
        {R"({"choices":[{"text":"T"}]})", "T"},
        {R"({"choices":[{"message":{"content":"A"}},{"message":{"content":"B"}}]})", "A"},
        {R"({"choices":[{"message":{"content":"ok"}}],"error":"ignored"})", "ok"},
        {R"({"choices":[{"message":{"content":"ok","extra":1}}],"usage":{"total_tokens":3}})", "ok"},
        // A present message content wins over the choice's text, even when it is empty.
        {R"({"choices":[{"message":{"content":""},"text":"T"}]})", "模型未返回有效译文内容。", true},
        // The first present reasoning field counts, even when it is empty.
        {R"({"choices":[{"message":{"reasoning":""},"delta":{"reasoning_content":"X"}}]})",
         "模型未返回有效译文内容。", true},
        {R"({"choices":[{"message":{"content":5}}]})", "模型未返回有效译文内容。", true},
        {R"({"choices":[{}]})", "模型未返回有效译文内容。", true},
        {R"({"error":"quota exceeded"})", "接口返回错误：quota exceeded", true},
        {R"({"error":{"message":"  bad key  ","type":"auth"}})", "接口返回错误：bad key", true},
        {R"({"choices":[],"detail":"not found"})", "接口返回错误：not found", true},
        {R"({"error":{"code":401,"detail":"  "},"message":"from message"})", "接口返回错误：from message",
         true},
        {R"({})", "模型未返回有效 choices 字段。", true},
        {R"({"error":{"code":429}})", "模型未返回有效 choices 字段。", true},
        {R"({"error":null,"choices":null})", "模型未返回有效 choices 字段。", true},
        // Wrong types fail the whole response; the error text is still found when it is there.
        {R"({"choices":"x","error":"boom"})", "接口返回错误：boom", true},
        {R"({"choices":[{"message":"hi"}],"error":{"message":"m"}})", "接口返回错误：m", true},
        {R"({"choices":[{"text":5}]})",
         R"(无法解析 OpenAI 兼容接口返回的数据（响应片段：{"choices":[{"text":5}]}）。)", true},
        {R"({"message":{"a":1}})", R"(无法解析 OpenAI 兼容接口返回的数据（响应片段：{"message":{"a":1}}）。)",
         true},
        {R"(["choices"])", R"(无法解析 OpenAI 兼容接口返回的数据（响应片段：["choices"]）。)", true},
        {html500(), "无法解析 OpenAI 兼容接口返回的数据（响应片段：" + htmlSnippet + "）。", true},
        {"", "无法解析 OpenAI 兼容接口返回的数据。", true},
        {" \r\n ", "无法解析 OpenAI 兼容接口返回的数据。", true},
        {"\xFF\xFE{", "无法解析 OpenAI 兼容接口返回的数据。", true},
    };
    for (const Case& c : cases) {
        // In successful rows `expected` is the answer; in the others it is the exception's text,
        // so the two need separate checks.
        if (!c.fails) {
            EXPECT_EQ(parseCompletionBody(translation, c.body), c.expected) << c.body;
            continue;
        }
        const auto thrown = thrownBy([&] { parseCompletionBody(translation, c.body); });
        EXPECT_EQ(thrown.kind, "translation.invalidResponse") << c.body;
        EXPECT_EQ(thrown.text, c.expected) << c.body;
    }
}

// Covers one body for each kind of message, since the parsing rules are already pinned with the
// translation profile; what differs here is the wording and the error kind.
TEST(ChatWireFormatTest, AIClientBodyMessages) {
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"error":"quota exceeded"})", "AI 接口返回错误：quota exceeded"},
        {R"({})", "AI 模型未返回有效 choices 字段。"},
        {R"({"choices":[{"message":{"content":" "}}]})", "AI 模型未返回有效文本内容。"},
        {"<html>oops</html>", "无法解析 AI 模型接口返回的数据（响应片段：<html>oops</html>）。"},
        {"", "无法解析 AI 模型接口返回的数据。"},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { parseCompletionBody(aiClient, c.body); });
        EXPECT_EQ(thrown.kind, "ai.invalidResponse") << c.body;
        EXPECT_EQ(thrown.text, c.expected) << c.body;
    }
    EXPECT_EQ(parseCompletionBody(aiClient, R"({"choices":[{"message":{"content":"ok"}}]})"), "ok");
}

// The user may see cleaned server text, but the log gets only its length, because a server can
// echo the user's selection back.
TEST(ChatWireFormatTest, ServerTextIsCleanedBoundedAndKeptOutOfTheLog) {
    std::string longText;
    for (int i = 0; i < 40; ++i) {
        longText += "0123456789";
    }
    // The direction override and the bell character are to vanish and the newline is to become a
    // space, leaving "badkey line ", which is 12 characters.
    const std::string body =
        nlohmann::json{{"error", {{"message", "bad\u202Ekey\nline\u0007 " + longText}}}}.dump();
    const auto thrown = thrownBy([&] { parseCompletionBody(translation, body); });
    // The 300-character limit counts the cleaned text: 12 characters of prefix plus 288 digits.
    // The ellipsis comes on top, which is why the log form reports 301.
    const std::string shown = "badkey line " + longText.substr(0, 300 - 12) + "…";
    EXPECT_EQ(thrown.text, "接口返回错误：" + shown);
    EXPECT_EQ(thrown.log, "接口返回错误：[server text, 301 characters]");

    // An unparsable body is quoted as a snippet, so it needs the same treatment as an error
    // message: the 22 characters are shown to the user and only counted in the log.
    const auto snippet = thrownBy([&] { parseCompletionBody(aiClient, "echo: secret selection"); });
    EXPECT_EQ(snippet.text, "无法解析 AI 模型接口返回的数据（响应片段：echo: secret selection）。");
    EXPECT_EQ(snippet.log, "无法解析 AI 模型接口返回的数据（响应片段：[server text, 22 characters]）。");
    EXPECT_EQ(snippet.log.find("secret"), std::string::npos);

    // A message without server text has nothing to hide, so both forms are identical.
    const auto fixed = thrownBy([&] { parseCompletionBody(aiClient, "{}"); });
    EXPECT_EQ(fixed.log, fixed.text);
}

// No snippet is given for a body that is blank or not valid UTF-8; C3 followed by 28 is a broken
// two-byte sequence.
TEST(ChatWireFormatTest, ResponseSnippet) {
    std::string twoHundredHan;
    for (int i = 0; i < 200; ++i) {
        twoHundredHan += "字";
    }
    std::string exactly160(160, 'x');
    struct Case {
        std::string body;
        std::optional<std::string> expected;
    };
    // The limit is inclusive: 160 characters pass unchanged and the 161st brings the ellipsis.
    // Each Han character takes three bytes, so 160 of them are 480 bytes; a limit counted in bytes
    // would cut after 53.
    const Case cases[] = {
        {"", std::nullopt},
        {" \r\n\t ", std::nullopt},
        {"\xC3\x28", std::nullopt},
        {"line1\r\nline2\nline3", "line1 line2 line3"},
        {"  padded  ", "padded"},
        {exactly160, exactly160},
        {exactly160 + "y", exactly160 + "…"},
        {twoHundredHan, twoHundredHan.substr(0, 160 * 3) + "…"},  // characters, not bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(responseSnippet(c.body), c.expected) << c.body;
    }
}

// A stream that broke off or could not be read counts as retryable. Cancellation, a time-out and a
// refused connection do not, nor do errors of other types. The int and the null pointer show that
// the check must cope with exceptions outside std::exception and with no exception at all.
TEST(ChatWireFormatTest, RetryableStreamFailures) {
    using Code = URLError::Code;
    struct Case {
        std::exception_ptr error;
        bool retryable;
    };
    const Case cases[] = {
        {std::make_exception_ptr(RequestCancelled()), false},
        {std::make_exception_ptr(URLError(Code::timedOut, "timed out")), false},
        {std::make_exception_ptr(URLError(Code::cannotConnectToHost, "refused")), false},
        {std::make_exception_ptr(URLError(Code::networkConnectionLost, "lost")), true},
        {std::make_exception_ptr(URLError(Code::cannotParseResponse, "x")), true},
        {std::make_exception_ptr(URLError(Code::cannotDecodeRawData, "x")), true},
        {std::make_exception_ptr(URLError(Code::cannotDecodeContentData, "x")), true},
        {std::make_exception_ptr(URLError(Code::badServerResponse, "x")), true},
        {std::make_exception_ptr(URLError(Code::zeroByteResource, "x")), true},
        {std::make_exception_ptr(TranslationError::networkError()), false},
        {std::make_exception_ptr(std::runtime_error("other")), false},
        {std::make_exception_ptr(42), false},
        {nullptr, false},
    };
    // An exception_ptr has no readable form, so the index identifies the failing case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(isRetryableStreamFailure(cases[i].error), cases[i].retryable) << "case " << i;
    }
}

}  // namespace
}  // namespace glimmet

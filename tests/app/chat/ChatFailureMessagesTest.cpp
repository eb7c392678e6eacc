/*
 * Pins the wording and the kind of chat failures for both client profiles, translation and AI.
 * Tables of error codes, HTTP statuses and bodies go through networkErrorMessage and
 * httpErrorMessage, and the resulting ChatFailure is compared with the expected one. Later tests
 * follow that value further: raised as an exception, written for the log, or read in English.
 * Texts are compared in full, so changing one punctuation mark in a message needs the same change
 * here.
 */
#include <gtest/gtest.h>

#include <string>

#include "ChatTestSupport.h"
#include "app/chat/ChatFailureMessages.h"
#include "core/net/LocalEndpoints.h"

namespace glimmet {
namespace {

using Code = URLError::Code;
using Kind = ChatFailure::Kind;
using test::aiClient;
using test::translation;

// Each row runs through both profiles, since some codes share one sentence (a lost connection) and
// others name a different server or settings page (a failed connect).
TEST(ChatFailureMessagesTest, TransportFailuresPerProfile) {
    const auto local = URLComponents::parse("http://127.0.0.1:11434/v1/chat/completions");
    struct Case {
        Code code;
        bool labelled;
        const char* translationText;
        const char* aiText;
    };
    const Case cases[] = {
        {Code::timedOut, true, "连接 127.0.0.1:11434 超时，请检查服务是否已启动或网络响应速度后重试。",
         "连接 127.0.0.1:11434 超时，请检查服务是否已启动或适当调大「设置 → AI 模型接口」的超时时间后重试。"},
        {Code::timedOut, false, "请求超时，请检查网络或接口响应速度后重试。",
         "AI 请求超时，请检查网络或接口响应速度后重试。"},
        {Code::notConnectedToInternet, true, "当前无网络连接，无法访问 127.0.0.1:11434。",
         "当前无网络连接，无法访问 127.0.0.1:11434。"},
        {Code::notConnectedToInternet, false, "当前无网络连接，请检查网络状态。",
         "当前无网络连接，请检查网络状态。"},
        {Code::networkConnectionLost, true, "与 127.0.0.1:11434 的网络连接已断开，请检查网络状态后重试。",
         "与 127.0.0.1:11434 的网络连接已断开，请检查网络状态后重试。"},
        {Code::networkConnectionLost, false, "网络连接已断开，请检查网络状态。",
         "网络连接已断开，请检查网络状态。"},
        {Code::cannotConnectToHost, true,
         "无法连接到翻译服务器 127.0.0.1:11434，请确认服务已启动且地址端口正确。",
         "无法连接到 AI 服务器 127.0.0.1:11434，请确认服务已启动且地址端口正确。"},
        {Code::cannotConnectToHost, false, "无法连接到翻译服务器，请检查接口地址与服务是否运行。",
         "无法连接到 AI 服务器，请检查「设置 → AI 模型接口」中的地址与服务状态。"},
        {Code::cannotFindHost, true, "无法解析翻译服务器地址 127.0.0.1:11434，请检查接口地址与网络设置。",
         "无法解析 AI 服务器地址 127.0.0.1:11434，请检查「设置 → AI 模型接口」与网络设置。"},
        {Code::dnsLookupFailed, false, "无法解析翻译服务器地址，请检查接口地址与网络设置。",
         "无法解析 AI 服务器地址，请检查接口地址与网络设置。"},
        {Code::secureConnectionFailed, true,
         "与 127.0.0.1:11434 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。",
         "与 127.0.0.1:11434 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。"},
        {Code::serverCertificateUntrusted, false, "TLS 安全连接失败，请检查服务器证书或系统代理配置。",
         "TLS 安全连接失败，请检查服务器证书或系统代理配置。"},
        {Code::serverCertificateHasBadDate, true,
         "与 127.0.0.1:11434 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。",
         "与 127.0.0.1:11434 的 TLS 安全连接失败，请检查服务器证书或系统代理配置。"},
        {Code::badServerResponse, true, "127.0.0.1:11434：transport says no",
         "127.0.0.1:11434：transport says no"},
        {Code::unknown, false, "transport says no", "transport says no"},
    };
    for (const Case& c : cases) {
        const URLError error(c.code, "transport says no");
        // The error is built without a failing URL, so std::nullopt leaves the message no host at
        // all.
        const std::optional<URLComponents> url = c.labelled ? local : std::nullopt;
        const ChatFailure forTranslation = networkErrorMessage(translation, error, url);
        EXPECT_EQ(forTranslation.profile, translation);
        EXPECT_EQ(forTranslation.kind, Kind::networkError);
        EXPECT_EQ(forTranslation.detail.chinese, c.translationText);
        EXPECT_EQ(forTranslation.logDetail, std::nullopt);
        const ChatFailure forAI = networkErrorMessage(aiClient, error, url);
        EXPECT_EQ(forAI.profile, aiClient);
        EXPECT_EQ(forAI.kind, Kind::networkError);
        EXPECT_EQ(forAI.detail.chinese, c.aiText);
    }
}

// With no URL argument the host comes from the error's own failing URL. Neither address states a
// port, so the scheme's default is added: https gives api.example.com:443 and http gives [::1]:80,
// with the IPv6 brackets kept.
TEST(ChatFailureMessagesTest, TransportFailureNamesTheGivenOrFailingURL) {
    const URLError withFailingURL(Code::timedOut, "t", "https://api.example.com/v1/chat/completions");
    EXPECT_EQ(networkErrorMessage(translation, withFailingURL).detail.chinese,
              "连接 api.example.com:443 超时，请检查服务是否已启动或网络响应速度后重试。");
    // The request's own URL wins over the failing one.
    EXPECT_EQ(networkErrorMessage(translation, withFailingURL, URLComponents::parse("http://[::1]/v1"))
                  .detail.chinese,
              "连接 [::1]:80 超时，请检查服务是否已启动或网络响应速度后重试。");
    // A failing URL that cannot be parsed must not stop the report; the text falls back to the
    // wording without a host.
    const URLError unparsable(Code::timedOut, "t", "not a url at all");
    EXPECT_EQ(networkErrorMessage(translation, unparsable).detail.chinese,
              "请求超时，请检查网络或接口响应速度后重试。");
}

// Covers two ways out of a ChatFailure: raise() throws directly, exception() hands over a pointer
// to rethrow. Both end in the profile's own error type, whose text is the detail behind the
// profile's network prefix.
TEST(ChatFailureMessagesTest, TransportFailureBecomesTheProfilesNetworkError) {
    const ChatFailure failure = networkErrorMessage(translation, URLError(Code::timedOut, "t"));
    const auto translated = test::thrownBy([&] { failure.raise(); });
    EXPECT_EQ(translated.kind, "translation.networkError");
    EXPECT_EQ(translated.text, "翻译网络请求失败：请求超时，请检查网络或接口响应速度后重试。");
    EXPECT_EQ(failure.description(), translated.text);

    const ChatFailure aiFailure = networkErrorMessage(aiClient, URLError(Code::timedOut, "t"));
    const auto ai = test::thrownBy([&] { std::rethrow_exception(aiFailure.exception()); });
    EXPECT_EQ(ai.kind, "ai.networkError");
    EXPECT_EQ(ai.text, "AI 网络请求失败：AI 请求超时，请检查网络或接口响应速度后重试。");
}

// Builds a page of 423 bytes: 59 for the opening lines and 13 paragraphs of 28. That is well past
// the 160 characters a message quotes, and the mix of \n and \r\n exercises the folding of line
// breaks.
std::string longHTML() {
    std::string page = "<html>\n<head><title>502 Bad Gateway</title></head>\r\n<body>\n";
    while (page.size() < 400) {
        page += "<p>upstream unavailable</p>\n";
    }
    return page;
}

TEST(ChatFailureMessagesTest, StatusMessagesPerProfile) {
    // The expected excerpt of longHTML(): each line break, \r\n included, becomes one space, and
    // the text is cut after 160 characters with an ellipsis added. The opening takes 58 characters
    // and four paragraphs of 28 bring it to 170, so the cut falls inside the fourth.
    const std::string htmlDetail = [] {
        std::string oneLine = "<html> <head><title>502 Bad Gateway</title></head> <body> ";
        while (oneLine.size() < 160) {
            oneLine += "<p>upstream unavailable</p> ";
        }
        return oneLine.substr(0, 160) + "…";
    }();
    struct Case {
        int status;
        std::string body;
        // Whether the request carried an API key; in the 401 rows this separates a rejected key
        // from one that was not sent.
        bool sentKey;
        Kind kind;
        std::string translationText;
        std::string aiText;
    };
    // The server's words come from error.message, from error when it is a string, or from detail,
    // with outer spaces trimmed: "  Invalid key  " ends up as (Invalid key). Other text is quoted
    // itself. An empty body, or one that is not valid UTF-8 such as \xFF\xFE, adds nothing to the
    // sentence. Of these statuses only 429 is a networkError.
    const Case cases[] = {
        {401, R"({"error":{"message":"  Invalid key  "}})", true, Kind::invalidResponse,
         "OpenAI 兼容 API Key 无效或无权访问（HTTP 401），请检查密钥配置（Invalid key）。",
         "AI 模型 API Key 无效或无权访问（HTTP 401），请前往「设置 → AI 模型接口」检查密钥配置（Invalid "
         "key）。"},
        {403, "", false, Kind::invalidResponse,
         "该接口需要身份验证（HTTP 403），请前往「设置 → 即时翻译」填写并保存 API Key 后重试。",
         "该 AI 接口需要身份验证（HTTP 403），请前往「设置 → AI 模型接口」或「AI 助手」填写并保存 API Key "
         "后重试。"},
        {401, "denied", false, Kind::invalidResponse,
         "该接口需要身份验证（HTTP 401），请前往「设置 → 即时翻译」填写并保存 API Key 后重试（denied）。",
         "该 AI 接口需要身份验证（HTTP 401），请前往「设置 → AI 模型接口」或「AI 助手」填写并保存 API Key "
         "后重试（denied）。"},
        {404, R"({"detail":"Not Found"})", true, Kind::invalidResponse,
         "接口地址或模型不存在（HTTP 404），请检查 Base URL 与模型名称（Not Found）。",
         "AI 接口地址或模型不存在（HTTP 404），请检查「设置 → AI 模型接口」中的 Base URL 与模型名称（Not "
         "Found）。"},
        {404, "", false, Kind::invalidResponse,
         "接口地址或模型不存在（HTTP 404），请检查 Base URL 与模型名称。",
         "AI 接口地址或模型不存在（HTTP 404），请检查「设置 → AI 模型接口」中的 Base URL 与模型名称。"},
        {429, R"({"error":"slow down"})", true, Kind::networkError,
         "请求过于频繁或额度不足（HTTP 429），请稍后重试（slow down）。",
         "请求过于频繁或额度不足（HTTP 429），请稍后重试（slow down）。"},
        {500, "", true, Kind::invalidResponse, "接口返回错误（HTTP 500）。", "AI 接口返回错误（HTTP 500）。"},
        {500, "Internal Server Error\n", true, Kind::invalidResponse,
         "接口返回错误（HTTP 500）：Internal Server Error",
         "AI 接口返回错误（HTTP 500）：Internal Server Error"},
        {502, longHTML(), false, Kind::invalidResponse, "接口返回错误（HTTP 502）：" + htmlDetail,
         "AI 接口返回错误（HTTP 502）：" + htmlDetail},
        // A JSON object without any error text is shown as its raw text.
        {503, R"({"status":"down"})", false, Kind::invalidResponse,
         R"(接口返回错误（HTTP 503）：{"status":"down"})",
         R"(AI 接口返回错误（HTTP 503）：{"status":"down"})"},
        {400, "\xFF\xFE", true, Kind::invalidResponse, "接口返回错误（HTTP 400）。",
         "AI 接口返回错误（HTTP 400）。"},
    };
    for (const Case& c : cases) {
        const ChatFailure forTranslation = httpErrorMessage(translation, c.status, c.body, c.sentKey);
        EXPECT_EQ(forTranslation.profile, translation);
        EXPECT_EQ(forTranslation.kind, c.kind) << c.status;
        EXPECT_EQ(forTranslation.detail.chinese, c.translationText) << c.status;
        const ChatFailure forAI = httpErrorMessage(aiClient, c.status, c.body, c.sentKey);
        EXPECT_EQ(forAI.profile, aiClient);
        EXPECT_EQ(forAI.kind, c.kind) << c.status;
        EXPECT_EQ(forAI.detail.chinese, c.aiText) << c.status;
    }
}

// description() may quote the server, which in turn may echo the selected text. logDescription()
// keeps the sentence but swaps the quoted part for its length, so "you selected: my password"
// becomes [server text, 25 characters].
TEST(ChatFailureMessagesTest, ServerTextInStatusMessagesStaysOutOfTheLog) {
    const ChatFailure withText = httpErrorMessage(aiClient, 500, "you selected: my password", true);
    EXPECT_EQ(withText.description(), "AI 接口返回错误（HTTP 500）：you selected: my password");
    EXPECT_EQ(withText.logDescription(), "AI 接口返回错误（HTTP 500）：[server text, 25 characters]");

    // Here the quoted part sits inside the sentence and behind the network prefix; just the 11
    // characters of "echo secret" may be replaced.
    const ChatFailure quoted = httpErrorMessage(translation, 429, R"({"error":"echo secret"})", true);
    EXPECT_EQ(quoted.description(),
              "翻译网络请求失败：请求过于频繁或额度不足（HTTP 429），请稍后重试（echo secret）。");
    EXPECT_EQ(
        quoted.logDescription(),
        "翻译网络请求失败：请求过于频繁或额度不足（HTTP 429），请稍后重试（[server text, 11 characters]）。");

    // Without server text there is nothing to hold back, so both descriptions are the same string.
    const ChatFailure bare = httpErrorMessage(translation, 404, "", false);
    EXPECT_EQ(bare.logDescription(), bare.description());

    // A hostile body cannot reorder or break the message it is shown in.
    const ChatFailure hostile = httpErrorMessage(translation, 500, "a\u202Eb\r\nc\td\x1B[31m", false);
    // The override mark U+202E and the escape byte vanish without a gap, while \r\n and \t each
    // leave a single space. What follows the escape byte, [31m, is ordinary text and stays.
    EXPECT_EQ(hostile.detail.chinese, "接口返回错误（HTTP 500）：ab c d[31m");
    EXPECT_EQ(hostile.detail.english, "The endpoint returned an error (HTTP 500): ab c d[31m");
}

// The English interface reads the same failures in English, server text and host unchanged.
TEST(ChatFailureMessagesTest, FailuresReadInTheInterfaceLanguage) {
    const auto local = URLComponents::parse("http://127.0.0.1:11434/v1/chat/completions");
    struct Case {
        ChatFailure failure;
        const char* english;
    };
    // The rows mix messages with and without a host or server text, because the joining marks
    // change with the language too: full-width brackets and colons in Chinese, plain ones in
    // English.
    const Case cases[] = {
        {networkErrorMessage(translation, URLError(Code::timedOut, "t"), local),
         "The translation request failed: The connection to 127.0.0.1:11434 timed out. Check that the "
         "service is running and how fast the network answers, and try again."},
        {networkErrorMessage(translation, URLError(Code::cannotConnectToHost, "t")),
         "The translation request failed: Could not connect to the translation server. Check the endpoint "
         "address and that the service is running."},
        {httpErrorMessage(translation, 401, R"({"error":{"message":"Invalid key"}})", true),
         "The OpenAI-compatible API key is not valid or has no access (HTTP 401). Check the key (Invalid "
         "key)."},
        {httpErrorMessage(translation, 429, "", true),
         "The translation request failed: Too many requests, or the quota is used up (HTTP 429). Please "
         "try again later."},
        {httpErrorMessage(translation, 500, "Internal Server Error", true),
         "The endpoint returned an error (HTTP 500): Internal Server Error"},
        {httpErrorMessage(aiClient, 404, "", true),
         "The AI endpoint address or model does not exist (HTTP 404). Check the Base URL and the model name "
         "in Settings → AI Model."},
    };
    for (const Case& c : cases) {
        // false asks for English; true asks for Chinese and must equal a call without an argument.
        EXPECT_EQ(c.failure.description(false), c.english);
        EXPECT_EQ(c.failure.description(true), c.failure.description()) << "Chinese stays as it was";
        const auto thrown = test::thrownBy([&] { c.failure.raise(); });
        EXPECT_EQ(thrown.text, c.failure.description()) << "what() is the Chinese text";
    }
}

TEST(ChatFailureMessagesTest, HostPortDescription) {
    struct Case {
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", "127.0.0.1:11434"},
        {"http://localhost/v1", "localhost:80"},
        {"HTTPS://api.example.com/v1", "api.example.com:443"},
        {"http://[::1]:8080", "[::1]:8080"},
        {"ws://h.example/x", "h.example"},
        {"//h.example/x", "h.example"},
        {"https:///x", std::nullopt},
        {"/just/a/path", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalEndpoints::hostPortDescription(URLComponents::parse(c.url)), c.expected) << c.url;
    }
    EXPECT_EQ(LocalEndpoints::hostPortDescription(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace glimmet

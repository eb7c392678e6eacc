/*
 * Runs DeepLProvider against a scripted HTTP server on the loopback address and checks both what
 * it sends and what it makes of the answers. The fixture chains a fake secret backend, a key
 * store, an HTTP session and the provider. A test queues an answer, calls translate, then reads
 * the recorded requests or the thrown error. The first test needs none of this and checks the
 * static language code conversions.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/chat/TranslationError.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/translation/DeepLProvider.h"
#include "tests/app/chat/ChatTestSupport.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// DeepL's real host names, pinned to the loopback server on its port.
struct DeepLLoopback {
    // Declaration order matters: the provider is built from a reference to the session, so the
    // session stands above it and is destroyed after it.
    ScriptedHttpServer server;
    std::shared_ptr<FakeSecretBackend> secrets = std::make_shared<FakeSecretBackend>();
    std::shared_ptr<KeyStore> keys =
        std::make_shared<KeyStore>(secrets, std::filesystem::temp_directory_path() / "glimmet-deepl-test");
    std::unique_ptr<HttpSession> session;
    std::unique_ptr<DeepLProvider> provider;

    // The port is known once the server member exists, so overrides and endpoints are built here.
    // The key is stored last, so the provider has to read it when translating, not when
    // constructed.
    DeepLLoopback() {
        const std::string port = std::to_string(server.port());
        HttpSessionOptions options;
        // A proxy would look up the host names itself and bypass the overrides below.
        options.proxyMode = HttpProxyMode::none;
        options.resolveOverrides = {"api-free.deepl.com:" + port + ":127.0.0.1",
                                    "api.deepl.com:" + port + ":127.0.0.1"};
        session = std::make_unique<HttpSession>(options);
        DeepLEndpoints endpoints;
        endpoints.freePlan = "http://api-free.deepl.com:" + port + "/v2/translate";
        endpoints.paidPlan = "http://api.deepl.com:" + port + "/v2/translate";
        provider = std::make_unique<DeepLProvider>(keys, *session, endpoints);
        secrets->put(std::string(KeyStore::service), "deepl_api_key", "dl-key");
    }
    TranslationRequest request(std::string text, std::string target,
                               std::optional<std::string> source = {}) const {
        TranslationRequest r;
        r.text = std::move(text);
        r.targetLanguageCode = std::move(target);
        r.sourceLanguageCode = std::move(source);
        return r;
    }
};

// Both strings are pasted into the JSON unescaped, so they must not hold quotes, backslashes or
// raw line breaks.
std::string answer(const std::string& text, const std::string& detected = "EN") {
    return R"({"translations":[{"detected_source_language":")" + detected + R"(","text":")" + text +
           R"("}]})";
}

TEST(DeepLProviderTest, CodeTables) {
    // Case, underscores and outer blanks do not matter: " ZH-tw " and "zh_TW" both give ZH-HANT. A
    // bare "pt" gains a region and becomes PT-PT, while a bare "en" stays EN.
    const std::pair<const char*, const char*> targets[] = {
        {"zh-Hans", "ZH-HANS"}, {"zh_TW", "ZH-HANT"}, {" ZH-tw ", "ZH-HANT"}, {"pt", "PT-PT"},
        {"pt-BR", "PT-BR"},     {"en", "EN"},         {"en-gb", "EN-GB"},     {"nl", "NL"},
        {"nl_BE", "NL-BE"},     {"zh-mo", "ZH-HANT"},
    };
    for (const auto& [code, expected] : targets) {
        EXPECT_EQ(DeepLProvider::targetCode(code), expected) << code;
    }
    // No value means that no source language is named in the request. The source table is narrower
    // than the target one: "nl" and "zh-mo" are valid targets but give nothing here, and regions
    // are dropped, so "pt-BR" becomes PT.
    const std::pair<const char*, std::optional<std::string>> sources[] = {
        {"auto", std::nullopt}, {"", std::nullopt}, {"nl", std::nullopt}, {"zh-mo", std::nullopt},
        {"pt-BR", "PT"},        {"zh_tw", "ZH"},    {"en-GB", "EN"},      {"ar", "AR"},
    };
    for (const auto& [code, expected] : sources) {
        EXPECT_EQ(DeepLProvider::sourceCode(code), expected) << code;
    }
    // A plain ZH does not tell the script, so the second argument settles it, and without one
    // zh-Hans is taken. ZH-HANT settles it by itself.
    EXPECT_EQ(DeepLProvider::languageCode("ZH", std::string("zh-Hant")), "zh-Hant");
    EXPECT_EQ(DeepLProvider::languageCode("zh", std::nullopt), "zh-Hans");
    EXPECT_EQ(DeepLProvider::languageCode("ZH-HANT", std::nullopt), "zh-Hant");
    EXPECT_EQ(DeepLProvider::languageCode("EN-GB", std::nullopt), "en");
    EXPECT_EQ(DeepLProvider::languageCode("NL", std::nullopt), "nl");
}

TEST(DeepLProviderTest, RequestHeadersBodyAndPlans) {
    DeepLLoopback loop;
    loop.server.enqueue(ScriptedAnswer::json(200, answer("  Hello  ", "DE")));
    // The empty target falls back to zh-Hans, and the blanks around the text must be gone from the
    // body checked below. The source pt-BR differs from the DE in the answer, which shows that the
    // server's finding wins in the output.
    TranslationRequest request = loop.request(" Hallo\n", "", std::string("pt-BR"));
    request.config.deepLUseFreeAPI = true;
    const TranslationOutput free = loop.provider->translate(request);
    EXPECT_EQ(free, (TranslationOutput{"Hello", "de", "zh-Hans", "DeepL Free", false}));

    // An empty detected language together with the source "auto" leaves nothing to report, so
    // "auto" comes back.
    loop.server.enqueue(ScriptedAnswer::json(200, answer("Hi", "")));
    request = loop.request("Hallo", "en", std::string("auto"));
    request.config.deepLUseFreeAPI = false;
    const TranslationOutput pro = loop.provider->translate(request);
    EXPECT_EQ(pro.engineDisplayName, "DeepL Pro");
    EXPECT_EQ(pro.detectedSourceLanguage, "auto");

    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string port = std::to_string(loop.server.port());
    // Both host names lead to the same loopback server, so the Host header is what tells the two
    // plans apart.
    EXPECT_EQ(requests[0].header("Host"), "api-free.deepl.com:" + port);
    EXPECT_EQ(requests[1].header("Host"), "api.deepl.com:" + port);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v2/translate");
    EXPECT_EQ(requests[0].header("Authorization"), "DeepL-Auth-Key dl-key");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    // Comparing parsed JSON ignores key order and spacing but still catches an extra field, such
    // as a source_lang in the second request, whose source was "auto".
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              nlohmann::json::parse(R"({"text":["Hallo"],"target_lang":"ZH-HANS","source_lang":"PT"})"));
    EXPECT_EQ(nlohmann::json::parse(requests[1].body),
              nlohmann::json::parse(R"({"text":["Hallo"],"target_lang":"EN"})"));
}

TEST(DeepLProviderTest, StatusesAndBodies) {
    // The kind "nothing" marks a call that must not throw; otherwise text is a part the error
    // message must contain. 456 and 429 count as network errors, 403 and 500 as invalid responses.
    // A JSON message from the server is trimmed and appended, as with the 500, while the HTML body
    // of the 502 adds nothing.
    const struct {
        int status;
        std::string body;
        std::string kind;
        std::string text;
    } cases[] = {
        {456, R"({"message":"quota"})", "translation.networkError", "DeepL 翻译字符额度已用尽（HTTP 456）。"},
        {429, R"({"message":"slow down"})", "translation.networkError",
         "DeepL 请求过于频繁（HTTP 429），请稍后重试。"},
        {403, R"({"message":"forbidden"})", "translation.invalidResponse",
         "DeepL API Key 无效或 Free / Pro 接口配置不匹配（HTTP 403）。"},
        {500, R"({"message":"  Internal trouble  "})", "translation.invalidResponse",
         "DeepL 返回错误（HTTP 500）：Internal trouble"},
        {502, "<html>bad gateway</html>", "translation.invalidResponse", "DeepL 返回错误（HTTP 502）。"},
        {200, "not json", "translation.invalidResponse", "无法解析 DeepL 返回的翻译结果。"},
        {200, R"({"translations":[]})", "translation.invalidResponse", "DeepL 未返回译文内容。"},
        {200, R"({"translations":[{"text":"   "}]})", "translation.invalidResponse",
         "DeepL 返回的译文为空。"},
        {200, R"({"translations":[{"text":"first"},{"text":"second"}]})", "nothing", ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.status);
        // A new server for each row keeps an unused answer from reaching the next one.
        DeepLLoopback loop;
        loop.server.enqueue(ScriptedAnswer::json(entry.status, entry.body));
        TranslationOutput output;
        const test::Thrown thrown = test::thrownBy(
            [&] { output = loop.provider->translate(loop.request("x", "en", std::string("de"))); });
        EXPECT_EQ(thrown.kind, entry.kind);
        // With two translations in the answer the first is taken. It names no detected language,
        // so the requested "de" is reported.
        if (entry.kind == "nothing") {
            EXPECT_EQ(output.translatedText, "first");
            EXPECT_EQ(output.detectedSourceLanguage, "de");
        } else {
            EXPECT_NE(thrown.text.find(entry.text), std::string::npos) << thrown.text;
        }
    }
}

TEST(DeepLProviderTest, ServerTextsNeverCarryTheKeyOrPassForALanguage) {
    DeepLLoopback loop;
    // This replaces the key behind the key store's back, so its cache must be dropped before the
    // next call.
    loop.secrets->put(std::string(KeyStore::service), "deepl_api_key", "dl-secret-42:fx");
    loop.keys->invalidateCache();
    loop.server.enqueue(ScriptedAnswer::json(500, R"({"message":"key dl-secret-42:fx refused"})"));
    const test::Thrown thrown = test::thrownBy([&] { loop.provider->translate(loop.request("x", "en")); });
    EXPECT_NE(thrown.text.find("key •••• refused"), std::string::npos) << thrown.text;
    // The search leaves out the ":fx" ending, so a key masked only in part would fail too.
    EXPECT_EQ(thrown.text.find("dl-secret-42"), std::string::npos);

    // The detected language goes to the subtitle and the log: only a code's shape is taken.
    const struct {
        // A reported value without the shape of a code gives way to the requested source, or to
        // "auto" if there is none. "e" is too short, "en-" ends in an empty part and
        // "toolongsubtag" has 13 letters. Accepted codes come back in lower case: "pt-BR" shrinks
        // to "pt", while "sr-Latn-RS" keeps its parts.
        std::string reported;
        std::optional<std::string> requested;
        std::string expected;
    } cases[] = {
        {"DE", std::nullopt, "de"},
        {"pt-BR", std::nullopt, "pt"},
        {"sr-Latn-RS", std::nullopt, "sr-latn-rs"},
        {"my secret selection", std::string("de"), "de"},
        {"Hallo Welt", std::nullopt, "auto"},
        {"e", std::nullopt, "auto"},
        {"en-", std::nullopt, "auto"},
        {"en-toolongsubtag", std::nullopt, "auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        loop.server.enqueue(ScriptedAnswer::json(200, answer("Hi", c.reported)));
        EXPECT_EQ(loop.provider->translate(loop.request("x", "en", c.requested)).detectedSourceLanguage,
                  c.expected);
    }
}

TEST(DeepLProviderTest, NothingIsSentWithoutTextOrKey) {
    DeepLLoopback loop;
    EXPECT_EQ(test::thrownBy([&] { loop.provider->translate(loop.request(" \n", "en")); }).kind,
              "translation.emptyInput");
    // A key of blanks counts as missing, just like a text of blanks counts as empty.
    loop.secrets->put(std::string(KeyStore::service), "deepl_api_key", "  ");
    loop.keys->invalidateCache();
    const test::Thrown missing = test::thrownBy([&] { loop.provider->translate(loop.request("x", "en")); });
    EXPECT_EQ(missing.kind, "translation.missingAPIKey");
    EXPECT_NE(missing.text.find("DeepL"), std::string::npos);
    EXPECT_TRUE(loop.server.requests().empty());
}

TEST(DeepLProviderTest, TransportFailureIsANetworkError) {
    DeepLLoopback loop;
    // The head promises 50 bytes but one arrives before the reset. The cut must be reported as a
    // network error despite the status 200, not as an unreadable translation.
    loop.server.enqueue(ScriptedAnswer().send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{").thenReset());
    EXPECT_EQ(test::thrownBy([&] { loop.provider->translate(loop.request("x", "en")); }).kind,
              "translation.networkError");
}

}  // namespace
}  // namespace glimmet

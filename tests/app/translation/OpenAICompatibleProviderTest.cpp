/*
 * Drives OpenAICompatibleProvider against a scripted loopback server and checks which requests it
 * sends, in which order, and what the caller gets back. Small helpers build streamed and plain
 * answers, and the fixture ties the API's host name to the server. The tests queue answers,
 * translate, then compare the recorded requests, the partial texts and the outcome. They cover the
 * fallback from streaming to plain requests, cancellation, the rules for keys and their addresses,
 * warm-ups and the prepared prompt.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/chat/RequestCancelled.h"
#include "app/platform/fake/FakeSecretBackend.h"
#include "app/translation/OpenAICompatibleProvider.h"
#include "tests/app/chat/ChatTestSupport.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const HttpHeaders eventStream = {{"Content-Type", "text/event-stream"}};

// One event of the stream; the empty line ends it, and without it the parser would keep waiting.
// The content is pasted in unescaped and must not hold quotes or backslashes.
std::string sse(const std::string& content) {
    return R"(data: {"choices":[{"delta":{"content":")" + content + R"("}}]})" + std::string("\n\n");
}

// Each piece is a write of its own, so the client sees the text grow, and the [DONE] event closes
// the stream in the regular way.
ScriptedAnswer streamOf(const std::vector<std::string>& pieces) {
    std::vector<std::string> writes;
    for (const auto& piece : pieces) {
        writes.push_back(sse(piece));
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, eventStream, writes);
}

ScriptedAnswer plainAnswer(const std::string& text) {
    return ScriptedAnswer::json(200, R"({"choices":[{"message":{"content":")" + text + R"("}}]})");
}

// The head for streams written by hand. It gives no length, so the body lasts as long as the
// connection and a test can break it off at a chosen point.
std::string streamHead() {
    return ScriptedAnswer::head(200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}});
}

// The public API's host name, pinned to the loopback server: nothing can leave the machine.
struct Loopback {
    ScriptedHttpServer server;
    std::shared_ptr<FakeSecretBackend> secrets = std::make_shared<FakeSecretBackend>();
    // A folder of its own: the addresses the keys belong to are kept in a file there.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("glimmet-openai-provider-test-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // The folder is used here and so must be declared above. The process id in its name separates
    // test runs side by side, and the object's address separates fixtures alive at the same time.
    std::shared_ptr<KeyStore> keys = std::make_shared<KeyStore>(secrets, folder);
    std::shared_ptr<HttpSession> session;
    std::unique_ptr<OpenAICompatibleProvider> provider;

    // No key is stored here, so a test that needs one saves it itself.
    Loopback() {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        options.resolveOverrides = {"api.openai.com:" + std::to_string(server.port()) + ":127.0.0.1"};
        session = std::make_shared<HttpSession>(options);
        provider = std::make_unique<OpenAICompatibleProvider>(keys, session);
    }
    // The form of remove_all with an error code does not throw, which matters in a destructor, and
    // a folder that was never created is no error.
    ~Loopback() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TranslationRequest request(std::string text = "Hallo") const {
        TranslationRequest r;
        r.text = std::move(text);
        r.targetLanguageCode = "en";
        // The address must carry the server's port, since the override holds for that host and
        // port pair.
        r.config.openAIBaseURL = "http://api.openai.com:" + std::to_string(server.port()) + "/v1";
        r.config.openAIModel = "m";
        return r;
    }
    // Each request as "S+T" (streamed, with temperature) or "P-T" (plain, without).
    std::vector<std::string> shapes() const {
        // Parsing throws on an empty body, so this suits tests whose requests all carry JSON. A
        // request without a stream field counts as plain.
        std::vector<std::string> result;
        for (const auto& recorded : server.requests()) {
            const auto body = nlohmann::json::parse(recorded.body);
            result.push_back(std::string(body.value("stream", false) ? "S" : "P") +
                             (body.contains("temperature") ? "+T" : "-T"));
        }
        return result;
    }
};

TEST(OpenAICompatibleProviderTest, OrderOfAttempts) {
    // A 400 or 422 naming the temperature, in any case, drops it and streams again; if the stream
    // is named too, the next request is plain at once. Naming neither leads to a plain request
    // that still has the temperature and may drop it on its own retry. The other error statuses
    // here end the call. A stream that breaks or ends before any text is replaced by a plain
    // request, but after text the call fails, as the caller has already seen part of it.
    const struct {
        const char* name;
        // Served in order, one for each expected shape. The pause before a reset gives the client
        // time to read what was sent, since a reset can discard bytes that were not yet read.
        std::vector<ScriptedAnswer> answers;
        std::string outcome;  // the translation, or the thrown kind
        std::vector<std::string> shapes;
        // The last text given to the callback. A plain answer is passed to it too, so the fallback
        // rows end with the full translation.
        std::string lastPartial;
    } cases[] = {
        {"stream succeeds", {streamOf({"Hel", "lo"})}, "Hello", {"S+T"}, "Hello"},
        {"400 naming the temperature: second stream without it",
         {ScriptedAnswer::json(400, R"({"error":{"message":"Unsupported TEMPERATURE"}})"), streamOf({"Hi"})},
         "Hi",
         {"S+T", "S-T"},
         "Hi"},
        {"second stream breaks before text: plain without temperature",
         {ScriptedAnswer::json(400, "temperature not allowed"),
          ScriptedAnswer().send(streamHead() + ": hi\n").pause(20ms).thenReset(), plainAnswer("Plain")},
         "Plain",
         {"S+T", "S-T", "P-T"},
         "Plain"},
        {"422 naming temperature and stream: one plain request without temperature",
         {ScriptedAnswer::json(422, "temperature is not supported with stream"), plainAnswer("Plain")},
         "Plain",
         {"S+T", "P-T"},
         "Plain"},
        {"400 naming neither: plain with temperature, then its own retry",
         {ScriptedAnswer::json(400, "bad"), ScriptedAnswer::json(400, "bad"), plainAnswer("Third")},
         "Third",
         {"S+T", "P+T", "P-T"},
         "Third"},
        {"401 at once", {ScriptedAnswer::json(401, "{}")}, "translation.invalidResponse", {"S+T"}, ""},
        {"404 at once", {ScriptedAnswer::json(404, "{}")}, "translation.invalidResponse", {"S+T"}, ""},
        {"429 at once", {ScriptedAnswer::json(429, "{}")}, "translation.networkError", {"S+T"}, ""},
        {"500 at once", {ScriptedAnswer::json(500, "{}")}, "translation.invalidResponse", {"S+T"}, ""},
        {"break after text",
         {ScriptedAnswer().send(streamHead() + sse("Hel")).pause(20ms).thenReset()},
         "流式翻译连接意外中断，请重试。",
         {"S+T"},
         "Hel"},
        {"break before text: plain with temperature",
         {ScriptedAnswer().send(streamHead() + ": hi\n").pause(20ms).thenReset(), plainAnswer("Plain")},
         "Plain",
         {"S+T", "P+T"},
         "Plain"},
        {"empty stream: plain with temperature",
         {ScriptedAnswer::chunked(200, eventStream, {"data: [DONE]\n\n"}), plainAnswer("Plain")},
         "Plain",
         {"S+T", "P+T"},
         "Plain"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Loopback loop;
        for (const auto& answer : entry.answers) {
            loop.server.enqueue(answer);
        }
        std::vector<std::string> partials;
        std::string outcome;
        try {
            // The callback receives the whole text so far, not the new piece: "Hel" and "lo" end
            // in a last partial of "Hello".
            const TranslationOutput output = loop.provider->translateStreaming(
                loop.request(), [&](const std::string& text) { partials.push_back(text); });
            outcome = output.translatedText;
            EXPECT_EQ(output.engineDisplayName, "m");
            EXPECT_EQ(output.targetLanguage, "en");
        } catch (const TranslationError& error) {
            // A broken stream and a refusing status share the kind invalidResponse, so the message
            // tells them apart. For the rest, the bare throw passes the exception being handled on
            // to thrownBy, which names its kind.
            outcome = error.kind() == TranslationError::Kind::invalidResponse &&
                              std::string(error.what()).find("流式翻译连接意外中断") != std::string::npos
                          ? "流式翻译连接意外中断，请重试。"
                          : test::thrownBy([] { throw; }).kind;
        }
        EXPECT_EQ(outcome, entry.outcome);
        EXPECT_EQ(loop.shapes(), entry.shapes);
        EXPECT_EQ(partials.empty() ? "" : partials.back(), entry.lastPartial);
    }
}

TEST(OpenAICompatibleProviderTest, CancellationEndsTheCallWithoutAnotherRequest) {
    Loopback loop;
    // The server sends a comment line without text and then holds the connection open, so the call
    // cannot end by itself.
    loop.server.enqueue(ScriptedAnswer().send(streamHead() + ": hi\n").waitForRelease());
    CancellationToken token;
    std::thread canceller([&] {
        // Cancelling before the request has arrived would test something else, so the thread waits
        // for it, then a little longer to let the client start reading.
        loop.server.waitForRequests(1);
        std::this_thread::sleep_for(20ms);
        token.cancel();
    });
    EXPECT_THROW(loop.provider->translateStreaming(
                     loop.request(), [](const std::string&) {}, token),
                 RequestCancelled);
    canceller.join();
    // The server is still holding its answer and has to be let go before the fixture is torn down.
    loop.server.release();
    // A stream that ends before any text normally brings a plain request; a cancelled one must
    // not.
    EXPECT_EQ(loop.server.requests().size(), 1u);
}

TEST(OpenAICompatibleProviderTest, KeyRules) {
    Loopback loop;
    // An https endpoint of a known cloud host without a key: no request at all.
    TranslationRequest cloud = loop.request();
    // The key is checked before sending, so this call ends without reaching the network.
    cloud.config.openAIBaseURL = "https://api.openai.com/v1";
    EXPECT_EQ(
        test::thrownBy([&] { loop.provider->translateStreaming(cloud, [](const std::string&) {}); }).kind,
        "translation.missingAPIKey");
    EXPECT_EQ(test::thrownBy([&] { loop.provider->translate(loop.request(" \n ")); }).kind,
              "translation.emptyInput");

    // Plain HTTP needs none; a stored key is sent trimmed.
    loop.server.enqueue(plainAnswer("ok"));
    EXPECT_EQ(loop.provider->translate(loop.request()).translatedText, "ok");
    // Saving goes through the key store itself, so the next call sees the key without clearing a
    // cache.
    loop.keys->save("  sk-test \n", KeyAccount::openAIAPIKey);
    loop.server.enqueue(plainAnswer("ok"));
    EXPECT_EQ(loop.provider->translate(loop.request()).translatedText, "ok");
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Without a key the header is left out altogether rather than sent empty.
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(requests[1].header("Host"), "api.openai.com:" + std::to_string(loop.server.port()));
}

// The key belongs to the translation endpoint it was entered for: moved elsewhere, nothing is
// sent, neither the key nor the text, and the failure leads to the settings; once confirmed for
// the new address, the key goes there.
TEST(OpenAICompatibleProviderTest, AKeyIsNotSentToAnAddressItWasNotConfirmedFor) {
    Loopback loop;
    loop.keys->save("sk-secret", KeyAccount::openAIAPIKey);
    // The address is scheme, host and port without a path. The request below has the same host but
    // plain HTTP and another port, and that is enough to count as elsewhere.
    loop.keys->confirmAddress(KeyAccount::openAIAPIKey, "https://api.openai.com:443");
    const TranslationRequest moved = loop.request();
    const auto plain = test::thrownBy([&] { loop.provider->translate(moved); });
    EXPECT_EQ(plain.kind, "translation.keyForOtherAddress");
    // The message names the address the key belongs to, so the user can tell what changed.
    EXPECT_NE(plain.text.find("https://api.openai.com:443"), std::string::npos) << plain.text;
    try {
        loop.provider->translateStreaming(moved, [](const std::string&) {});
        // Reached only if nothing was thrown. The try block is used because needsSettings has to
        // be asked of the error object itself.
        ADD_FAILURE() << "the streamed request went out";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.kind(), TranslationError::Kind::keyForOtherAddress);
        EXPECT_TRUE(error.needsSettings());
    }
    // Nor does a warm-up tell the moved address, or one on this machine, about this one.
    loop.provider->warmupConnection(moved.config.openAIBaseURL, CancellationToken());
    // This address is on the local machine and would be warmed up without a key, as the next test
    // shows; a key tied to another address rules it out.
    loop.provider->warmupConnection(loop.server.baseURL() + "/v1", CancellationToken());
    EXPECT_TRUE(loop.server.requests().empty());

    // Confirming replaces the earlier address, and the same request that was refused above now
    // goes out with the key.
    loop.keys->confirmAddress(KeyAccount::openAIAPIKey,
                              "http://api.openai.com:" + std::to_string(loop.server.port()));
    loop.server.enqueue(plainAnswer("ok"));
    EXPECT_EQ(loop.provider->translate(moved).translatedText, "ok");
    const auto requests = loop.server.requests();
    // The count covers the whole test, so it also proves that the refused calls left no request
    // behind.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-secret");
}

// A warm-up tells the host about this machine: a server elsewhere hears nothing before the user
// gave a key; one on this machine or the local network needs none.
TEST(OpenAICompatibleProviderTest, NoWarmUpOfARemoteEndpointWithoutAKey) {
    Loopback loop;
    const std::string remote = "http://api.openai.com:" + std::to_string(loop.server.port()) + "/v1";
    loop.provider->warmupConnection(remote, CancellationToken());
    EXPECT_TRUE(loop.server.requests().empty());

    // The local address gets its request while no key is stored yet; the remote one has to wait
    // for the key saved below.
    loop.server.enqueue(ScriptedAnswer::response(200, {}, ""));
    loop.provider->warmupConnection(loop.server.baseURL() + "/v1", CancellationToken());
    loop.keys->save("sk-test", KeyAccount::openAIAPIKey);
    loop.server.enqueue(ScriptedAnswer::response(200, {}, ""));
    loop.provider->warmupConnection(remote, CancellationToken());
    // Read straight after the calls, so the test relies on a warm-up having sent its request by
    // the time it returns.
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both requests reach the same server, and the Host header shows which address was warmed up
    // first.
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(loop.server.port()));
    EXPECT_EQ(requests[1].header("Host"), "api.openai.com:" + std::to_string(loop.server.port()));
}

TEST(OpenAICompatibleProviderTest, PreparedDefaults) {
    Loopback loop;
    TranslationRequest request = loop.request("  text \n");
    // A blank model and a blank target count as not set and take the defaults, and the prompt is
    // built from the default target. The given source is kept as it is.
    request.config.openAIModel = "  ";
    request.targetLanguageCode = " ";
    request.sourceLanguageCode = "de";
    const PreparedTranslation prepared = loop.provider->prepareTranslation(request);
    EXPECT_EQ(prepared.trimmedText, "text");
    EXPECT_EQ(prepared.model, "gpt-4o-mini");
    EXPECT_EQ(prepared.effectiveTarget, "zh-Hans");
    EXPECT_EQ(prepared.systemPrompt, "Translate to Simplified Chinese. Output ONLY the translation.");
    EXPECT_EQ(prepared.detectedSource, "de");
    EXPECT_TRUE(prepared.isPlainHTTP);
}

TEST(OpenAICompatibleProviderTest, PromptNamesTheTargetInEnglish) {
    Loopback loop;
    // The prompt gets English names, not codes. The region is dropped for en-US but kept for
    // ja-JP, and zh_TW with an underscore is still read as Traditional Chinese.
    const std::pair<const char*, const char*> cases[] = {{"en-US", "English"},
                                                         {"zh_TW", "Traditional Chinese"},
                                                         {"ja-JP", "Japanese (Japan)"},
                                                         {"sv", "Swedish"}};
    for (const auto& [target, name] : cases) {
        TranslationRequest request = loop.request("text");
        request.targetLanguageCode = target;
        EXPECT_EQ(loop.provider->prepareTranslation(request).targetEnglishName, name) << target;
    }
}

}  // namespace
}  // namespace glimmet

/*
 * Checks the chat client from settings to answer: how the AI and translation settings merge into
 * one resolved config, which key may travel to which address, and what plain, streamed, cancelled
 * and connection-test requests do on the wire. The resolving tests need at most a key store; the
 * request tests script a loopback server's answers in order, call the client and then inspect the
 * recorded requests. In the refusal tests an empty request log is the proof that nothing was sent.
 * Errors are compared by the kind that thrownBy reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "app/ai/OpenAIChatClient.h"
#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "core/net/EndpointOrigin.h"
#include "tests/app/ai/AITestSupport.h"
#include "tests/app/chat/ChatTestSupport.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;

constexpr auto defaultBase = AIModelConfig::defaultBaseURL;

// One row of stored settings and the config they must resolve to. A key left at nullopt is not
// saved at all; the fields from base on are the expected result.
struct ResolveCase {
    const char* name;
    bool useTranslate = false;
    std::string aiBase;
    std::string aiModel;
    std::optional<std::string> aiKey;
    std::string translateBase;
    std::string translateModel;
    std::optional<std::string> translateKey;
    // Expected
    std::string base;
    std::string model;
    std::optional<std::string> key;
    bool fallback = false;
    bool local = false;
};

// With no AI key, no custom model and the default base, the AI side counts as never filled in and
// the translation settings take over as a set. A custom model keeps the AI base and may borrow the
// translation key if the hosts match: gpt-5 on the default host gets sk-t there, but no key when
// translation points at another host. The reuse switch beats even a stored AI key, and still
// reports the fallback when there is no translation key to send.
TEST(OpenAIChatClientTest, ResolvesTheEffectiveSettings) {
    const std::string deepseek = "https://api.deepseek.com/v1";
    const ResolveCase cases[] = {
        {"AI never filled in, translation key stored", false, "", "", std::nullopt, deepseek, "deepseek-chat",
         "sk-t", deepseek, "deepseek-chat", "sk-t", true, false},
        {"AI never filled in, translation on localhost", false, "", "", std::nullopt,
         "http://localhost:11434/v1", "qwen", std::nullopt, "http://localhost:11434/v1", "qwen", std::nullopt,
         true, true},
        {"default base typed with slash and capitals", false, "HTTPS://API.OPENAI.COM/V1/", "", std::nullopt,
         deepseek, "", "sk-t", deepseek, "gpt-4o-mini", "sk-t", true, false},
        {"custom model borrows the key on the same host", false, "", "gpt-5", std::nullopt,
         std::string(defaultBase), "", "sk-t", std::string(defaultBase), "gpt-5", "sk-t", true, false},
        {"custom model on another host sends no key", false, "", "gpt-5", std::nullopt, deepseek, "", "sk-t",
         std::string(defaultBase), "gpt-5", std::nullopt, false, false},
        {"same host ignoring scheme, port, path, case and dots", false, "http://API.deepseek.com.:8443/other",
         "", std::nullopt, deepseek, "", "sk-t", "http://API.deepseek.com.:8443/other", "gpt-4o-mini", "sk-t",
         true, false},
        {"AI key with blank settings uses the defaults", false, " ", " ", "sk-a", deepseek, "x", "sk-t",
         std::string(defaultBase), "gpt-4o-mini", "sk-a", false, false},
        {"reuse switch wins over a stored AI key", true, "https://example.org/v1", "mine", "sk-a", deepseek,
         "deepseek-chat", "sk-t", deepseek, "deepseek-chat", "sk-t", true, false},
        {"reuse switch without a translation key", true, "", "", "sk-a", deepseek, "", std::nullopt, deepseek,
         "gpt-4o-mini", std::nullopt, true, false},
        {"AI on the LAN without a key", false, "http://192.168.1.5:8080/v1", "llama", std::nullopt, deepseek,
         "", "sk-t", "http://192.168.1.5:8080/v1", "llama", std::nullopt, false, true},
        {"nothing anywhere", false, "", "", std::nullopt, "", "", std::nullopt, std::string(defaultBase),
         "gpt-4o-mini", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeKeys keys;
        if (c.aiKey) {
            keys.store->save(*c.aiKey, KeyAccount::aiAPIKey);
        }
        if (c.translateKey) {
            keys.store->save(*c.translateKey, KeyAccount::openAIAPIKey);
        }
        AIModelConfig ai;
        ai.baseURL = c.aiBase;
        ai.model = c.aiModel;
        ai.useTranslateOpenAIConfig = c.useTranslate;
        TranslateConfig translate;
        translate.openAIBaseURL = c.translateBase;
        translate.openAIModel = c.translateModel;
        const auto r = OpenAIChatClient::resolveEffectiveConfig(ai, translate, keys.store.get());
        EXPECT_EQ(r.baseURL, c.base);
        EXPECT_EQ(r.model, c.model);
        EXPECT_EQ(r.apiKey, c.key);
        EXPECT_EQ(r.isUsingTranslateFallback, c.fallback);
        EXPECT_EQ(r.isLocalOrLAN, c.local);
        // The flag must follow the resolved base, not the typed one: with a blank AI base and
        // translation on localhost it is true.
        EXPECT_EQ(r.isLocalOrLAN, LocalEndpoints::isLocalOrLANBaseURL(r.baseURL));
    }
}

// Finite temperatures are held to 0 to 2 and time-outs to 15 to 180 seconds, so 3 becomes 2 and 5
// becomes 15. NaN and infinity are not clamped to an end of the range but give 0.3. The null key
// store shows that resolving works without one.
TEST(OpenAIChatClientTest, ClampsTemperatureAndTimeOut) {
    const struct {
        double temperature;
        std::int64_t timeout;
        double expectedTemperature;
        int expectedTimeout;
    } cases[] = {
        {-1, 5, 0, 15},
        {3, 600, 2, 180},
        {std::nan(""), 90, 0.3, 90},
        {std::numeric_limits<double>::infinity(), 15, 0.3, 15},
        {0.7, 180, 0.7, 180},
    };
    for (const auto& c : cases) {
        AIModelConfig ai;
        ai.temperature = c.temperature;
        ai.timeoutSeconds = c.timeout;
        const auto r = OpenAIChatClient::resolveEffectiveConfig(ai, {}, nullptr);
        EXPECT_DOUBLE_EQ(r.temperature, c.expectedTemperature);
        EXPECT_EQ(r.timeoutSeconds, c.expectedTimeout);
    }
}

TEST(OpenAIChatClientTest, ReadsTheAIKeyOnlyWhenItCanBeUsed) {
    test::FakeKeys keys;
    keys.store->save("sk-a", KeyAccount::aiAPIKey);
    // Saving may leave the key in the store's cache, where a read would not reach the counting
    // backend; with the cache dropped, a look at the AI key would show up in the count.
    keys.store->invalidateCache();
    const int readsBefore = keys.secrets->reads;
    AIModelConfig ai;
    ai.useTranslateOpenAIConfig = true;
    (void)OpenAIChatClient::resolveEffectiveConfig(ai, {}, keys.store.get());
    // One read: the translation key; the AI key is never looked at.
    EXPECT_EQ(keys.secrets->reads - readsBefore, 1);
}

// These refusals come before a request goes out: the text must hold more than white space, the
// public https address needs a key, and an ftp base is rejected although the helper supplies a
// key.
TEST(OpenAIChatClientTest, BlankTextOrMissingKeySendsNothing) {
    test::AILoopback loop;
    const auto blank =
        test::thrownBy([&] { (void)loop.client->complete("s", " \n\t ", loop.resolved(loop.cloudBase())); });
    EXPECT_EQ(blank.kind, "ai.emptyInput");
    const auto blankStream = test::thrownBy([&] {
        (void)loop.client->completeStreaming("s", "  ", loop.resolved(loop.cloudBase()),
                                             [](const std::string&) {});
    });
    EXPECT_EQ(blankStream.kind, "ai.emptyInput");
    const auto noKey = test::thrownBy([&] {
        (void)loop.client->complete("s", "hi", loop.resolved(std::string(defaultBase), std::nullopt));
    });
    EXPECT_EQ(noKey.kind, "ai.missingAPIKey");
    const auto badBase =
        test::thrownBy([&] { (void)loop.client->complete("s", "hi", loop.resolved("ftp://x/v1")); });
    EXPECT_EQ(badBase.kind, "ai.invalidResponse");
    EXPECT_TRUE(loop.server.requests().empty());
}

// A stored key belongs to its address: with the endpoint moved (as by an imported file) to a
// server the key was not confirmed for, no request reaches it at all, neither the key nor the
// text, and the failure says how to confirm; once confirmed there, the key is sent.
TEST(OpenAIChatClientTest, AKeyIsNotSentToAnAddressItWasNotConfirmedFor) {
    test::AILoopback loop;
    loop.keys.store->save("sk-secret", KeyAccount::aiAPIKey);
    // Both keys are tied to the public address first, so that moving either endpoint to the
    // loopback server leaves a key that is held for somewhere else.
    loop.keys.store->confirmAddress(KeyAccount::aiAPIKey, *endpointOrigin(AIModelConfig::defaultBaseURL));
    loop.keys.store->save("sk-t", KeyAccount::openAIAPIKey);
    loop.keys.store->confirmAddress(KeyAccount::openAIAPIKey, *endpointOrigin(AIModelConfig::defaultBaseURL));
    const struct {
        const char* name;
        std::function<void(AIModelConfig&, TranslateConfig&)> move;
    } moves[] = {
        {"the AI endpoint", [&](AIModelConfig& ai, TranslateConfig&) { ai.baseURL = loop.localBase(); }},
        {"the reused translation endpoint",
         [&](AIModelConfig& ai, TranslateConfig& translate) {
             ai.useTranslateOpenAIConfig = true;
             translate.openAIBaseURL = loop.localBase();
         }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        // New settings for each move keep the first change from carrying over into the second.
        AIModelConfig ai;
        TranslateConfig translate;
        m.move(ai, translate);
        const ResolvedAIConfig resolved = loop.client->resolveEffectiveConfig(ai, translate);
        // The key is withheld already at resolving, and the origin it belongs to is carried along
        // in its place, with the port written out even though it is the scheme's default. The
        // calls below then fail with a kind of their own, not as a missing key.
        EXPECT_EQ(resolved.apiKey, std::nullopt);
        EXPECT_EQ(resolved.keyHeldForOrigin, "https://api.openai.com:443");
        const auto plain =
            test::thrownBy([&] { (void)loop.client->complete("s", "selected text", resolved); });
        EXPECT_EQ(plain.kind, "ai.keyForOtherAddress");
        EXPECT_NE(plain.text.find("https://api.openai.com:443"), std::string::npos) << plain.text;
        const auto streamed = test::thrownBy([&] {
            (void)loop.client->completeStreaming("s", "selected text", resolved, [](const std::string&) {},
                                                 {});
        });
        EXPECT_EQ(streamed.kind, "ai.keyForOtherAddress");
        const ModelListResult models = loop.client->fetchAvailableModels(ai, translate, {});
        EXPECT_FALSE(models.error == nullptr);
        EXPECT_TRUE(loop.server.requests().empty()) << "the moved address heard nothing";
    }

    // Confirmed for the loopback address: the key goes there.
    loop.keys.store->confirmAddress(KeyAccount::aiAPIKey, *endpointOrigin(loop.localBase()));
    AIModelConfig ai;
    ai.baseURL = loop.localBase();
    // The key is placed in the config when it is resolved, so the settings are resolved again
    // after the confirmation.
    const ResolvedAIConfig resolved = loop.client->resolveEffectiveConfig(ai, {});
    EXPECT_EQ(resolved.apiKey, "sk-secret");
    loop.server.enqueue(ScriptedAnswer::json(200, test::plainCompletion("ok")));
    (void)loop.client->complete("s", "selected text", resolved);
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-secret");
}

// A 400 to the first attempt leads to one more without temperature. The scripted reply names no
// model, so m-1 in the output comes from the resolved config.
TEST(OpenAIChatClientTest, PlainCompletionRetriesWithoutTemperature) {
    test::AILoopback loop;
    loop.server.enqueue(ScriptedAnswer::json(400, R"({"error":{"message":"bad"}})"));
    loop.server.enqueue(ScriptedAnswer::json(200, test::plainCompletion("Answer")));
    const auto output = loop.client->complete(" sys ", " question ", loop.resolved(loop.cloudBase()));
    EXPECT_EQ(output, (ChatCompletionOutput{"Answer", "m-1"}));
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test");
    const auto first = nlohmann::json::parse(requests[0].body);
    const auto second = nlohmann::json::parse(requests[1].body);
    EXPECT_TRUE(first.contains("temperature"));
    EXPECT_FALSE(second.contains("temperature"));
    EXPECT_EQ(first["messages"][0]["content"], "sys");
    EXPECT_EQ(first["messages"][1]["content"], "question");
}

TEST(OpenAIChatClientTest, StreamedCompletionDeliversTheWholeTextSoFar) {
    test::AILoopback loop;
    // Wraps a piece as one server-sent event; the blank line at its end is what closes the event.
    const auto sse = [](const std::string& piece) {
        return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", piece}}}}}}}.dump() + "\n\n";
    };
    loop.server.enqueue(ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}},
                                                {sse("Hello"), sse(", world"), "data: [DONE]\n\n"}));
    std::vector<std::string> partials;
    const auto output =
        loop.client->completeStreaming("s", "hi", loop.resolved(loop.cloudBase()),
                                       [&](const std::string& text) { partials.push_back(text); });
    EXPECT_EQ(output, (ChatCompletionOutput{"Hello, world", "m-1"}));
    // How many times the callback fires is left open, since pieces can arrive together; what
    // counts is that the last call carries the joined text, not just the last piece.
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.back(), "Hello, world");
    EXPECT_EQ(loop.server.requests().size(), 1u);
}

TEST(OpenAIChatClientTest, CancelledStreamEndsWithoutAPlainRequest) {
    test::AILoopback loop;
    // The streamed attempt is held until the caller has gone, then refused.
    loop.server.enqueue(
        ScriptedAnswer().waitForRelease().send(ScriptedAnswer::head(503, {{"Content-Length", "0"}})));
    // This answer is bait: a client that fell back to a plain request after the 503 would receive
    // it, and the outcome would read "answered".
    loop.server.enqueue(ScriptedAnswer::json(200, test::plainCompletion("late")));
    CancellationToken token;
    // The order matters: the request must have reached the server before the cancel, and the
    // cancel must come before the release, or the 503 could be handled while the token is still
    // live.
    std::thread caller([&] {
        loop.server.waitForRequests(1);
        token.cancel();
        loop.server.release();
    });
    // Standard exceptions are turned into strings here so that the join below is reached; leaving
    // the scope with the thread still joinable would end the program.
    const auto outcome = [&] {
        try {
            (void)loop.client->completeStreaming(
                "s", "hi", loop.resolved(loop.cloudBase()), [](const std::string&) {}, token);
        } catch (const RequestCancelled&) {
            return std::string("cancelled");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("answered");
    }();
    caller.join();
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_EQ(loop.server.requests().size(), 1u);
}

// Fractions of a millisecond are cut off, not rounded, and 1 is the least value: 1,999,900,000 ns
// is 1999.9 ms and gives 1999, while 0 ns gives 1.
TEST(OpenAIChatClientTest, LatencyRule) {
    EXPECT_EQ(OpenAIChatClient::latencyMilliseconds(400us), 1);
    EXPECT_EQ(OpenAIChatClient::latencyMilliseconds(0ns), 1);
    EXPECT_EQ(OpenAIChatClient::latencyMilliseconds(999'999ns), 1);
    EXPECT_EQ(OpenAIChatClient::latencyMilliseconds(1'000'000ns), 1);
    EXPECT_EQ(OpenAIChatClient::latencyMilliseconds(1'999'900'000ns), 1999);
}

TEST(OpenAIChatClientTest, ConnectionTestReportsTheSentModelAndFakeClockLatency) {
    test::AILoopback loop;
    loop.keys.store->save("sk-a", KeyAccount::aiAPIKey);
    loop.server.enqueue(ScriptedAnswer::json(
        200, R"({"model":"server-name","choices":[{"message":{"content":"something else"}}]})"));
    AIModelConfig ai;
    ai.baseURL = loop.cloudBase();
    ai.model = "sent-model";
    ai.timeoutSeconds = 180;
    // The two readings are 1999.9 ms apart, so the result is 1999. A third look at the clock would
    // make at() throw, which holds the client to two readings.
    std::vector<std::chrono::nanoseconds> ticks{5s, 5s + 1'999'900us};
    std::size_t next = 0;
    const auto result = loop.client->testConnection(ai, {}, {}, [&] { return ticks.at(next++); });
    ASSERT_TRUE(result.ok());
    // The model reported is the one sent, not server-name from the reply, and a reply other than
    // OK still counts as success.
    EXPECT_EQ(*result.success, (ConnectionTestResult::Success{"sent-model", 1999}));
    const auto requests = loop.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = nlohmann::json::parse(requests[0].body);
    EXPECT_EQ(body["messages"][0]["content"], "Reply with OK.");
    EXPECT_EQ(body["messages"][1]["content"], "ping");
}

TEST(OpenAIChatClientTest, ConnectionTestCarriesTheErrorUnchanged) {
    test::AILoopback loop;
    AIModelConfig ai;  // the public API without any key
    // The connection test does not throw at its caller: the error comes back inside the result,
    // with the same kind a direct call would raise.
    const auto result = loop.client->testConnection(ai, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(test::thrownBy([&] { std::rethrow_exception(result.error); }).kind, "ai.missingAPIKey");
    EXPECT_TRUE(loop.server.requests().empty());
}

}  // namespace
}  // namespace glimmet

/*
 * Runs ChatTransport against scripted HTTP servers on the local machine and checks both what it
 * sends and what it makes of the answers. A test typically queues answers, makes the call, then
 * reads the recorded requests; profile errors arrive through thrownBy as strings. The cases cover
 * the single retry, redirects, connection reuse, time-outs, cancellation, the race against an
 * unreachable local server and the choice of session. The last test leaves the network out and
 * checks how settings become a prepared request.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/chat/AIChatError.h"
#include "app/chat/ChatTransport.h"
#include "app/chat/ChatWireFormat.h"
#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "tests/app/chat/ChatTestSupport.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// The two Chinese characters take six bytes in UTF-8, so the body is 46 bytes long but 42
// characters; Content-Length below needs the bytes.
const std::string goodBody = R"({"choices":[{"message":{"content":"你好"}}]})";

// Proxy use is off, so a proxy set in the environment of the test machine cannot take the requests
// meant for the local server.
std::shared_ptr<HttpSession> directSession() {
    HttpSessionOptions options;
    options.proxyMode = HttpProxyMode::none;
    return std::make_shared<HttpSession>(options);
}

// A watchdog whose delay passes once `delayPasses` says so, and whose probe answers `reachable`.
LocalEndpoints::RaceEnvironment scriptedRace(std::function<bool()> delayPasses, bool reachable,
                                             int* sleeps = nullptr) {
    LocalEndpoints::RaceEnvironment race;
    // Returns true when the time passed and false when the token was cancelled first.
    race.sleep = [delayPasses, sleeps](std::chrono::duration<double> duration,
                                       const CancellationToken& token) {
        // Counted on entry, whichever delay was asked for, so a count of zero shows that the race
        // never slept.
        if (sleeps != nullptr) {
            ++*sleeps;
        }
        // delayPasses may block, which lets a test hold the watchdog back until the server has the
        // request. Once it says yes, the delay is over at once instead of after real seconds.
        if (duration == LocalEndpoints::localConnectWatchdogDelay && delayPasses()) {
            return !token.isCancelled();
        }
        // Other waits are meant to last until they are cancelled; the hour is just an upper limit.
        return !token.waitFor(1h);
    };
    race.probe = [reachable](const std::string&, int, std::int32_t) { return reachable; };
    return race;
}

// Google Test builds a new fixture for each test, so the server starts with no queued answers and
// no recorded requests. The session is declared after the server and is therefore released first.
class ChatTransportTest : public ::testing::Test {
  protected:
    ScriptedHttpServer server;
    std::shared_ptr<HttpSession> session = directSession();

    URLComponents endpoint() const {
        return *URLComponents::parse(server.baseURL() + "/v1/chat/completions");
    }

    // The fields are filled in by hand, so a test can point the request at another server by
    // changing endpointURL alone. Without an argument the request carries no key.
    PreparedTranslation translation(std::optional<std::string> apiKey = std::nullopt) const {
        PreparedTranslation prepared;
        prepared.trimmedText = "Hello";
        prepared.detectedSource = "en";
        prepared.effectiveTarget = "zh-Hans";
        prepared.targetEnglishName = "Simplified Chinese";
        prepared.endpointURL = endpoint();
        prepared.isDirectLocal = true;
        prepared.isPlainHTTP = true;
        prepared.model = "local-model";
        prepared.apiKey = std::move(apiKey);
        prepared.systemPrompt = "Translate.";
        return prepared;
    }

    // The time-out is in seconds and may lie far below the 15 that prepareChatRequest enforces,
    // which keeps the time-out test short.
    PreparedChatRequest chat(double timeout = 30) const {
        PreparedChatRequest prepared;
        prepared.userText = "Hi";
        prepared.endpointURL = endpoint();
        prepared.isDirectLocal = true;
        prepared.isPlainHTTP = true;
        prepared.model = "m";
        prepared.timeoutInterval = timeout;
        return prepared;
    }
};

// The Boolean argument asks for the temperature field: the first request has it, the second does
// not. The key, given just to the second, becomes its Authorization header.
TEST_F(ChatTransportTest, PlainExchangeSendsTheRequestAndReturnsTheAnswer) {
    server.enqueue(ScriptedAnswer::json(200, goodBody));
    server.enqueue(ScriptedAnswer::json(200, goodBody));
    const ChatTransport transport(ChatClientProfile::translation, session);

    const TranslationOutput output = transport.sendNonStreamingRequest(translation(), true);
    EXPECT_EQ(output, (TranslationOutput{"你好", "en", "zh-Hans", "local-model", false}));
    (void)transport.sendNonStreamingRequest(translation("sk-test"), false);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    EXPECT_NE(requests[0].body.find("\"temperature\""), std::string::npos);
    EXPECT_EQ(requests[0].body.find("\"stream\""), std::string::npos);
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_FALSE(requests[0].header("Expect").has_value());
    EXPECT_EQ(requests[1].body.find("\"temperature\""), std::string::npos);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-test");
}

// A server may repeat the key in its error text, and that text reaches the user. The mask •••• has
// to take its place both in a JSON message and in raw HTML.
TEST_F(ChatTransportTest, ServerQuotingTheKeyBackNeverShowsIt) {
    const ChatTransport transport(ChatClientProfile::translation, session);
    const std::string bodies[] = {
        R"({"error":{"message":"Incorrect API key provided: sk-secret-42"}})",
        "<html>Authorization: Bearer sk-secret-42</html>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        server.enqueue(ScriptedAnswer::response(401, {{"Content-Type", "text/html"}}, body));
        const test::Thrown thrown = test::thrownBy(
            [&] { (void)transport.sendNonStreamingRequest(translation("sk-secret-42"), false); });
        EXPECT_EQ(thrown.kind, "translation.invalidResponse");
        EXPECT_NE(thrown.text.find("••••"), std::string::npos) << thrown.text;
        EXPECT_EQ(thrown.text.find("sk-secret-42"), std::string::npos) << thrown.text;
    }
    // An error can also come with status 200, in the body alone; the key must be kept out of that
    // text as well.
    server.enqueue(ScriptedAnswer::json(200, R"({"error":{"message":"bad key sk-secret-42"}})"));
    const test::Thrown inBody =
        test::thrownBy([&] { (void)transport.sendNonStreamingRequest(translation("sk-secret-42"), false); });
    EXPECT_EQ(inBody.text.find("sk-secret-42"), std::string::npos) << inBody.text;
}

// A request is sent again when the temperature may be to blame: after a 400, even if its body is
// just "bad", or after a 422 whose text mentions temperature, capitals included. The retry drops
// the field and happens once, so a second 400 is final.
TEST_F(ChatTransportTest, SingleRetryWithoutTemperature) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> answers;
        bool includeTemperature;
        std::size_t requests;
        std::string thrown;  // "nothing" for the answer
    } cases[] = {
        {"400 retried once", {{400, "bad"}, {200, goodBody}}, true, 2, "nothing"},
        {"400 twice fails", {{400, "bad"}, {400, "still bad"}}, true, 2, "translation.invalidResponse"},
        {"422 naming the temperature",
         {{422, R"({"error":"Unsupported: TEMPERATURE"})"}, {200, goodBody}},
         true,
         2,
         "nothing"},
        {"422 about something else",
         {{422, R"({"error":"unknown model"})"}, {200, goodBody}},
         true,
         1,
         "translation.invalidResponse"},
        {"400 without temperature", {{400, "bad"}, {200, goodBody}}, false, 1, "translation.invalidResponse"},
        {"2xx never retried",
         {{200, R"({"error":"temperature not supported"})"}, {200, goodBody}},
         true,
         1,
         "translation.invalidResponse"},
        {"429 is a network error", {{429, ""}, {200, goodBody}}, true, 1, "translation.networkError"},
    };
    // Rows that expect one request still queue a second, good answer. A wrong retry would then
    // succeed and show up in both the outcome and the count.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A server per row keeps request counts and unused answers from carrying over to the next
        // row.
        ScriptedHttpServer scripted;
        for (const auto& [status, body] : entry.answers) {
            scripted.enqueue(ScriptedAnswer::json(status, body));
        }
        const ChatTransport transport(ChatClientProfile::translation, session);
        PreparedTranslation prepared = translation();
        prepared.endpointURL = *URLComponents::parse(scripted.baseURL() + "/v1/chat/completions");
        const auto thrown = test::thrownBy(
            [&] { (void)transport.sendNonStreamingRequest(prepared, entry.includeTemperature); });
        EXPECT_EQ(thrown.kind, entry.thrown) << thrown.text;
        const auto requests = scripted.requests();
        ASSERT_EQ(requests.size(), entry.requests);
        if (requests.size() == 2) {
            EXPECT_NE(requests[0].body.find("\"temperature\""), std::string::npos);
            EXPECT_EQ(requests[1].body.find("\"temperature\""), std::string::npos);
        }
    }
}

// The warm-up is a HEAD request to the root, so the path and query of /v1?x=1 are dropped. Its 404
// is no failure, as what counts is the open connection.
TEST_F(ChatTransportTest, WarmUpOpensTheConnectionTheExchangeReuses) {
    server.enqueue(ScriptedAnswer::response(404, {}, ""));
    server.enqueue(ScriptedAnswer::json(200, goodBody));
    const ChatTransport transport(ChatClientProfile::translation, session);
    transport.warmupConnection(server.baseURL() + "/v1?x=1");
    // An ftp address and one without a scheme are no targets for a warm-up; both calls have to
    // return without throwing.
    transport.warmupConnection("ftp://127.0.0.1/v1");
    transport.warmupConnection("127.0.0.1:1/v1");
    (void)transport.sendNonStreamingRequest(translation(), true);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[0].header("Connection"), "keep-alive");
    // An equal client port means the same TCP connection, so the exchange did not connect again.
    EXPECT_EQ(requests[1].clientPort, requests[0].clientPort);
    EXPECT_EQ(server.acceptedConnections(), 1);
}

// The body is the selected text: a redirect may move it within the endpoint's server only.
TEST_F(ChatTransportTest, RedirectsStayWithTheEndpointsServer) {
    // Gets no answers queued; it is there to show that nothing reaches it.
    ScriptedHttpServer elsewhere;
    const std::string port = std::to_string(server.port());
    const std::string otherPort = std::to_string(elsewhere.port());
    const struct {
        const char* name;
        int status;
        std::string location;
        std::string named;  // the refused hop's host and port; empty when followed
    } cases[] = {
        {"same server", 307, "/v2/chat/completions", ""},
        {"another port", 308, "http://127.0.0.1:" + otherPort + "/v1/chat/completions",
         "127.0.0.1:" + otherPort},
        {"another host name", 307, "http://localhost:" + port + "/v1/chat/completions", "localhost:" + port},
        {"another scheme", 302, "https://127.0.0.1:" + port + "/v1/chat/completions", "127.0.0.1:" + port},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The rows share one server, so requests are counted from here and not from zero.
        const std::size_t before = server.requests().size();
        server.enqueue(ScriptedAnswer::response(entry.status, {{"Location", entry.location}}, ""));
        if (entry.named.empty()) {
            server.enqueue(ScriptedAnswer::json(200, goodBody));
        }
        const ChatTransport transport(ChatClientProfile::translation, session);
        const auto thrown =
            test::thrownBy([&] { (void)transport.sendNonStreamingRequest(translation(), true); });
        const auto requests = server.requests();
        if (entry.named.empty()) {
            EXPECT_EQ(thrown.kind, "nothing");
            ASSERT_EQ(requests.size(), before + 2);
            EXPECT_EQ(requests.back().target, "/v2/chat/completions");
            // A 307 keeps the method and the body, so the text must arrive unchanged at the new
            // path.
            EXPECT_EQ(requests.back().body, requests[before].body);
        } else {
            EXPECT_EQ(thrown.kind, "translation.networkError");
            EXPECT_EQ(thrown.text, "翻译网络请求失败：127.0.0.1:" + port +
                                       "：redirect to another origin refused: " + entry.named);
            EXPECT_EQ(requests.size(), before + 1);
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty());

    // The streamed request follows the same rule.
    server.enqueue(
        ScriptedAnswer::response(307, {{"Location", elsewhere.baseURL() + "/v1/chat/completions"}}, ""));
    const ChatTransport ai(ChatClientProfile::aiClient, session);
    const auto streamed = test::thrownBy([&] {
        (void)ai.openEventStream(makeChatURLRequest(chat(), true, true), endpoint(), false, *session);
    });
    EXPECT_EQ(streamed.kind, "ai.networkError");
    EXPECT_NE(streamed.text.find("refused: 127.0.0.1:" + otherPort), std::string::npos) << streamed.text;
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A server that writes past an answer's length (or a body after the warm-up's HEAD) leaves
// bytes on the connection; the next exchange still gets its own answer, asked for once.
TEST_F(ChatTransportTest, BytesLeftOnTheConnectionDoNotBecomeTheNextAnswer) {
    const ChatTransport transport(ChatClientProfile::translation, session);
    const std::string head = ScriptedAnswer::head(200, {{"Content-Length", std::to_string(goodBody.size())}});
    // An answer to HEAD ends with its headers, even when they announce 46 bytes. The server sends
    // the body anyway, so those bytes lie where the next answer would start.
    server.enqueue(ScriptedAnswer().send(head).pause(20ms).send(goodBody));
    transport.warmupConnection(server.baseURL() + "/v1");
    // Waits until the stray body is written; otherwise the next request could go out before there
    // are any bytes left over to test with.
    ASSERT_TRUE(server.waitForAnswersWritten(1));
    // Content-Length covers goodBody alone, so "}\n" comes after the end of the answer, and the
    // pause gives the client time to finish reading first.
    server.enqueue(ScriptedAnswer().send(head + goodBody).pause(20ms).send("}\n"));
    EXPECT_EQ(transport.sendNonStreamingRequest(translation(), true).translatedText, "你好");
    ASSERT_TRUE(server.waitForAnswersWritten(2));
    server.enqueue(ScriptedAnswer::json(200, goodBody));
    EXPECT_EQ(transport.sendNonStreamingRequest(translation(), true).translatedText, "你好");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The number changes with each exchange, so a connection with bytes left over is given up.
    // Three requests in all show that none was sent twice.
    EXPECT_EQ(requests[1].connection, 1);
    EXPECT_EQ(requests[2].connection, 2);
}

TEST_F(ChatTransportTest, TimeOutAndCancellationAreReportedPerProfile) {
    // The answer starts after 500 ms and the request gives up after 0.06 s, so the time-out comes
    // first by a wide margin.
    server.enqueue(ScriptedAnswer().pause(500ms).send("late"));
    const ChatTransport ai(ChatClientProfile::aiClient, session);
    const auto timedOut = test::thrownBy([&] { (void)ai.sendNonStreamingRequest(chat(0.06), true); });
    EXPECT_EQ(timedOut.kind, "ai.networkError");
    EXPECT_EQ(timedOut.text,
              "AI 网络请求失败：连接 127.0.0.1:" + std::to_string(server.port()) +
                  " 超时，请检查服务是否已启动或适当调大「设置 → AI 模型接口」的超时时间后重试。");

    // Both profiles report cancellation as the same RequestCancelled and not as a profile error.
    // It is therefore checked by type, since thrownBy would let it pass through.
    for (const auto profile : {ChatClientProfile::aiClient, ChatClientProfile::translation}) {
        ScriptedHttpServer holding;
        holding.enqueue(ScriptedAnswer().waitForRelease());
        const ChatTransport transport(profile, session);
        PreparedChatRequest prepared = chat();
        prepared.endpointURL = *URLComponents::parse(holding.baseURL() + "/v1/chat/completions");
        CancellationToken token;
        // Cancels once the request has arrived, so that an exchange under way is interrupted and
        // not one that has yet to start.
        std::thread canceller([&] {
            if (holding.waitForRequests(1)) {
                token.cancel();
            }
        });
        EXPECT_THROW((void)transport.sendNonStreamingRequest(prepared, true, token), RequestCancelled);
        // The thread uses token and holding by reference, so it must end before they go out of
        // scope.
        canceller.join();
    }
}

TEST_F(ChatTransportTest, UnreachableLocalServerFailsThroughTheConnectRace) {
    // The server takes the request but holds its answer, and the probe reports it unreachable. The
    // watchdog's delay passes as soon as the request has arrived, so the test does not wait the 5
    // seconds named in the message.
    server.enqueue(ScriptedAnswer().waitForRelease());
    const ChatTransport transport(ChatClientProfile::translation, nullptr,
                                  scriptedRace([this] { return server.waitForRequests(1); }, false));
    const auto thrown = test::thrownBy([&] { (void)transport.sendNonStreamingRequest(translation(), true); });
    EXPECT_EQ(thrown.kind, "translation.networkError");
    EXPECT_EQ(thrown.text,
              "翻译网络请求失败：无法连接到本地/局域网翻译服务器 127.0.0.1:" + std::to_string(server.port()) +
                  "（连接超时 5 秒），请确认服务已启动且地址端口正确。");
    // The abandoned request must also be dropped, which the server sees as its client hanging up.
    EXPECT_TRUE(server.waitForPeerHangUps(1));

    // A custom session skips the race.
    int sleeps = 0;
    server.enqueue(ScriptedAnswer::json(200, goodBody));
    // This race would fail the request if it ran, as the delay passes and the probe says no. The
    // good answer and the count of zero show that it did not run.
    const ChatTransport custom(ChatClientProfile::translation, session,
                               scriptedRace([] { return true; }, false, &sleeps));
    EXPECT_EQ(custom.sendNonStreamingRequest(translation(), true).translatedText, "你好");
    EXPECT_EQ(sleeps, 0);
}

// Without a session of its own, a transport picks a shared one by address; a session passed in is
// used instead and also turns the race off. Pointers are compared because the very same session
// object must come back. No request is made here.
TEST_F(ChatTransportTest, SessionRule) {
    const ChatTransport shared(ChatClientProfile::aiClient);
    const ChatTransport custom(ChatClientProfile::aiClient, session);
    const auto local = *URLComponents::parse("http://[::1]:11434/v1/chat/completions");
    const auto cloud = *URLComponents::parse("https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(&shared.selectSession(local), &sharedDirectLocalSession(ChatClientProfile::aiClient));
    EXPECT_EQ(&shared.selectSession(cloud), &sharedCloudSession(ChatClientProfile::aiClient));
    EXPECT_NE(&sharedCloudSession(ChatClientProfile::aiClient),
              &sharedCloudSession(ChatClientProfile::translation));
    EXPECT_EQ(&custom.selectSession(local), session.get());
    EXPECT_EQ(sharedDirectLocalSession(ChatClientProfile::translation).options().proxyMode,
              HttpProxyMode::none);
    EXPECT_EQ(sharedCloudSession(ChatClientProfile::translation).options().proxyMode,
              HttpProxyMode::environment);
    EXPECT_EQ(sharedCloudSession(ChatClientProfile::translation).options().maxConnectionsPerHost, 6);
    EXPECT_TRUE(shared.raceFlag(true));
    EXPECT_FALSE(custom.raceFlag(true));
}

// Settings out of range are moved to the nearest limit and not refused: a time-out of 5 becomes
// 15, a temperature of -1 becomes 0. A blank model gives gpt-4o-mini and a blank key counts as
// none, which the local address allows. The same settings object is changed step by step, so the
// order of the checks matters.
TEST(PrepareChatRequestTest, ClampsAndChecksTheResolvedSettings) {
    ResolvedAIConfig resolved;
    resolved.baseURL = "http://localhost:11434/v1";
    resolved.model = "  ";
    resolved.timeoutSeconds = 5;
    resolved.temperature = -1;
    resolved.apiKey = "  ";
    PreparedChatRequest prepared = prepareChatRequest("  be brief ", " hi ", resolved);
    EXPECT_EQ(prepared.endpointURL.string(), "http://localhost:11434/v1/chat/completions");
    EXPECT_TRUE(prepared.isDirectLocal);
    EXPECT_TRUE(prepared.isPlainHTTP);
    EXPECT_FALSE(prepared.apiKey.has_value());
    EXPECT_EQ(prepared.model, "gpt-4o-mini");
    EXPECT_EQ(prepared.timeoutInterval, 15);
    EXPECT_EQ(prepared.temperature, 0);
    EXPECT_EQ(prepared.systemPrompt, "be brief");
    EXPECT_EQ(prepared.userText, "hi");

    const struct {
        int timeout;
        double temperature;
        double expectedTimeout;
        double expectedTemperature;
    } clamps[] = {{600, 3, 180, 2},
                  {90, std::numeric_limits<double>::quiet_NaN(), 90, 0.3},
                  {90, std::numeric_limits<double>::infinity(), 90, 0.3}};
    // The upper limits are 180 seconds and a temperature of 2. NaN and infinity both give 0.3;
    // infinity is not treated as a large number and cut to 2.
    for (const auto& entry : clamps) {
        resolved.timeoutSeconds = entry.timeout;
        resolved.temperature = entry.temperature;
        prepared = prepareChatRequest("", "x", resolved);
        EXPECT_EQ(prepared.timeoutInterval, entry.expectedTimeout);
        EXPECT_EQ(prepared.temperature, entry.expectedTemperature);
    }

    EXPECT_EQ(test::thrownBy([&] { (void)prepareChatRequest("", " \n ", resolved); }).kind, "ai.emptyInput");
    // The key is still two spaces from above, so moving to a public address is enough to cause
    // missingAPIKey.
    resolved.baseURL = "https://api.openai.com/v1";
    EXPECT_EQ(test::thrownBy([&] { (void)prepareChatRequest("", "x", resolved); }).kind, "ai.missingAPIKey");
    resolved.apiKey = " sk ";
    prepared = prepareChatRequest("", "x", resolved);
    EXPECT_EQ(prepared.apiKey, "sk");
    EXPECT_FALSE(prepared.isDirectLocal);
}

}  // namespace
}  // namespace glimmet

/*
 * Checks how a chat answer is read as it arrives, first on the line reader alone and then over
 * HTTP connections to a scripted server. Lines go in through feedLine(), partial texts come out
 * through the delivery callback, and finish() returns the final text or throws. A flag passed in
 * by the caller tells whether text has been shown, and can still be read after a failure. The
 * server tests run attemptStreamingRequest() and cover split bytes, rejected statuses, key
 * masking, broken connections and cancelling.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/chat/ChatEventStream.h"
#include "app/chat/RequestCancelled.h"
#include "tests/app/chat/ChatTestSupport.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// The content goes into the JSON unescaped, so it must not hold a bare quote or backslash. The
// prefix "data: " is six characters long, which is why substr(6) yields the payload alone.
std::string chunk(const std::string& content) {
    return R"(data: {"choices":[{"delta":{"content":")" + content + R"("}}]})";
}

// The reader with a virtual clock that the test sets before each line.
struct ReaderFixture {
    AtomicFlag flag;
    std::vector<std::string> deliveries;
    double now = 0;
    // Declared last so that the flag, the list and the clock exist before it. Both callbacks
    // capture this, so a copied fixture would still write to the original.
    ChatEventStreamReader reader;

    explicit ReaderFixture(std::string_view contentType = "text/event-stream",
                           ChatClientProfile profile = ChatClientProfile::translation)
        : reader(
              profile, contentType, flag, [this](const std::string& text) { deliveries.push_back(text); },
              [this] { return now; }) {}
};

TEST(ChatEventStreamReaderTest, FirstTextAtOnceThenEvery32msOrEightBytes) {
    ReaderFixture f;
    const char* pieces[] = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii", "jj"};
    for (int i = 0; i < 10; ++i) {
        // The fifth piece comes 40 ms after the first delivery and the ninth 40 ms after the
        // fifth, each bringing the growth to eight bytes. The fourth, at 30 ms and six bytes,
        // meets neither limit.
        f.now = 1000 + i * 0.010;  // two ASCII characters every 10 ms
        ASSERT_TRUE(f.reader.feedLine(chunk(pieces[i])));
    }
    EXPECT_EQ(f.reader.finish(), "aabbccddeeffgghhiijj");
    // The last piece is held back, 10 ms and two bytes after the ninth, so finish() hands over the
    // fourth entry.
    const std::vector<std::string> expected = {"aa", "aabbccddee", "aabbccddeeffgghhii",
                                               "aabbccddeeffgghhiijj"};
    EXPECT_EQ(f.deliveries, expected);
    EXPECT_TRUE(f.flag.isSet());
}

TEST(ChatEventStreamReaderTest, GrowthOfEightBytesForcesADeliveryWithoutTimePassing) {
    ReaderFixture f;
    f.now = 5;
    f.reader.feedLine(chunk("x"));
    f.reader.feedLine(chunk("1234567"));  // 7 bytes more: held back
    EXPECT_EQ(f.deliveries.size(), 1u);
    f.reader.feedLine(chunk("8"));  // 8 bytes more than the last delivery
    ASSERT_EQ(f.deliveries.size(), 2u);
    EXPECT_EQ(f.deliveries[1], "x12345678");
    // Growth counts in bytes, not characters: three characters alone would stay below eight.
    f.reader.feedLine(chunk("\u4e2d\u6587\u5b57"));  // three Chinese characters, nine bytes
    ASSERT_EQ(f.deliveries.size(), 3u);
    EXPECT_EQ(f.reader.finish(), "x12345678\u4e2d\u6587\u5b57");
    EXPECT_EQ(f.deliveries.size(), 3u);  // the final text was the last partial
}

// One run of the reader: the lines are fed in order under the given content type, where an empty
// type stands for none.
struct LinesCase {
    const char* name;
    std::string contentType;
    std::vector<std::string> lines;
    std::string result;  // the final text, or the thrown kind after "throws:"
};

TEST(ChatEventStreamReaderTest, LineShapes) {
    // Without a content type the first line decides between stream and JSON body, and the lines of
    // a JSON body are joined before decoding. An error chunk fails the answer even after the text
    // "A", but an error beside a usable choice does not. Reasoning becomes the result when there
    // is no content. The opening think tag is split over two chunks, so tags must be matched
    // across them.
    const LinesCase cases[] = {
        {"data: without space, with spaces, with a tab",
         "text/event-stream",
         {"data:" + chunk("A").substr(6), "data:   " + chunk("B").substr(6),
          "data:\t" + chunk("C").substr(6)},
         "ABC"},
        {"upper-case prefix is ignored",
         "text/event-stream",
         {chunk("A"), "DATA: " + chunk("B").substr(6)},
         "A"},
        {"[DONE] ends the reading", "text/event-stream", {chunk("A"), "data: [DONE]", chunk("B")}, "A"},
        {"comment first makes a later JSON line ignored",
         "",
         {": keep-alive", R"({"choices":[{"message":{"content":"J"}}]})", chunk("S")},
         "S"},
        {"no content type and a JSON first line is a JSON body",
         "",
         {R"({"choices":[{"message":)", R"({"content":"whole"}}]})"},
         "whole"},
        {"JSON content type",
         "application/json; charset=utf-8",
         {R"({"choices":[{"message":{"content":"J"}}]})"},
         "J"},
        {"JSON and event-stream in the type is a stream",
         "application/json, text/event-stream",
         {chunk("S")},
         "S"},
        {"event, id and retry lines are skipped",
         "text/event-stream",
         {"event: message", "id: 7", "retry: 100", chunk("A")},
         "A"},
        {"payload that is not JSON is skipped", "text/event-stream", {"data: hello", chunk("A")}, "A"},
        {"a byte that is not UTF-8 is replaced, the chunk kept",
         "text/event-stream",
         {chunk("a\xFF"), chunk("b")},
         "a\uFFFDb"},
        {"a JSON body with a byte that is not UTF-8",
         "",
         {"{\"choices\":[{\"text\":\"x\xC3\"}]}"},
         "x\uFFFD"},
        {"error-only chunk",
         "text/event-stream",
         {chunk("A"), R"(data: {"error":{"message":"quota"}})"},
         "throws:translation.invalidResponse"},
        {"undecodable chunk that is an error envelope",
         "text/event-stream",
         {R"(data: {"error":"overloaded","choices":"x"})"},
         "throws:translation.invalidResponse"},
        {"choice with an error is used",
         "text/event-stream",
         {R"(data: {"choices":[{"delta":{"content":"ok"}}],"error":"e"})"},
         "ok"},
        {"think blocks removed",
         "text/event-stream",
         {chunk("<thi"), chunk("nk>plan</think>"), chunk("Answer")},
         "Answer"},
        {"reasoning only",
         "text/event-stream",
         {R"(data: {"choices":[{"delta":{"reasoning_content":"R1 "}}]})",
          R"(data: {"choices":[{"delta":{"reasoning":"R2"}}]})"},
         "R1 R2"},
        {"no text at all", "text/event-stream", {": ping", "data: [DONE]"}, "throws:emptyStream"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ReaderFixture f(entry.contentType);
        std::string result;
        try {
            for (const auto& line : entry.lines) {
                if (!f.reader.feedLine(line)) {
                    break;
                }
            }
            result = f.reader.finish();
        } catch (const StreamAttemptFailure& failure) {
            result = failure.kind() == StreamAttemptFailure::Kind::emptyStream ? "throws:emptyStream"
                                                                               : "throws:other";
        } catch (...) {
            // The bare throw runs while this handler is active, so it passes the caught exception
            // to the helper that names its kind. The "translation." prefix goes with the fixture's
            // default profile; the aiClient profile gives "ai.".
            result = "throws:" + test::thrownBy([] { throw; }).kind;
        }
        EXPECT_EQ(result, entry.result);
        // A stream without text must leave the flag unset, since nothing was shown.
        if (entry.result == "throws:emptyStream") {
            EXPECT_FALSE(f.flag.isSet());
        }
    }
}

TEST(ChatEventStreamReaderTest, FinalTextTrimmedGetsOneMoreDelivery) {
    ReaderFixture f;
    // The first text goes out at once with its two spaces; finish() trims them, and the changed
    // text needs a delivery of its own.
    f.reader.feedLine(chunk("Hi  "));
    EXPECT_EQ(f.reader.finish(), "Hi");
    const std::vector<std::string> expected = {"Hi  ", "Hi"};
    EXPECT_EQ(f.deliveries, expected);

    ReaderFixture json("application/json");
    // A JSON body may spread over several lines, so it gives no partial text and waits for
    // finish().
    json.reader.feedLine(R"({"choices":[{"message":{"content":"J"}}]})");
    EXPECT_TRUE(json.deliveries.empty());
    EXPECT_EQ(json.reader.finish(), "J");
    EXPECT_EQ(json.deliveries, std::vector<std::string>{"J"});
}

class ChatEventStreamTest : public ::testing::Test {
  protected:
    ScriptedHttpServer server;
    std::shared_ptr<HttpSession> session = [] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return std::make_shared<HttpSession>(options);
    }();

    // The target is a parameter because the broken stream cases each use a server of their own.
    PreparedChatRequest prepared(const ScriptedHttpServer& target, double timeout = 30) const {
        PreparedChatRequest request;
        request.userText = "Hi";
        request.endpointURL = *URLComponents::parse(target.baseURL() + "/v1/chat/completions");
        request.isDirectLocal = true;
        request.isPlainHTTP = true;
        request.model = "m";
        request.timeoutInterval = timeout;
        return request;
    }
};

const HttpHeaders eventStream = {{"Content-Type", "text/event-stream"}};

TEST_F(ChatEventStreamTest, StreamSplitAnywhereGivesTheSameText) {
    // The cuts fall inside the think tag, between the two bytes of é, and between CR and LF. Lines
    // end in CRLF, bare CR and bare LF, and the text after [DONE] must not show up.
    server.enqueue(
        ScriptedAnswer::chunked(200, eventStream,
                                {"data: {\"choices\":[{\"delta\":{\"content\":\"<thi", "nk>x</think>caf\xC3",
                                 "\xA9 \"}}]}\r", "\n", "data:" + chunk("\u4e2d").substr(5) + "\r\r",
                                 chunk("!") + "\n", "data: [DONE]\n", chunk("after") + "\n"},
                                true, 2ms));
    const ChatTransport transport(ChatClientProfile::aiClient, session);
    AtomicFlag flag;
    std::vector<std::string> deliveries;
    // With the clock standing still, only growth could force another partial. The first text has 6
    // bytes and the rest adds 3 + 1, below eight, so the complete text is delivered at the end.
    const double fixedTime = 1;
    const auto output = attemptStreamingRequest(
        transport, prepared(server), true, flag, [&](const std::string& text) { deliveries.push_back(text); },
        {}, [&] { return fixedTime; });
    EXPECT_EQ(output, (ChatCompletionOutput{"caf\xC3\xA9 \u4e2d!", "m"}));
    ASSERT_FALSE(deliveries.empty());
    EXPECT_EQ(deliveries.front(), "caf\xC3\xA9 ");
    EXPECT_EQ(deliveries.back(), "caf\xC3\xA9 \u4e2d!");
    EXPECT_TRUE(flag.isSet());
    EXPECT_NE(server.requests().at(0).body.find("\"stream\":true"), std::string::npos);
}

TEST_F(ChatEventStreamTest, RejectedStatusKeepsTheStartOfTheBody) {
    // The body is 1 MiB, far more than the 16384 bytes kept in the failure, so the cut is really
    // exercised.
    server.enqueue(ScriptedAnswer::response(500, {{"Content-Type", "text/html"}}, std::string(1 << 20, 'e')));
    const ChatTransport transport(ChatClientProfile::translation, session);
    AtomicFlag flag;
    try {
        PreparedTranslation request;
        request.endpointURL = *URLComponents::parse(server.baseURL() + "/v1/chat/completions");
        request.model = "m";
        (void)attemptStreamingRequest(transport, request, true, flag, [](const std::string&) {});
        FAIL() << "no failure";
    } catch (const StreamAttemptFailure& failure) {
        EXPECT_EQ(failure.kind(), StreamAttemptFailure::Kind::httpReject);
        EXPECT_EQ(failure.statusCode(), 500);
        EXPECT_EQ(failure.data(), std::string(16384, 'e'));
    }
    EXPECT_FALSE(flag.isSet());
}

TEST_F(ChatEventStreamTest, ServerQuotingTheKeyBackNeverShowsIt) {
    const std::string key = "sk-secret-42";
    const ChatTransport transport(ChatClientProfile::aiClient, session);
    PreparedChatRequest request = prepared(server);
    request.apiKey = key;

    // A rejected status carries the body in the failure, so the key must already be gone from that
    // data.
    server.enqueue(
        ScriptedAnswer::json(401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"("}})"));
    AtomicFlag rejected;
    try {
        (void)attemptStreamingRequest(transport, request, true, rejected, [](const std::string&) {});
        FAIL() << "no failure";
    } catch (const StreamAttemptFailure& failure) {
        EXPECT_EQ(failure.kind(), StreamAttemptFailure::Kind::httpReject);
        EXPECT_EQ(failure.data().find(key), std::string::npos) << failure.data();
    }

    // Here the key arrives inside a stream with status 200, and the error becomes a thrown message
    // rather than kept body data.
    server.enqueue(ScriptedAnswer::chunked(
        200, eventStream, {"data: {\"error\":{\"message\":\"token " + key + " revoked\"}}\n\n"}));
    AtomicFlag inStream;
    const test::Thrown thrown = test::thrownBy([&] {
        (void)attemptStreamingRequest(transport, request, true, inStream, [](const std::string&) {});
    });
    EXPECT_EQ(thrown.kind, "ai.invalidResponse");
    // Only the key is masked; the words around it stay readable.
    EXPECT_NE(thrown.text.find("token •••• revoked"), std::string::npos) << thrown.text;
}

TEST_F(ChatEventStreamTest, BrokenStreamsBeforeAndAfterTheFirstText) {
    const std::string head =
        ScriptedAnswer::head(200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}});
    // A broken connection is reported as retryable even after text was shown; the flag tells the
    // two apart. The 400 ms stall exceeds the 0.06 s timeout and gives a plain network error. In
    // the fifth case "lo" has no line ending, yet it counts: "Hel" + "lo" = "Hello".
    const struct {
        const char* name;
        ScriptedAnswer answer;
        double timeout;
        std::string outcome;
        bool shown;
    } cases[] = {
        {"reset before any text", ScriptedAnswer().send(head + ": hi\n").pause(20ms).thenReset(), 30,
         "retryable:ai.networkError", false},
        {"reset after the first text",
         ScriptedAnswer().send(head + chunk("Hel") + "\n").pause(20ms).thenReset(), 30,
         "retryable:ai.networkError", true},
        {"truncated chunked body before any text",
         ScriptedAnswer::chunked(200, eventStream, {": x\n", "da"}, false), 30, "retryable:ai.networkError",
         false},
        {"stall before any text is a time-out, not retryable",
         ScriptedAnswer().send(head + ": hi\n").pause(400ms).send(chunk("late") + "\n"), 0.06,
         "ai.networkError", false},
        {"end of connection without [DONE]",
         ScriptedAnswer::untilClose(200, eventStream, {chunk("Hel"), "\n", chunk("lo")}), 30, "Hello", true},
        {"only an error chunk",
         ScriptedAnswer::untilClose(200, eventStream, {R"(data: {"error":{"message":"bad key"}})"}), 30,
         "ai.invalidResponse", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedHttpServer faulty;
        faulty.enqueue(entry.answer);
        const ChatTransport transport(ChatClientProfile::aiClient, session);
        AtomicFlag flag;
        std::string outcome;
        try {
            outcome = attemptStreamingRequest(transport, prepared(faulty, entry.timeout), true, flag,
                                              [](const std::string&) {})
                          .text;
        } catch (const StreamAttemptFailure& failure) {
            if (failure.kind() == StreamAttemptFailure::Kind::retryableStreamFailure) {
                // The retryable failure wraps the original exception, which is thrown again here
                // to compare its kind.
                outcome =
                    "retryable:" + test::thrownBy([&] { std::rethrow_exception(failure.error()); }).kind;
            } else {
                outcome = "stream failure";
            }
        } catch (...) {
            outcome = test::thrownBy([] { throw; }).kind;
        }
        EXPECT_EQ(outcome, entry.outcome);
        EXPECT_EQ(flag.isSet(), entry.shown);
    }
}

TEST_F(ChatEventStreamTest, CancellingWhileReadingEndsTheStream) {
    // With a custom session, and through the shared local session where the opening is raced
    // (the watchdog's delay never passes here).
    LocalEndpoints::RaceEnvironment quietWatchdog;
    // An hour's wait on the token outlasts the request's 2 s timeout, and cancelling can still end
    // it early.
    quietWatchdog.sleep = [](std::chrono::duration<double>, const CancellationToken& token) {
        return !token.waitFor(1h);
    };
    quietWatchdog.probe = [](const std::string&, int, std::int32_t) { return true; };
    const ChatTransport transports[] = {ChatTransport(ChatClientProfile::aiClient, session),
                                        ChatTransport(ChatClientProfile::aiClient, nullptr, quietWatchdog)};
    // Both transports use one server, so the expected number of hang-ups rises from 1 to 2.
    std::size_t hangUps = 0;
    for (const auto& transport : transports) {
        // After the first text the server holds the connection open, so no further data can end
        // the read before the cancel does.
        server.enqueue(ScriptedAnswer()
                           .send(ScriptedAnswer::head(
                                     200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}}) +
                                 chunk("first") + "\n")
                           .waitForRelease());
        AtomicFlag flag;
        CancellationToken token;
        std::thread canceller;
        // The cancel comes from a second thread started by the first delivery. There must be one
        // delivery only, because assigning to a thread that is still joinable ends the program.
        EXPECT_THROW(
            (void)attemptStreamingRequest(
                transport, prepared(server, 2), true, flag,
                [&](const std::string&) { canceller = std::thread([&] { token.cancel(); }); }, token),
            RequestCancelled);
        // The thread refers to the token, so it must end before the token leaves scope. Joining
        // also needs the delivery to have started it.
        canceller.join();
        EXPECT_TRUE(flag.isSet());
        // Cancelling must close the connection as well, which the server sees as a hang-up.
        EXPECT_TRUE(server.waitForPeerHangUps(++hangUps));
    }
}

}  // namespace
}  // namespace glimmet

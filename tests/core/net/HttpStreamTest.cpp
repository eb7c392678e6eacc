/*
 * Exercises HttpSession::openStream, which returns once the head of a response is there and leaves
 * the body to be pulled bit by bit. Most line tests go through readLines, which drains a stream
 * with HttpLineReader and gathers status, lines and any error into one Outcome to compare. The
 * other tests call read themselves, because they must release the server, cancel or drop the
 * stream at a chosen moment. The normal end is an empty piece from read or a line without a value
 * from the reader, while failures arrive as errors.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/net/HttpSession.h"
#include "core/net/LineSplitter.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

const HttpHeaders eventStreamHeaders = {{"Content-Type", "text/event-stream"}};

class HttpStreamTest : public ::testing::Test {
  protected:
    ScriptedHttpServer server;
    // The lambda is called on the spot, so the options are complete before the session is built
    // from them. Proxies are off to keep the loopback requests from being diverted.
    HttpSession session{[] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return options;
    }()};

    HttpRequest streamRequest(std::chrono::milliseconds idle = 2s) const {
        HttpRequest request;
        request.method = "POST";
        request.url = server.baseURL() + "/v1/chat/completions";
        request.body = R"({"stream":true})";
        request.idleTimeout = idle;
        return request;
    }

    // Holds the lines that came before an error next to the error itself, since the tests check
    // both. A status of 0 means that the stream never opened.
    struct Outcome {
        int status = 0;
        std::vector<std::string> lines;
        std::optional<HttpErrorKind> error;
    };

    // Leaves in one of three ways: with an error and status 0 if opening fails, with an error and
    // the lines so far if reading fails, or with no error at the regular end.
    Outcome readLines(const HttpRequest& request, std::size_t maxLineBytes = 4096) {
        Outcome outcome;
        auto stream = session.openStream(request);
        if (!stream) {
            outcome.error = stream.error().kind;
            return outcome;
        }
        outcome.status = stream->head().statusCode;
        HttpLineReader reader(*stream, maxLineBytes);
        for (;;) {
            auto line = reader.next();
            if (!line) {
                outcome.error = line.error().kind;
                return outcome;
            }
            // A line has two layers: the outer one tells failure from success, the inner one tells
            // a line from the end. An empty line does have a value, so it is stored and does not
            // end the loop.
            if (!line->has_value()) {
                return outcome;
            }
            outcome.lines.push_back(std::move(**line));
        }
    }
};

TEST_F(HttpStreamTest, LinesSurviveEverySplitAndLineEnding) {
    server.enqueue(ScriptedAnswer::chunked(200, eventStreamHeaders,
                                           {
                                               "data: {\"a\":1}\r",  // CR here, LF in the next write
                                               "\n",
                                               "data:{\"b\":2}\n\ndata:\t{\"c\"",
                                               ":3}\r\r",
                                               "data: caf\xC3",  // split inside a UTF-8 character
                                               "\xA9\n",
                                               "data: {\"content\":\"<thi",  // split inside a think tag
                                               "nk>x</think>y\"}\r\n",
                                               "data: [DONE]\n",
                                               "data: after the end\n",
                                           },
                                           true, 3ms));
    const auto outcome = readLines(streamRequest());
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.status, 200);
    // The CR and the LF that arrive in separate writes count as one line ending, whereas "\r\r"
    // counts as two and gives an empty line, as does "\n\n". The two bytes of the split character
    // come together again in the sixth line. [DONE] has no meaning at this level, so the line
    // after it is still delivered.
    const std::vector<std::string> expected = {
        "data: {\"a\":1}",
        "data:{\"b\":2}",
        "",
        "data:\t{\"c\":3}",
        "",
        "data: caf\xC3\xA9",
        "data: {\"content\":\"<think>x</think>y\"}",
        "data: [DONE]",
        "data: after the end",
    };
    EXPECT_EQ(outcome.lines, expected);
}

TEST_F(HttpStreamTest, StreamEndingsAndFaults) {
    // Declares no length and asks for the connection to be closed, so the body lasts until the
    // server closes. A reset or a stall therefore hits a body that is still open.
    const std::string head =
        ScriptedAnswer::head(200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}});
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::vector<std::string> lines;
        std::optional<HttpErrorKind> error;
        std::chrono::milliseconds idle = 2s;
    };
    // An unterminated last line is treated by how the body ends. After a regular close "data: two"
    // is delivered, but after a truncated chunked body the partial "data: tw" is dropped and only
    // the error follows the first line. The slow head is sent in three parts with gaps of 30 ms,
    // each well within its idle limit of 150 ms.
    std::vector<Case> cases = {
        {"end of connection without [DONE], last line unterminated",
         ScriptedAnswer::untilClose(200, eventStreamHeaders, {"data: one\n", "data: two"}),
         {"data: one", "data: two"},
         std::nullopt},
        {"truncated chunked body",
         ScriptedAnswer::chunked(200, eventStreamHeaders, {"data: one\n", "data: tw"}, false),
         {"data: one"},
         HttpErrorKind::networkConnectionLost},
        {"reset after the first line",
         ScriptedAnswer().send(head + "data: one\n").pause(30ms).thenReset(),
         {"data: one"},
         HttpErrorKind::networkConnectionLost},
        {"stall longer than the idle time-out",
         ScriptedAnswer().send(head + "data: one\n").pause(400ms).send("data: two\n"),
         {"data: one"},
         HttpErrorKind::timedOut,
         60ms},
        {"error-only chunk is an ordinary line here",
         ScriptedAnswer::untilClose(200, eventStreamHeaders, {"data: {\"error\":{\"message\":\"quota\"}}\n"}),
         {"data: {\"error\":{\"message\":\"quota\"}}"},
         std::nullopt},
        {"slow head within the idle time-out",
         ScriptedAnswer()
             .send(head.substr(0, 7))
             .pause(30ms)
             .send(head.substr(7, 20))
             .pause(30ms)
             .send(head.substr(27) + "data: late\n")
             .thenClose(),
         {"data: late"},
         std::nullopt,
         150ms},
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedHttpServer faulty;
        faulty.enqueue(entry.answer);
        HttpRequest request = streamRequest(entry.idle);
        request.url = faulty.baseURL() + "/v1/chat/completions";
        const auto outcome = readLines(request);
        EXPECT_EQ(outcome.lines, entry.lines);
        // Must be an ASSERT: it makes sure that both optionals are filled or both empty before
        // they are dereferenced below.
        ASSERT_EQ(outcome.error.has_value(), entry.error.has_value());
        if (entry.error) {
            EXPECT_EQ(rawValue(*outcome.error), rawValue(*entry.error));
        }
    }
}

TEST_F(HttpStreamTest, EndlessStreamsAreCutOffByTheirBounds) {
    ScriptedAnswer endlessLines = ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Connection", "close"}}));
    // Copied while only the head has been added, so both answers start alike and differ in their
    // bodies: one made of many lines, one without a single line feed.
    ScriptedAnswer endlessLine = endlessLines;
    for (int i = 0; i < 400; ++i) {
        endlessLines.send("data: " + std::string(500, 'x') + "\n");
        endlessLine.send(std::string(500, 'y'));
    }
    server.enqueue(endlessLines);
    server.enqueue(endlessLine);

    HttpRequest request = streamRequest();
    // The limit is 65536 bytes and each line takes 507, so at most 129 of the 400 lines fit. Lines
    // completed before the limit still reach the caller, which is why more than ten are expected.
    request.maxBodyBytes = 64 << 10;
    const auto tooMuch = readLines(request);
    ASSERT_TRUE(tooMuch.error.has_value());
    EXPECT_EQ(*tooMuch.error, HttpErrorKind::responseTooLarge);
    EXPECT_GT(tooMuch.lines.size(), 10u);

    // At 16 MiB this limit is far above the 200000 bytes sent, which leaves only the line limit of
    // 4096 to act. The unbroken line passes it with the ninth piece of 500 bytes, and no line is
    // ever delivered.
    request.maxBodyBytes = 16 << 20;
    const auto tooLong = readLines(request, 4096);
    ASSERT_TRUE(tooLong.error.has_value());
    EXPECT_EQ(*tooLong.error, HttpErrorKind::lineTooLong);
    EXPECT_TRUE(tooLong.lines.empty());
}

TEST_F(HttpStreamTest, OpeningReturnsAtTheHeadBeforeTheBody) {
    server.enqueue(
        ScriptedAnswer()
            .send(ScriptedAnswer::head(200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}}))
            .waitForRelease()
            .send("data: x\n")
            .thenClose());
    // The server holds the body back until the release further down. If opening waited for any of
    // it, the call would run into the idle time-out and never reach that release.
    auto stream = session.openStream(streamRequest());
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    EXPECT_EQ(headerValue(stream->head().headers, "content-type"), "text/event-stream");
    server.release();
    std::string body;
    for (;;) {
        auto piece = stream->read();
        ASSERT_TRUE(piece.ok()) << piece.error().message;
        // An empty piece marks the end of the body. A failure would have come as an error and been
        // caught by the ASSERT above.
        if (piece->empty()) {
            break;
        }
        body += *piece;
    }
    EXPECT_EQ(body, "data: x\n");
}

TEST_F(HttpStreamTest, RejectedStatusKeepsItsBodyReadable) {
    const std::string page(1 << 20, 'e');
    server.enqueue(ScriptedAnswer::response(500, {{"Content-Type", "text/html"}}, page));
    auto stream = session.openStream(streamRequest());
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    // An error status does not make opening fail. The caller gets the stream and can read the
    // explanation in the body.
    EXPECT_EQ(stream->head().statusCode, 500);
    std::string body;
    while (body.size() < 16384) {
        auto piece = stream->read();
        ASSERT_TRUE(piece.ok());
        // An empty piece here would mean that the body ended too early, and without this check the
        // loop would spin forever. The last piece may run past 16384 bytes, so only that much is
        // compared.
        ASSERT_FALSE(piece->empty());
        body += *piece;
    }
    EXPECT_EQ(body.substr(0, 16384), page.substr(0, 16384));
}

TEST_F(HttpStreamTest, LargeBodyArrivesWholeThroughASlowReader) {
    std::string body;
    // Rising numbers make every stretch of the body different, so a piece that was lost, repeated
    // or swapped shows up, which a constant filling could hide.
    for (int i = 0; body.size() < (4u << 20); ++i) {
        body += std::to_string(i) + ",";
    }
    server.enqueue(ScriptedAnswer::response(200, {}, body));
    auto stream = session.openStream(streamRequest());
    ASSERT_TRUE(stream.ok());
    // Let the transfer run ahead of the reader, so that it pauses and resumes.
    ASSERT_TRUE(server.waitForRequests(1));
    std::string received;
    for (;;) {
        auto piece = stream->read();
        ASSERT_TRUE(piece.ok()) << piece.error().message;
        if (piece->empty()) {
            break;
        }
        received += *piece;
    }
    EXPECT_EQ(received.size(), body.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 4 MiB each.
    EXPECT_TRUE(received == body);
}

TEST_F(HttpStreamTest, CancellingOrDroppingAStreamEndsItsConnection) {
    const auto hanging = [] {
        return ScriptedAnswer()
            .send(
                ScriptedAnswer::head(200, {{"Content-Type", "text/event-stream"}, {"Connection", "close"}}) +
                "data: first\n")
            .waitForRelease();
    };
    server.enqueue(hanging());
    server.enqueue(hanging());

    CancellationToken token;
    // The token stays tied to the stream after opening, so cancelling it later also ends a read.
    auto stream = session.openStream(streamRequest(), token);
    ASSERT_TRUE(stream.ok());
    auto first = stream->read();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, "data: first\n");
    // The cancellation may come before the read begins or while it waits. Both must end as
    // cancelled, since the server sends nothing more by itself. The thread is joined before the
    // ASSERT, which could otherwise return while it is still joinable.
    std::thread canceller([&] { token.cancel(); });
    const auto next = stream->read();
    canceller.join();
    ASSERT_FALSE(next.ok());
    EXPECT_EQ(next.error().kind, HttpErrorKind::cancelled);
    EXPECT_TRUE(server.waitForPeerHangUps(1));

    {
        // The inner scope destroys the stream without a read or a cancellation. That alone must
        // close the connection.
        auto dropped = session.openStream(streamRequest());
        ASSERT_TRUE(dropped.ok());
    }
    // The count covers the whole test, so the two are the cancelled stream and the dropped one.
    EXPECT_TRUE(server.waitForPeerHangUps(2));
}

}  // namespace
}  // namespace glimmet

/*
 * Drives HttpSession against scripted servers on the loopback interface and checks both what the
 * caller gets back and what reached the wire. A test queues answers, which are served in the order
 * they were queued, performs its requests, and then reads the server's record of requests,
 * connections or hang-ups. Faults, time-outs, cancellation, pooling and redirects are each
 * provoked by how an answer is cut, delayed or held back. The proxy tests at the end run two
 * servers, a target and a proxy, and tell the route from which of them recorded the request.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/net/HttpSession.h"
#include "core/net/LineSplitter.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/SelfSignedTlsServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// With proxies off, proxy variables set on the machine that runs the tests cannot divert the
// loopback requests.
HttpSessionOptions directOptions() {
    HttpSessionOptions options;
    options.proxyMode = HttpProxyMode::none;
    return options;
}

// GoogleTest builds a new fixture for each test, so the connection pool and the recorded requests
// start out empty. Members are destroyed in reverse order, so the session goes before the server
// its pooled connections lead to; keep them declared in this order.
class HttpSessionTest : public ::testing::Test {
  protected:
    ScriptedHttpServer server;
    HttpSession session{directOptions()};

    HttpRequest get(const std::string& path) const {
        HttpRequest request;
        request.url = server.baseURL() + path;
        // Bounds the wait, so an answer that never comes shows up as a timedOut error after two
        // seconds instead of hanging the test run.
        request.idleTimeout = 2s;
        return request;
    }
};

TEST_F(HttpSessionTest, PlainExchangeSendsMethodHeadersAndBodyAndReturnsTheResponse) {
    // The blanks around t1 are deliberate: the value must come back trimmed, and the look-up by
    // x-trace must find X-Trace whatever its case.
    server.enqueue(ScriptedAnswer::response(201, {{"Content-Type", "application/json"}, {"X-Trace", "  t1 "}},
                                            R"({"ok":true})"));
    HttpRequest request = get("/v1/chat/completions?x=1");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
    request.body = std::string(3000, 'b');  // large enough that curl would otherwise ask for 100-continue

    const auto response = session.perform(request);

    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().head.statusCode, 201);
    EXPECT_EQ(headerValue(response.value().head.headers, "x-trace"), "t1");
    EXPECT_EQ(response.value().body, R"({"ok":true})");
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].target, "/v1/chat/completions?x=1");
    EXPECT_EQ(recorded[0].body, request.body);
    EXPECT_EQ(recorded[0].header("Authorization"), "Bearer k");
    EXPECT_EQ(recorded[0].header("Content-Length"), "3000");
    EXPECT_FALSE(recorded[0].header("Expect").has_value());
    // The request sets neither this header nor Cookie. The session has to offer encodings by
    // itself, and must not send cookies nobody asked for.
    EXPECT_TRUE(recorded[0].header("Accept-Encoding").has_value());
    EXPECT_FALSE(recorded[0].header("Cookie").has_value());
}

TEST_F(HttpSessionTest, HeadersThatWouldAddLinesOfTheirOwnAreRefusedBeforeSending) {
    // The values cover a full injected line, a lone trailing line feed and a NUL; the names cover
    // a space, an empty name and a colon. The explicit length 3 keeps the NUL inside the string,
    // since the bare literal would convert to just "a".
    const HttpHeaders bad[] = {
        {{"If-None-Match", "\"tag\"\r\nX-Injected: 1"}},
        {{"Authorization", "Bearer key\n"}},
        {{"X-Zero", std::string("a\0b", 3)}},
        {{"Bad Name", "v"}},
        {{"", "v"}},
        {{"X:Colon", "v"}},
    };
    for (const auto& headers : bad) {
        HttpRequest request = get("/");
        request.headers = headers;
        const auto response = session.perform(request);
        ASSERT_FALSE(response.ok()) << headers.front().name;
        EXPECT_EQ(response.error().kind, HttpErrorKind::other);
    }
    // The failures alone would not show when the headers were checked. An empty record shows that
    // it happened before any request was written.
    EXPECT_TRUE(server.requests().empty());

    HttpSessionOptions options = directOptions();
    // The user agent is set on the session and not in the request's header list, but it becomes a
    // header line all the same and needs the same check. Building such a session goes through; the
    // error appears when a request is performed.
    options.userAgent = "Glimmet/1.0\r\nX-Injected: 1";
    HttpSession badAgent(options);
    EXPECT_FALSE(badAgent.perform(get("/")).ok());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpSessionTest, HeadRequestReadsNoBody) {
    // The head announces 1234 bytes that are never sent. A session that waited for them would run
    // into the two-second idle time-out instead of returning the 200.
    server.enqueue(ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "1234"}})));
    HttpRequest request = get("/");
    request.method = "HEAD";
    const auto response = session.perform(request);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().head.statusCode, 200);
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
}

TEST_F(HttpSessionTest, CompressedBodyIsDecodedAndABrokenOneFails) {
    static constexpr unsigned char gzipped[] = {
        0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xff, 0x4b, 0xce, 0xcf, 0x2d,
        0x28, 0x4a, 0x2d, 0x2e, 0x4e, 0x4d, 0x51, 0xc8, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0x48,
        0x1e, 0x15, 0xa0, 0x54, 0x00, 0x00, 0xad, 0x7b, 0x1b, 0xcf, 0x54, 0x01, 0x00, 0x00};
    // The length is passed along because the data contains zero bytes, and a string built from a
    // bare pointer would end at the first one.
    server.enqueue(
        ScriptedAnswer::response(200, {{"Content-Encoding", "gzip"}},
                                 std::string(reinterpret_cast<const char*>(gzipped), sizeof gzipped)));
    server.enqueue(ScriptedAnswer::response(200, {{"Content-Encoding", "gzip"}}, "this is not gzip at all"));

    std::string expected;
    // Twenty copies of 17 characters make 340, so the decoded text is longer than the data sent
    // and cannot be mistaken for an undecoded body.
    for (int i = 0; i < 20; ++i) {
        expected += "compressed hello ";
    }
    const auto good = session.perform(get("/a"));
    ASSERT_TRUE(good.ok()) << good.error().message;
    EXPECT_EQ(good.value().body, expected);

    // The header promises gzip but the body is plain text. The session must report that and not
    // pass the raw bytes on as if they were the content.
    const auto broken = session.perform(get("/b"));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind, HttpErrorKind::cannotDecodeContentData);
}

TEST_F(HttpSessionTest, BodyLongerThanTheBoundFails) {
    // The bound is inclusive: with maxBodyBytes at 1000, a body of 1001 bytes fails and one of
    // exactly 1000 passes. The longer one is queued first because the first request is the one
    // expected to fail.
    server.enqueue(ScriptedAnswer::response(200, {}, std::string(1001, 'x')));
    server.enqueue(ScriptedAnswer::response(200, {}, std::string(1000, 'x')));
    HttpRequest request = get("/");
    request.maxBodyBytes = 1000;
    const auto tooLong = session.perform(request);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().kind, HttpErrorKind::responseTooLarge);
    const auto fits = session.perform(request);
    ASSERT_TRUE(fits.ok()) << fits.error().message;
    EXPECT_EQ(fits.value().body.size(), 1000u);

    // A declared length over the bound fails at the head, without waiting for the body.
    server.enqueue(
        ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "600000"}})).waitForRelease());
    // This test never releases the server, so the body cannot arrive. Only a decision taken from
    // the declared 600000 bytes gives responseTooLarge; waiting for the body would end as
    // timedOut.
    const auto declared = session.perform(request);
    ASSERT_FALSE(declared.ok());
    EXPECT_EQ(declared.error().kind, HttpErrorKind::responseTooLarge);
}

// One way for a server to break off or garble its answer, paired with the error kind that the
// session must report for it.
struct TransportFault {
    const char* name;
    ScriptedAnswer answer;
    HttpErrorKind expected;
};

std::vector<TransportFault> transportFaults() {
    // Promises ten bytes, of which the rows below send three. The seven missing ones are what
    // turns the close into a lost connection and not a normal end of the body. The chunked row
    // gets the same effect by leaving out the proper end of its body, while the last row does
    // deliver bytes, only not an HTTP response, and so has a kind of its own.
    const std::string headOfTen = ScriptedAnswer::head(200, {{"Content-Length", "10"}});
    return {
        {"closed without answer", ScriptedAnswer().thenClose(), HttpErrorKind::networkConnectionLost},
        {"reset without answer", ScriptedAnswer().thenReset(), HttpErrorKind::networkConnectionLost},
        {"body shorter than its length", ScriptedAnswer().send(headOfTen + "abc").thenClose(),
         HttpErrorKind::networkConnectionLost},
        {"reset inside the body", ScriptedAnswer().send(headOfTen + "abc").thenReset(),
         HttpErrorKind::networkConnectionLost},
        {"truncated chunked body", ScriptedAnswer::chunked(200, {}, {"abc", "def"}, false),
         HttpErrorKind::networkConnectionLost},
        {"not HTTP at all", ScriptedAnswer().send("SSH-2.0-OpenSSH\r\n\r\n").thenClose(),
         HttpErrorKind::badServerResponse},
    };
}

TEST_F(HttpSessionTest, ServerFaultsAreReportedAsTheirKind) {
    // The range-based loop keeps the returned vector alive until it ends, so references into it
    // stay valid in the body.
    for (auto& fault : transportFaults()) {
        SCOPED_TRACE(fault.name);
        // Each fault gets a server and port of its own, so no connection or unused answer from one
        // row can reach the next, although all rows share the session.
        ScriptedHttpServer faulty;
        faulty.enqueue(fault.answer);
        HttpRequest request;
        request.url = faulty.baseURL() + "/";
        request.idleTimeout = 2s;
        const auto response = session.perform(request);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(rawValue(response.error().kind), rawValue(fault.expected)) << response.error().message;
    }
}

TEST_F(HttpSessionTest, RefusedConnectionAndBadURLsAreReported) {
    // A bound socket that does not listen refuses connections.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the value-initialisation, which makes bind pick a free one.
    // getsockname then reads back which port that was, in network byte order, hence the ntohs
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);

    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    // The socket stays open until the request has returned. Closed earlier, its port could be
    // taken by another program that does accept connections.
    const auto refused = session.perform(request);
    ::close(socket);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, HttpErrorKind::cannotConnectToHost);

    // The two foreign schemes are reported differently: the ftp URL as unsupportedURL, the file
    // URL, which names no host, as badURL like the empty and the unparsable text.
    const struct {
        const char* url;
        HttpErrorKind kind;
    } cases[] = {
        {"", HttpErrorKind::badURL},
        {"not a url", HttpErrorKind::badURL},
        {"ftp://127.0.0.1/file", HttpErrorKind::unsupportedURL},
        {"file:///etc/passwd", HttpErrorKind::badURL},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        request.url = entry.url;
        const auto response = session.perform(request);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(rawValue(response.error().kind), rawValue(entry.kind));
    }
}

TEST_F(HttpSessionTest, TlsIsVerifiedSoAPlainServerBehindHttpsFails) {
    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.idleTimeout = 2s;
    // Queued so that a session falling back to plain HTTP would get a proper answer and make the
    // test fail.
    server.enqueue(ScriptedAnswer::response(200, {}, "plain"));
    const auto response = session.perform(request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::secureConnectionFailed);
    // The server records the client's opening TLS bytes under the method name TLS. Finding it here
    // shows that the attempt really was TLS and not a plain GET.
    EXPECT_EQ(server.requests().at(0).method, "TLS");
}

TEST_F(HttpSessionTest, UntrustedCertificateIsRefusedBeforeAnythingIsSent) {
    testsupport::SelfSignedTlsServer tls;
    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/v1/chat/completions";
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer secret"}};
    request.body = "{}";
    request.idleTimeout = 10s;  // a sanitized build on a busy machine handshakes slowly
    const auto response = session.perform(request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::serverCertificateUntrusted) << response.error().message;
    // The client must break off when it sees the certificate. Headers and body can only travel
    // once the handshake is complete, so a count of zero means that the Authorization header never
    // left.
    EXPECT_EQ(tls.completedHandshakes(), 0);
}

// Time-outs: silence longer than the idle time-out fails; a slow answer whose pieces each
// come within it succeeds; the total time-out bounds a trickle.
TEST_F(HttpSessionTest, IdleTimeOutCountsSilenceNotTotalTime) {
    // The declared length matches the four letters of "body", so both answers are complete once
    // their last piece has arrived.
    const std::string head = ScriptedAnswer::head(200, {{"Content-Length", "4"}});
    // The cut after five characters falls inside the status line, so the stall happens before the
    // head is complete. The 300 ms of silence are five times the 60 ms that the first request
    // allows.
    server.enqueue(ScriptedAnswer().send(head.substr(0, 5)).pause(300ms).send(head.substr(5) + "body"));
    server.enqueue(ScriptedAnswer()
                       .send(head.substr(0, 5))
                       .pause(20ms)
                       .send(head.substr(5, 10))
                       .pause(20ms)
                       .send(head.substr(15))
                       .pause(20ms)
                       .send("bo")
                       .pause(20ms)
                       .send("dy"));
    HttpRequest request = get("/");
    request.idleTimeout = 60ms;

    const auto stalled = session.perform(request);
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().kind, HttpErrorKind::timedOut);

    // Each gap in the second answer is 20 ms, so this limit leaves ample room for a busy machine
    // to deliver the pieces late without the test failing.
    request.idleTimeout = 200ms;
    const auto slow = session.perform(request);
    ASSERT_TRUE(slow.ok()) << slow.error().message;
    EXPECT_EQ(slow.value().body, "body");
}

TEST_F(HttpSessionTest, TotalTimeOutEndsATrickle) {
    ScriptedAnswer trickle;
    trickle.send(ScriptedAnswer::head(200, {{"Content-Length", "100"}}));
    // A byte every 10 ms keeps the silence far below the idle limit of 500 ms, while the whole
    // body would take about a second. Only the total limit of 80 ms can end this, after roughly
    // eight bytes. Both limits report the same kind, timedOut, so the pauses have to rule out the
    // idle one.
    for (int i = 0; i < 100; ++i) {
        trickle.send("x").pause(10ms);
    }
    server.enqueue(trickle);
    HttpRequest request = get("/");
    request.idleTimeout = 500ms;
    request.totalTimeout = 80ms;
    const auto response = session.perform(request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::timedOut);
}

TEST_F(HttpSessionTest, CancellationFromAnotherThreadEndsTheTransferPromptly) {
    server.enqueue(ScriptedAnswer().waitForRelease().send("never"));
    CancellationToken token;
    std::thread canceller([&] {
        // Waiting for the request to arrive makes the cancellation hit a transfer under way;
        // without the wait it could come before anything was sent. Should the request never
        // arrive, the token is left alone and perform ends on its own time-out.
        if (server.waitForRequests(1)) {
            token.cancel();
        }
    });
    const auto response = session.perform(get("/"), token);
    // The join has to come before the first ASSERT. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable terminates the process.
    canceller.join();
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::cancelled);
    // The connection is closed, not left waiting for the answer.
    EXPECT_TRUE(server.waitForPeerHangUps(1));
}

TEST_F(HttpSessionTest, CancelledTokenSendsNothing) {
    // One token serves both calls: once cancelled it stays so, and perform and openStream must
    // each notice it.
    CancellationToken token;
    token.cancel();
    const auto response = session.perform(get("/"), token);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::cancelled);
    auto stream = session.openStream(get("/"), token);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error().kind, HttpErrorKind::cancelled);
    // Counting connections is stricter than counting requests, as it also rules out a connection
    // that was opened and then dropped.
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(HttpSessionTest, WarmUpConnectionIsReusedByTheNextRequest) {
    server.enqueue(ScriptedAnswer::response(404, {}, ""));
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    HttpRequest warmUp = get("/");
    warmUp.method = "HEAD";
    warmUp.headers = {{"Connection", "keep-alive"}};
    // The 404 does not matter here. A result is ok when a response arrived, whatever its status,
    // and the warm-up only wants the connection left open.
    ASSERT_TRUE(session.perform(warmUp).ok());
    HttpRequest post = get("/v1/chat/completions");
    post.method = "POST";
    post.body = "{}";
    ASSERT_TRUE(session.perform(post).ok());
    ASSERT_TRUE(session.perform(post).ok());

    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 3u);
    // Equal client ports mean that the requests came over one TCP connection. The single accepted
    // connection below confirms it for the whole test.
    EXPECT_EQ(recorded[0].clientPort, recorded[1].clientPort);
    EXPECT_EQ(recorded[1].clientPort, recorded[2].clientPort);
    EXPECT_EQ(server.acceptedConnections(), 1);
}

TEST_F(HttpSessionTest, SessionsDoNotShareTheirPools) {
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    HttpSession other(directOptions());
    ASSERT_TRUE(session.perform(get("/")).ok());
    ASSERT_TRUE(other.perform(get("/")).ok());
    // The requests run one after the other to the same host, so a shared pool could have served
    // the second over the first one's idle connection and the count would be 1.
    EXPECT_EQ(server.acceptedConnections(), 2);
}

TEST_F(HttpSessionTest, AtMostSixConnectionsPerHost) {
    constexpr int requests = 8;
    for (int i = 0; i < requests; ++i) {
        // Every answer is held until the release, so no connection becomes free early and the
        // number in use can build up to the limit.
        server.enqueue(ScriptedAnswer().waitForRelease().send(
            ScriptedAnswer::head(200, {{"Content-Length", "2"}}) + "ok"));
    }
    // Raised from eight threads at once, hence atomic. They all share one session, so the test
    // also relies on perform being callable concurrently.
    std::atomic<int> succeeded{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < requests; ++i) {
        clients.emplace_back([&] {
            if (session.perform(get("/")).ok()) {
                ++succeeded;
            }
        });
    }
    ASSERT_TRUE(server.waitForRequests(6));
    // A seventh connection would have arrived by now if the pool allowed it.
    EXPECT_FALSE(server.waitForRequests(7, 100ms));
    // From here the six held requests finish, and the two still waiting can go ahead as
    // connections become free. All eight must succeed while the peak stays at six, which shows
    // that requests over the limit are delayed and not refused.
    server.release();
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(succeeded.load(), requests);
    EXPECT_EQ(server.peakOpenConnections(), 6);
}

TEST_F(HttpSessionTest, RedirectsAreFollowedWithinTheirLimits) {
    server.enqueue(ScriptedAnswer::response(302, {{"Location", "/second"}}, "moved"));
    server.enqueue(ScriptedAnswer::response(301, {{"Location", server.baseURL() + "/third"}}, ""));
    server.enqueue(ScriptedAnswer::response(200, {}, "arrived"));
    std::vector<std::pair<std::string, std::string>> hops;
    HttpRequest request = get("/first");
    // The hook sees absolute URLs on both sides. The first Location is only /second, so it must
    // have been resolved against the current URL before the hook was asked.
    request.allowRedirect = [&](const std::string& from, const std::string& to) {
        hops.emplace_back(from, to);
        return true;
    };
    const auto response = session.perform(request);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().body, "arrived");
    // Counts the redirects followed and not the responses received: three answers, two hops. The
    // effective URL is that of the last request.
    EXPECT_EQ(response.value().head.redirectCount, 2);
    EXPECT_EQ(response.value().head.effectiveURL, server.baseURL() + "/third");
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].first, server.baseURL() + "/first");
    EXPECT_EQ(hops[0].second, server.baseURL() + "/second");
}

TEST_F(HttpSessionTest, RedirectsThatAreRefusedStopBeforeTheNextRequest) {
    // In the first two rows the hook agrees and the redirect is still blocked, so its consent does
    // not lift the rule on schemes. In the third the target is an ordinary one and only the hook's
    // refusal stops it.
    const struct {
        const char* name;
        std::string location;
        int maxRedirects;
        bool hookAllows;
        HttpErrorKind expected;
    } cases[] = {
        {"ftp target", "ftp://127.0.0.1/x", 5, true, HttpErrorKind::redirectBlocked},
        {"file target", "file:///etc/passwd", 5, true, HttpErrorKind::redirectBlocked},
        {"hook refuses", "/elsewhere", 5, false, HttpErrorKind::redirectBlocked},
        {"over the hop limit", "/again", 0, true, HttpErrorKind::other},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedHttpServer redirecting;
        redirecting.enqueue(ScriptedAnswer::response(302, {{"Location", entry.location}}, ""));
        // A lure that is served only if the session follows the redirect after all. The count of
        // one request at the end of the loop shows that it was never fetched.
        redirecting.enqueue(ScriptedAnswer::response(200, {}, "should not be fetched"));
        HttpRequest request;
        request.url = redirecting.baseURL() + "/";
        request.maxRedirects = entry.maxRedirects;
        request.allowRedirect = [&](const std::string&, const std::string&) { return entry.hookAllows; };
        const auto response = session.perform(request);
        if (entry.maxRedirects == 0) {
            // Not following: the redirect itself is the answer.
            ASSERT_TRUE(response.ok());
            EXPECT_EQ(response.value().head.statusCode, 302);
        } else {
            ASSERT_FALSE(response.ok());
            EXPECT_EQ(rawValue(response.error().kind), rawValue(entry.expected));
        }
        EXPECT_EQ(redirecting.requests().size(), 1u);
    }
}

TEST_F(HttpSessionTest, TooManyRedirectsFailAfterTheLimit) {
    // With a limit of three, the first request and three followed hops use up all four answers.
    // The fourth answer asks for another hop and is the one that fails, so the server sees four
    // requests and not five. Contrast a limit of zero, where the redirect itself is handed back as
    // a successful response.
    for (int i = 0; i < 4; ++i) {
        server.enqueue(ScriptedAnswer::response(302, {{"Location", "/hop" + std::to_string(i)}}, ""));
    }
    HttpRequest request = get("/");
    request.maxRedirects = 3;
    const auto response = session.perform(request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpErrorKind::tooManyRedirects);
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(HttpSessionTest, RedirectsThatMustStayOnTheirOriginStopAtAnotherOne) {
    // Has the same address as the fixture's server and differs only in its port, which is enough
    // to make it another origin.
    ScriptedHttpServer elsewhere;
    const std::string port = std::to_string(server.port());
    const std::string otherPort = std::to_string(elsewhere.port());
    const struct {
        const char* name;
        std::string location;
        bool stayOnOrigin;
        std::string refusal;  // empty when followed
    } cases[] = {
        {"same origin, relative", "/second", true, ""},
        {"same origin, absolute", "http://127.0.0.1:" + port + "/second", true, ""},
        {"another port", "http://127.0.0.1:" + otherPort + "/second", true,
         "redirect to another origin refused: 127.0.0.1:" + otherPort},
        {"another host name", "http://localhost:" + port + "/second", true,
         "redirect to another origin refused: localhost:" + port},
        {"another scheme", "https://127.0.0.1:" + port + "/second", true,
         "redirect to another origin refused: 127.0.0.1:" + port},
        {"another port, not asked to stay", "http://127.0.0.1:" + otherPort + "/second", false, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Both servers live through all rows and their records keep growing. The difference from
        // this starting count gives the requests of one row: two when the redirect was followed,
        // one when it was refused.
        const std::size_t before = server.requests().size() + elsewhere.requests().size();
        // A 307 keeps the method and the body, so following it sends the posted text again to the
        // new place. That is what staying on the origin is meant to prevent.
        server.enqueue(ScriptedAnswer::response(307, {{"Location", entry.location}}, ""));
        // The second answer is queued only when it will be fetched. After a refusal it would stay
        // in the queue and be served to the first request of the next row.
        if (entry.refusal.empty()) {
            (entry.location.find(otherPort) != std::string::npos ? elsewhere : server)
                .enqueue(ScriptedAnswer::response(200, {}, "arrived"));
        }
        HttpRequest request = get("/first");
        request.method = "POST";
        request.body = "selected text";
        request.redirectsStayOnOrigin = entry.stayOnOrigin;
        const auto response = session.perform(request);
        const std::size_t sent = server.requests().size() + elsewhere.requests().size() - before;
        if (entry.refusal.empty()) {
            ASSERT_TRUE(response.ok()) << response.error().message;
            EXPECT_EQ(response.value().body, "arrived");
            EXPECT_EQ(sent, 2u);
        } else {
            ASSERT_FALSE(response.ok());
            EXPECT_EQ(response.error().kind, HttpErrorKind::redirectBlocked);
            // The message names the host and port of the refused target but neither its scheme nor
            // its path, so the row with another scheme shows the same address that the request
            // came from.
            EXPECT_EQ(response.error().message, entry.refusal);
            EXPECT_EQ(sent, 1u);
        }
    }
}

// A body that runs past its Content-Length, or follows an answer to HEAD, leaves bytes on the
// connection; the next request must not read them as its answer.
TEST_F(HttpSessionTest, ConnectionsHoldingUnreadBytesAreNotReused) {
    const std::string head = ScriptedAnswer::head(200, {{"Content-Length", "2"}});
    // The pause puts the surplus bytes in a separate write, after the part that already completes
    // the response. The first request therefore succeeds, and the surplus reaches a connection
    // that looks idle.
    const struct {
        const char* name;
        std::string method;
        ScriptedAnswer answer;
    } cases[] = {
        {"body past its length", "GET", ScriptedAnswer().send(head + "ok").pause(20ms).send("EXTRA")},
        {"body after a HEAD answer", "HEAD", ScriptedAnswer().send(head).pause(20ms).send("ok")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedHttpServer overrunning;
        overrunning.enqueue(entry.answer);
        overrunning.enqueue(ScriptedAnswer::response(200, {}, "second"));
        overrunning.enqueue(ScriptedAnswer::response(200, {}, "third"));
        HttpRequest request;
        request.url = overrunning.baseURL() + "/";
        request.idleTimeout = 2s;
        request.method = entry.method;
        ASSERT_TRUE(session.perform(request).ok());
        // Waits until the late bytes have been written too. Without this the next request could go
        // out before them, and the test would pass or fail by chance.
        ASSERT_TRUE(overrunning.waitForAnswersWritten(1));

        request.method = "POST";
        request.body = "selected text";
        const auto second = session.perform(request);
        ASSERT_TRUE(second.ok()) << second.error().message;
        EXPECT_EQ(second.value().body, "second");
        const auto third = session.perform(request);
        ASSERT_TRUE(third.ok()) << third.error().message;
        EXPECT_EQ(third.value().body, "third");

        // Sent once, on a new connection, which is then kept.
        const auto requests = overrunning.requests();
        ASSERT_EQ(requests.size(), 3u);
        // The first request had connection 0, so a 1 here means that a new connection was opened
        // for the second request, and the same number for the third means that this one was
        // reused.
        EXPECT_EQ(requests[1].connection, 1);
        EXPECT_EQ(requests[2].connection, 1);
    }
}

// Does without the fixture because that one builds its server with the default address family. In
// a URL an IPv6 address stands in square brackets, as its colons would otherwise run into the
// port, so parsing is exercised here as well as connecting.
TEST(HttpSessionIPv6Test, ServesTheIPv6Loopback) {
    ScriptedHttpServer server(ScriptedHttpServer::Family::ipv6);
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    HttpSession session(directOptions());
    HttpRequest request;
    request.url = server.baseURL() + "/v1";
    const auto response = session.perform(request);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(server.requests().at(0).target, "/v1");
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// A cloud-looking name pinned to the loopback address, so that a wrong route reaches the
// test server and never a name look-up outside this machine.
constexpr const char* cloudHost = "api.cloud-provider.test";

// Target and proxy both run in every test, so a request that takes the wrong route is answered or
// recorded by the other server and does not vanish.
class HttpSessionProxyTest : public ::testing::Test {
  protected:
    ScriptedHttpServer target;
    ScriptedHttpServer proxy;

    // The proxy settings are filled in for every mode, including none. A session in that mode must
    // therefore ignore them, and not merely find them empty.
    HttpSessionOptions options(HttpProxyMode mode, const std::string& noProxy = "") const {
        HttpSessionOptions result;
        result.proxyMode = mode;
        HttpProxyEnvironment environment;
        environment.httpProxy = proxy.baseURL();
        environment.httpsProxy = proxy.baseURL();
        environment.noProxy = noProxy;
        result.proxyEnvironment = environment;
        const std::string port = std::to_string(target.port());
        // Each entry has the form host:port:address and applies to that port only. The second
        // covers the https URL, which names no port and so uses 443.
        result.resolveOverrides = {std::string(cloudHost) + ":" + port + ":127.0.0.1",
                                   std::string(cloudHost) + ":443:127.0.0.1"};
        return result;
    }

    std::string cloudURL(const std::string& path) const {
        return "http://" + std::string(cloudHost) + ":" + std::to_string(target.port()) + path;
    }
};

TEST_F(HttpSessionProxyTest, CloudSessionGoesThroughTheEnvironmentProxy) {
    proxy.enqueue(ScriptedAnswer::json(200, R"({"via":"proxy"})"));
    // Refusing the tunnel is enough for this test: the https request fails, but the CONNECT that
    // came before it has been recorded.
    proxy.enqueue(ScriptedAnswer::response(403, {}, "no tunnels here"));
    HttpSession cloud(options(HttpProxyMode::environment));
    HttpRequest request;
    request.url = cloudURL("/v1/chat/completions");
    const auto response = cloud.perform(request);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().body, R"({"via":"proxy"})");

    request.url = "https://" + std::string(cloudHost) + "/v1/chat/completions";
    EXPECT_FALSE(cloud.perform(request).ok());

    const auto throughProxy = proxy.requests();
    ASSERT_EQ(throughProxy.size(), 2u);
    // For plain http a proxy is given the whole URL as the request target. For https it only
    // learns the host and port to connect to, as the next two checks show.
    EXPECT_EQ(throughProxy[0].target, cloudURL("/v1/chat/completions"));
    EXPECT_EQ(throughProxy[1].method, "CONNECT");
    EXPECT_EQ(throughProxy[1].target, std::string(cloudHost) + ":443");
    EXPECT_TRUE(target.requests().empty());
}

TEST_F(HttpSessionProxyTest, DirectSessionAndNoProxyHostsBypassTheProxy) {
    for (int i = 0; i < 3; ++i) {
        target.enqueue(ScriptedAnswer::json(200, "{}"));
    }
    HttpSession direct(options(HttpProxyMode::none));
    HttpRequest request;
    request.url = target.baseURL() + "/v1/chat/completions";
    ASSERT_TRUE(direct.perform(request).ok());
    request.url = cloudURL("/v1/models");
    ASSERT_TRUE(direct.perform(request).ok());

    // The list is matched against the host in the URL. target.baseURL() uses the loopback address,
    // so this request goes direct although the mode is environment.
    HttpSession cloudWithExceptions(options(HttpProxyMode::environment, "localhost,127.0.0.1"));
    request.url = target.baseURL() + "/api/tags";
    ASSERT_TRUE(cloudWithExceptions.perform(request).ok());

    EXPECT_TRUE(proxy.requests().empty());
    const auto direct_ = target.requests();
    ASSERT_EQ(direct_.size(), 3u);
    EXPECT_EQ(direct_[0].target, "/v1/chat/completions");
    // The override changes only the address that is connected to. The Host header must still carry
    // the name from the URL, together with its port.
    EXPECT_EQ(direct_[1].header("Host"), std::string(cloudHost) + ":" + std::to_string(target.port()));
    EXPECT_EQ(direct_[2].target, "/api/tags");
}

}  // namespace
}  // namespace glimmet

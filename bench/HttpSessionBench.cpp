/*
 * Measures what one HTTP exchange with a scripted loopback server costs: over a bare socket,
 * through HttpSession::perform, and through an opened stream up to its first line. Each benchmark
 * starts its own server and queues one scripted answer ahead of each request. The raw-socket
 * figure is the floor against which the session figures are read. Both session benchmarks make one
 * untimed request before their loop, so connection set-up stays out of the result.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "bench/LoopbackClient.h"
#include "core/net/HttpSession.h"
#include "core/net/LineSplitter.h"
#include "tests/support/ScriptedHttpServer.h"

namespace {

using glimmet::HttpRequest;
using glimmet::HttpSession;
using glimmet::HttpSessionOptions;
using glimmet::testsupport::ScriptedAnswer;
using glimmet::testsupport::ScriptedHttpServer;

const std::string answerBody = R"({"choices":[{"message":{"content":"Hello"}}]})";
const std::string requestBody = R"({"model":"m","messages":[{"role":"user","content":"Hi"}]})";

// No proxy may stand between the session and the loopback server, or its cost would be measured
// too.
HttpSessionOptions direct() {
    HttpSessionOptions options;
    options.proxyMode = glimmet::HttpProxyMode::none;
    return options;
}

HttpRequest post(const ScriptedHttpServer& server) {
    HttpRequest request;
    request.method = "POST";
    request.url = server.baseURL() + "/v1/chat/completions";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = requestBody;
    return request;
}

// The same exchange over a plain socket: what the server and the kernel cost on their own.
void BM_RawSocketRoundTrip(benchmark::State& state) {
    ScriptedHttpServer server;
    LoopbackClient client(server.port());
    if (!client.connected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string request =
        "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(requestBody.size()) + "\r\n\r\n" + requestBody;
    // Only the size of this text is used: receive counts bytes and compares nothing. It has to
    // match what the server writes, since a larger count would leave receive waiting for bytes
    // that never come.
    const std::string answer =
        ScriptedAnswer::head(200, {{"Content-Length", std::to_string(answerBody.size())}}) + answerBody;
    for (auto _ : state) {
        server.enqueue(ScriptedAnswer::response(200, {}, answerBody));
        client.send(request);
        if (!client.receive(answer.size())) {
            state.SkipWithError("connection lost");
        }
    }
}
// Wall time is reported because much of a round trip is spent waiting for the server, which the
// CPU time of this thread would leave out.
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HttpSessionRoundTrip(benchmark::State& state) {
    ScriptedHttpServer server;
    HttpSession session(direct());
    const HttpRequest request = post(server);
    // The warm-up request uses up an answer of its own, apart from those queued in the loop.
    server.enqueue(ScriptedAnswer::response(200, {}, answerBody));
    (void)session.perform(request);  // warm-up: the pool holds the connection
    for (auto _ : state) {
        server.enqueue(ScriptedAnswer::response(200, {}, answerBody));
        auto response = session.perform(request);
        if (!response.ok()) {
            state.SkipWithError(response.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(response.value().body);
    }
}
BENCHMARK(BM_HttpSessionRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// From sending a streamed request to holding its first event line.
void BM_HttpStreamFirstLine(benchmark::State& state) {
    ScriptedHttpServer server;
    HttpSession session(direct());
    const HttpRequest request = post(server);
    const auto streamAnswer = [] {
        return ScriptedAnswer::chunked(
            200, {{"Content-Type", "text/event-stream"}},
            {"data: {\"choices\":[{\"delta\":{\"content\":\"He\"}}]}\n\n", "data: [DONE]\n\n"});
    };
    server.enqueue(streamAnswer());
    (void)session.perform(request);
    for (auto _ : state) {
        server.enqueue(streamAnswer());
        auto stream = session.openStream(request);
        if (!stream.ok()) {
            state.SkipWithError(stream.error().message.c_str());
            break;
        }
        glimmet::HttpLineReader reader(*stream, 1 << 16);
        auto line = reader.next();
        benchmark::DoNotOptimize(line);
        // Only the first line is timed. The rest is read to its end, or to an error, because an
        // HTTP/1.1 connection can carry the next request only after the previous body has been
        // read.
        state.PauseTiming();
        while (true) {
            auto more = reader.next();
            if (!more.ok() || !more->has_value()) {
                break;
            }
        }
        // The reader and the stream are destroyed after this line, so their clean-up counts as
        // timed work.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HttpStreamFirstLine)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

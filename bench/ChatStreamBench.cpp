/*
 * Measures how long the first piece of a streamed chat answer takes to arrive, once over a bare
 * socket and once through the chat client. Both benchmarks start their own scripted server and
 * queue the same answer before each request. Both take their own clock readings and hand them over
 * as manual time, so that what follows the first piece is left out.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/chat/ChatEventStream.h"
#include "bench/LoopbackClient.h"
#include "tests/support/ScriptedHttpServer.h"

// Time to first token of a streamed chat exchange against the loopback test server, and the
// same first byte read over a plain socket: the difference is what the client adds.
namespace {

using glimmet::testsupport::ScriptedAnswer;
using glimmet::testsupport::ScriptedHttpServer;
using Clock = std::chrono::steady_clock;

// Two content deltas and the closing [DONE] event, each ended by the blank line that separates
// server-sent events.
ScriptedAnswer streamAnswer() {
    return ScriptedAnswer::chunked(
        200, {{"Content-Type", "text/event-stream"}},
        {"data: {\"choices\":[{\"delta\":{\"content\":\"Hello\"}}]}\n\n",
         "data: {\"choices\":[{\"delta\":{\"content\":\" there\"}}]}\n\n", "data: [DONE]\n\n"});
}

void BM_RawSocketFirstByte(benchmark::State& state) {
    ScriptedHttpServer server;
    LoopbackClient client(server.port());
    if (!client.connected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string body = R"({"model":"m","stream":true,"messages":[{"role":"user","content":"Hi"}]})";
    // Content-Length is computed from the body, so the body can be edited without touching the
    // header.
    const std::string request =
        "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string answer;
    // The named local keeps the answer alive while its steps are walked. They are joined only for
    // their total length, which receive() is given below.
    const ScriptedAnswer scripted = streamAnswer();
    for (const auto& step : scripted.steps()) {
        answer += step.bytes;
    }
    for (auto _ : state) {
        // Queued before the clock starts, so preparing the answer is not measured.
        server.enqueue(streamAnswer());
        const auto start = Clock::now();
        client.send(request);
        std::optional<Clock::time_point> first;
        if (!client.receive(answer.size(), &first)) {
            state.SkipWithError("connection lost");
        }
        // Only the wait for the first byte is reported; the rest of the answer is read but not
        // counted.
        state.SetIterationTime(std::chrono::duration<double>(first.value_or(start) - start).count());
    }
}
BENCHMARK(BM_RawSocketFirstByte)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChatStreamFirstToken(benchmark::State& state) {
    ScriptedHttpServer server;
    glimmet::HttpSessionOptions options;
    // Without a proxy the client talks to the loopback server directly, as the raw socket does.
    options.proxyMode = glimmet::HttpProxyMode::none;
    const glimmet::ChatTransport transport(glimmet::ChatClientProfile::aiClient,
                                           std::make_shared<glimmet::HttpSession>(options));
    glimmet::PreparedChatRequest prepared;
    prepared.userText = "Hi";
    prepared.endpointURL = *glimmet::URLComponents::parse(server.baseURL() + "/v1/chat/completions");
    prepared.isDirectLocal = true;
    prepared.isPlainHTTP = true;
    prepared.model = "m";
    // Has to come before the first enqueue, or the warm-up request would use up an answer meant
    // for a timed exchange.
    transport.warmupConnection(server.baseURL() + "/v1");  // answered with the 500 of an empty script
    for (auto _ : state) {
        server.enqueue(streamAnswer());
        glimmet::AtomicFlag flag;
        std::optional<Clock::time_point> first;
        const auto start = Clock::now();
        const auto output =
            glimmet::attemptStreamingRequest(transport, prepared, true, flag, [&](const std::string&) {
                // The callback can run once per piece of text; only its first call may set the
                // time, or the last token would be measured.
                if (!first) {
                    first = Clock::now();
                }
            });
        benchmark::DoNotOptimize(output);
        state.SetIterationTime(std::chrono::duration<double>(first.value_or(start) - start).count());
    }
}
BENCHMARK(BM_ChatStreamFirstToken)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

/*
 * Runs a loopback HTTP server and its client in one process, so that both ends of a request are
 * stamped by the same steady clock and can be subtracted. The server's thread stamps a request's
 * first bytes, reads the request to its end and answers; the benchmark thread takes its start time
 * before the call and fetches the stamp once the call is back. A mutex guards the stamp, the one
 * value both threads use while requests run.
 */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/platform/fake/FakeSecretBackend.h"
#include "app/translation/OpenAICompatibleProvider.h"

// Time from translateStreaming() to the first byte of its request reaching the server, with the
// key already cached: what preparing the request (key, endpoint, body) and handing it to the
// connection pool cost.
namespace {

using Clock = std::chrono::steady_clock;

// Answers every request on one kept-alive connection with a short event stream, noting when
// each request's first byte arrived.
class TimingServer {
  public:
    TimingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one; getsockname() below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TimingServer() {
        // Set before the listener is shut down, so that a thread coming back from serve() does not
        // accept again. The shutdown wakes a thread blocked in accept(), but not one in recv():
        // join() returns only once the client has closed its connection.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    Clock::time_point lastArrival() {
        const std::lock_guard lock(mutex_);
        return arrival_;
    }

  private:
    void run() {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            serve(connection);
            ::close(connection);
        }
    }
    void serve(int connection) {
        const std::string events =
            "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n";
        // The length tells the client where the answer ends without a close, which lets the next
        // request reuse the connection.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                                   std::to_string(events.size()) + "\r\n\r\n" + events;
        std::string buffer;
        char chunk[8192];
        for (;;) {
            const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return;
            }
            // An empty buffer means a new request; later chunks of the same one leave the stamp
            // alone.
            if (buffer.empty()) {
                const std::lock_guard lock(mutex_);
                arrival_ = Clock::now();
            }
            buffer.append(chunk, static_cast<std::size_t>(got));
            const auto headEnd = buffer.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                continue;
            }
            std::size_t bodyLength = 0;
            // A match past the head is body text and does not count. 16 is the length of the
            // searched name with its colon and space; without the header the body counts as empty.
            if (const auto at = buffer.find("Content-Length: "); at != std::string::npos && at < headEnd) {
                bodyLength = std::stoul(buffer.substr(at + 16));
            }
            // The 4 is the blank line's own bytes: with the head ending at 150 and a body of 300,
            // the answer waits for 454 bytes.
            if (buffer.size() < headEnd + 4 + bodyLength) {
                continue;
            }
            buffer.clear();
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    Clock::time_point arrival_;
};

void BM_TranslateStreamingToRequestOnWire(benchmark::State& state) {
    // Declared first and so destroyed last, after the provider that connects to it.
    TimingServer server;
    const auto secrets = std::make_shared<glimmet::FakeSecretBackend>();
    const auto keys = std::make_shared<glimmet::KeyStore>(
        secrets, std::filesystem::temp_directory_path() / "glimmet-bench-keys");
    keys->save("sk-bench", glimmet::KeyAccount::openAIAPIKey);
    glimmet::HttpSessionOptions options;
    options.proxyMode = glimmet::HttpProxyMode::none;
    glimmet::OpenAICompatibleProvider provider(keys, std::make_shared<glimmet::HttpSession>(options));
    glimmet::TranslationRequest request;
    request.text = "Guten Morgen, wie geht es dir?";
    request.sourceLanguageCode = "de";
    request.targetLanguageCode = "zh-Hans";
    request.config.openAIBaseURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1";
    request.config.openAIModel = "m";
    // The key belongs to this run's server (the folder outlives runs, the port does not).
    keys->confirmAddress(glimmet::KeyAccount::openAIAPIKey,
                         "http://127.0.0.1:" + std::to_string(server.port()));
    provider.translateStreaming(request, [](const std::string&) {});  // opens the kept-alive connection
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto output = provider.translateStreaming(request, [](const std::string&) {});
        benchmark::DoNotOptimize(output);
        // The stamp was stored before the answer was sent, so it belongs to this request; the time
        // spent reading the answer is left out.
        state.SetIterationTime(std::chrono::duration<double>(server.lastArrival() - start).count());
    }
}
BENCHMARK(BM_TranslateStreamingToRequestOnWire)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

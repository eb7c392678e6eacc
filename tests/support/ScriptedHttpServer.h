#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/net/HttpTypes.h"

namespace glimmet::testsupport {

struct RecordedRequest {
    std::string method;  // "TLS" for a TLS handshake sent to this plain server
    std::string target;  // as written in the request line (absolute when sent to a proxy)
    HttpHeaders headers;
    std::string body;
    int clientPort = 0;
    int connection = 0;  // index of the connection it came on, in order of acceptance

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
};

// One scripted answer: raw bytes written in steps, with pauses, a gate, and the way the
// connection ends. Malformed answers are written the same way as good ones.
class ScriptedAnswer {
  public:
    struct Step {
        enum class Kind { send, pause, waitForRelease };
        Kind kind = Kind::send;
        std::string bytes;
        std::chrono::milliseconds duration{0};
    };
    enum class Ending { keepAlive, close, reset };

    ScriptedAnswer& send(std::string bytes);
    ScriptedAnswer& pause(std::chrono::milliseconds duration);
    // Holds the answer until the server's release() (or until the client hangs up).
    ScriptedAnswer& waitForRelease();
    ScriptedAnswer& thenClose();
    ScriptedAnswer& thenReset();

    // A complete response with Content-Length.
    static ScriptedAnswer response(int status, const HttpHeaders& headers, const std::string& body);
    static ScriptedAnswer json(int status, const std::string& body);
    // A chunked response; each write is one chunk, sent on its own after `gap`. Without the
    // terminating chunk the body is truncated and the connection closed.
    static ScriptedAnswer chunked(int status, const HttpHeaders& headers,
                                  const std::vector<std::string>& writes, bool terminate = true,
                                  std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // A body without length or chunking, ended by closing the connection.
    static ScriptedAnswer untilClose(int status, const HttpHeaders& headers,
                                     const std::vector<std::string>& writes);

    static std::string head(int status, const HttpHeaders& headers);
    static std::string chunk(std::string_view bytes);

    const std::vector<Step>& steps() const { return steps_; }
    Ending ending() const { return ending_; }

  private:
    std::vector<Step> steps_;
    Ending ending_ = Ending::keepAlive;
};

// A small HTTP/1.1 server on the loopback interface only. It records every request and
// answers each with the next scripted answer (500 when none is left).
class ScriptedHttpServer {
  public:
    enum class Family { ipv4, ipv6 };
    explicit ScriptedHttpServer(Family family = Family::ipv4);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int port() const { return port_; }
    std::string host() const;     // "127.0.0.1" or "[::1]"
    std::string baseURL() const;  // "http://" + host + ":" + port

    void enqueue(ScriptedAnswer answer);
    void release();

    std::vector<RecordedRequest> requests() const;
    // Waits (bounded) until that many requests were recorded or connections hung up by the peer.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Waits (bounded) until that many answers were written to the end.
    bool waitForAnswersWritten(std::size_t count,
                               std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    bool waitForPeerHangUps(std::size_t count,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    int acceptedConnections() const;
    int peakOpenConnections() const;

  private:
    struct Connection;
    void acceptLoop();
    void serve(int socket, int index);
    std::optional<RecordedRequest> readRequest(int socket, std::string& buffer);
    // Waits for the duration while watching the socket; false when the peer hung up or the server stops.
    bool waitWatching(int socket, std::chrono::milliseconds duration, bool untilReleased);
    bool play(int socket, const ScriptedAnswer& answer);

    Family family_;
    int listenSocket_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    bool released_ = false;
    std::deque<ScriptedAnswer> answers_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connectionThreads_;
    std::vector<int> openSockets_;
    int accepted_ = 0;
    int open_ = 0;
    int peakOpen_ = 0;
    std::size_t peerHangUps_ = 0;
    std::size_t answersWritten_ = 0;
};

}  // namespace glimmet::testsupport

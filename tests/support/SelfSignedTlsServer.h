#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace glimmet::testsupport {

// A TLS server on 127.0.0.1 with a fresh self-signed certificate for that address. A
// client that verifies certificates must refuse it; one that completes the handshake gets
// "ok" and is counted.
class SelfSignedTlsServer {
  public:
    SelfSignedTlsServer();
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    int port() const { return port_; }
    int completedHandshakes() const { return completed_.load(); }
    int attemptedHandshakes() const { return attempted_.load(); }

  private:
    void run();
    struct State;
    std::unique_ptr<State> state_;
    int listenSocket_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> completed_{0};
    std::atomic<int> attempted_{0};
    std::thread thread_;
};

}  // namespace glimmet::testsupport

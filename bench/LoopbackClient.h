#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A plain TCP client of a loopback test server: the benchmarks measure with it what the server
// and the kernel cost on their own, without the HTTP client.
class LoopbackClient {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LoopbackClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (socket_ < 0) {
            return;
        }
        const int yes = 1;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~LoopbackClient() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return connected_; }

    void send(std::string_view bytes) { ::send(socket_, bytes.data(), bytes.size(), 0); }

    // Reads until `count` bytes have arrived; false when the connection is lost first. The time
    // the first bytes arrived goes to `firstBytesAt` when given.
    bool receive(std::size_t count, std::optional<Clock::time_point>* firstBytesAt = nullptr) {
        std::size_t received = 0;
        while (received < count) {
            const ssize_t n = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                return false;
            }
            if (firstBytesAt != nullptr && !*firstBytesAt) {
                *firstBytesAt = Clock::now();
            }
            received += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int socket_;
    bool connected_ = false;
    std::array<char, 8192> buffer_{};
};

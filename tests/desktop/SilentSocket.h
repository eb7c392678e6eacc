// A speech service's socket that takes connections and never reads from them: what a hung
// service looks like to its clients. And one that stops reading after the greeting: what a
// service going away looks like to a client that writes.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace glimmet::rig {

// A Unix socket that takes connections and never reads from them.
class SilentSocket {
  public:
    explicit SilentSocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 8) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listening() const { return listening_; }
    const std::string& path() const { return path_; }

    int descriptor() const { return fd_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
};

// Takes each connection, reads its first line, shuts its reading side and only then answers that
// line as accepted: the client's next write fails with a broken pipe, while its reads still wait.
class UnreadingSocket {
  public:
    explicit UnreadingSocket(std::string path) : socket_(std::move(path)) {
        if (socket_.listening()) {
            thread_ = std::thread([this] {
                int connection = -1;
                while ((connection = ::accept(socket_.descriptor(), nullptr, nullptr)) >= 0) {
                    accepted_.push_back(connection);
                    std::string line;
                    char byte = 0;
                    while (line.find("\r\n") == std::string::npos && ::read(connection, &byte, 1) == 1) {
                        line += byte;
                    }
                    ::shutdown(connection, SHUT_RD);
                    const std::string_view accepted = "208 OK CLIENT NAME SET\r\n";
                    [[maybe_unused]] const auto written =
                        ::write(connection, accepted.data(), accepted.size());
                }
            });
        }
    }
    ~UnreadingSocket() {
        // Wakes the accept above.
        ::shutdown(socket_.descriptor(), SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const int connection : accepted_) {
            ::close(connection);
        }
    }
    UnreadingSocket(const UnreadingSocket&) = delete;
    UnreadingSocket& operator=(const UnreadingSocket&) = delete;

    bool listening() const { return socket_.listening(); }
    const std::string& path() const { return socket_.path(); }

  private:
    SilentSocket socket_;
    std::thread thread_;
    std::vector<int> accepted_;
};

}  // namespace glimmet::rig

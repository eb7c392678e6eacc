#include "app/platform/linux/DictdLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

using DictdClock = std::chrono::steady_clock;

class DictdConnection {
  public:
    DictdConnection(std::uint16_t port, DictdClock::time_point deadline) : deadline_(deadline) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected_ = true;
        } else if (errno == EINPROGRESS && wait(POLLOUT)) {
            int error = 0;
            socklen_t size = sizeof error;
            connected_ = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ~DictdConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    DictdConnection(const DictdConnection&) = delete;
    DictdConnection& operator=(const DictdConnection&) = delete;

    bool isConnected() const { return connected_; }

    bool send(const std::string& line) {
        std::size_t sent = 0;
        while (sent < line.size()) {
            if (!wait(POLLOUT)) {
                return false;
            }
            const auto n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One line without its CR LF; none at the deadline, at the end or past 64 KiB of input.
    std::optional<std::string> readLine() {
        while (true) {
            if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
                auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            if (received_ > 65536 || !wait(POLLIN)) {
                return std::nullopt;
            }
            char chunk[4096];
            const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return std::nullopt;
            }
            received_ += static_cast<std::size_t>(n);
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    bool wait(short events) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - DictdClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && (p.revents & (events | POLLHUP)) != 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    DictdClock::time_point deadline_;
    std::string buffer_;
    std::size_t received_ = 0;
};

int statusOf(const std::string& line) {
    if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9') {
        return -1;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

DictdLookup::DictdLookup(std::uint16_t port, std::chrono::milliseconds timeout)
    : port_(port), timeout_(timeout) {}

std::string DictdLookup::defineCommand(const std::string& text) {
    if (text.empty() || !utf8::isValid(text)) {
        return {};
    }
    std::string quoted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return {};
        }
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    auto command = "DEFINE * \"" + quoted + "\"\r\n";
    return command.size() > 1024 ? std::string{} : command;
}

bool DictdLookup::hasDefinition(const std::string& text) {
    const auto command = defineCommand(text);
    if (command.empty()) {
        return false;
    }
    DictdConnection connection(port_, DictdClock::now() + timeout_);
    if (!connection.isConnected()) {
        return false;
    }
    const auto banner = connection.readLine();
    if (!banner || statusOf(*banner) != 220 || !connection.send(command)) {
        return false;
    }
    bool defined = false;
    while (const auto line = connection.readLine()) {
        const int status = statusOf(*line);
        if (status == 150) {
            continue;
        }
        if (status == 151) {
            // The definition's text, up to a line of a single dot.
            while (const auto body = connection.readLine()) {
                if (*body == ".") {
                    break;
                }
                if (body->find_first_not_of(" \t") != std::string::npos) {
                    defined = true;
                }
            }
            continue;
        }
        break;  // 250 after the definitions, or 552 (no match) and other refusals
    }
    connection.send("QUIT\r\n");
    return defined;
}

}  // namespace glimmet

/*
 * Plays prepared HTTP answers to real clients over the loopback interface and records what they
 * asked. One thread accepts connections and starts a further thread for each, which reads a
 * request, takes the next answer from a queue shared by all connections, and plays its steps of
 * bytes, pauses and waits. The mutex guards the queue, the recorded requests, the counters and the
 * list of open sockets, and the condition variable wakes tests that wait for a count. Queue an
 * answer before the client sends its request, because a request that finds the queue empty gets a
 * 500.
 */
#include "tests/support/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace glimmet::testsupport {

namespace {

std::string reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 422:
            return "Unprocessable Entity";
        case 500:
            return "Internal Server Error";
        // Any other code still gets a word, so the status line keeps its three parts.
        default:
            return "Status";
    }
}

// Repeats until all bytes are handed over, since send may take only part of them. False means the
// connection can take no more.
bool sendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error result; otherwise
        // SIGPIPE would end the whole test process.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Changes ASCII letters only, independent of the locale: 'A' is 65 and becomes 97, 'a'.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return text;
}

}  // namespace

// Adds a step and returns the answer itself, so that calls can be chained; play() runs the steps
// in the order they were added.
ScriptedAnswer& ScriptedAnswer::send(std::string bytes) {
    steps_.push_back({Step::Kind::send, std::move(bytes), {}});
    return *this;
}

ScriptedAnswer& ScriptedAnswer::pause(std::chrono::milliseconds duration) {
    steps_.push_back({Step::Kind::pause, {}, duration});
    return *this;
}

// Holds the answer until the server's release() is called. The server does not take a release
// back, so later steps of this kind pass at once.
ScriptedAnswer& ScriptedAnswer::waitForRelease() {
    steps_.push_back({Step::Kind::waitForRelease, {}, {}});
    return *this;
}

// The ending applies after the last step, wherever it stands in the chain, and a later call
// replaces an earlier one.
ScriptedAnswer& ScriptedAnswer::thenClose() {
    ending_ = Ending::close;
    return *this;
}

ScriptedAnswer& ScriptedAnswer::thenReset() {
    ending_ = Ending::reset;
    return *this;
}

std::string ScriptedAnswer::head(int status, const HttpHeaders& headers) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    for (const auto& header : headers) {
        text += header.name + ": " + header.value + "\r\n";
    }
    return text + "\r\n";
}

// Frames bytes as one chunk, with the size in hexadecimal. For 26 bytes the loop puts 'a' (26 % 16
// = 10) first and then '1' before it, giving "1a". An empty input gives size "0", which ends a
// chunked body, so it is no way to send an empty piece.
std::string ScriptedAnswer::chunk(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string size;
    std::size_t n = bytes.size();
    do {
        size.insert(size.begin(), digits[n % 16]);
        n /= 16;
    } while (n != 0);
    return size + "\r\n" + std::string(bytes) + "\r\n";
}

ScriptedAnswer ScriptedAnswer::response(int status, const HttpHeaders& headers, const std::string& body) {
    HttpHeaders all = headers;
    // Added to whatever the caller passes, so the given headers should not hold a length already.
    all.push_back({"Content-Length", std::to_string(body.size())});
    ScriptedAnswer answer;
    answer.send(head(status, all) + body);
    return answer;
}

ScriptedAnswer ScriptedAnswer::json(int status, const std::string& body) {
    return response(status, {{"Content-Type", "application/json"}}, body);
}

ScriptedAnswer ScriptedAnswer::chunked(int status, const HttpHeaders& headers,
                                       const std::vector<std::string>& writes, bool terminate,
                                       std::chrono::milliseconds gap) {
    HttpHeaders all = headers;
    all.push_back({"Transfer-Encoding", "chunked"});
    ScriptedAnswer answer;
    answer.send(head(status, all));
    for (const auto& write : writes) {
        // The pause comes before every chunk, the first one included, so the head arrives alone.
        if (gap.count() > 0) {
            answer.pause(gap);
        }
        answer.send(chunk(write));
    }
    if (terminate) {
        answer.send("0\r\n\r\n");
    } else {
        // Without the closing zero chunk the client sees the connection end in the middle of the
        // body.
        answer.thenClose();
    }
    return answer;
}

ScriptedAnswer ScriptedAnswer::untilClose(int status, const HttpHeaders& headers,
                                          const std::vector<std::string>& writes) {
    HttpHeaders all = headers;
    // No length is sent, so the client knows the end of the body only by the close.
    all.push_back({"Connection", "close"});
    ScriptedAnswer answer;
    answer.send(head(status, all));
    for (const auto& write : writes) {
        answer.send(write);
    }
    answer.thenClose();
    return answer;
}

ScriptedHttpServer::ScriptedHttpServer(Family family) : family_(family) {
    const int domain = family == Family::ipv4 ? AF_INET : AF_INET6;
    listenSocket_ = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The pipe exists to wake the accept thread, which waits in poll without a time limit.
    if (listenSocket_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create the test server's sockets");
    }
    const int yes = 1;
    ::setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound = -1;
    if (family == Family::ipv4) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, so servers in parallel test runs do not collide;
        // the number is read back below.
        address.sin_port = 0;
        bound = ::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        ::setsockopt(listenSocket_, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = 0;
        bound = ::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // From here on the system queues connections, so a client may connect before the accept thread
    // is running.
    if (bound != 0 || ::listen(listenSocket_, 64) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    // Large enough for either family; the cast below picks the matching layout.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = family == Family::ipv4 ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                   : ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    // Started last, as the thread uses the listening socket and the pipe at once.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Stops in a fixed order: mark as stopping and shut the open sockets so that blocked reads return,
// wake the accept thread and join it, then join the connection threads. Descriptors are closed
// only when no thread uses them.
ScriptedHttpServer::~ScriptedHttpServer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int socket : openSockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    changed_.notify_all();
    const char byte = 0;
    (void)!::write(wakePipe_[1], &byte, 1);
    acceptThread_.join();
    // With the accept thread gone no further thread can be added. They are joined outside the
    // lock, because each needs the mutex to finish.
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        threads.swap(connectionThreads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ::close(listenSocket_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string ScriptedHttpServer::host() const {
    // An IPv6 address needs brackets in a URL to set it apart from the port.
    return family_ == Family::ipv4 ? "127.0.0.1" : "[::1]";
}

std::string ScriptedHttpServer::baseURL() const {
    return "http://" + host() + ":" + std::to_string(port_);
}

// Answers are used in the order they were queued, whatever the target and on whichever connection
// the request comes.
void ScriptedHttpServer::enqueue(ScriptedAnswer answer) {
    const std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void ScriptedHttpServer::release() {
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

// Counts all requests since the server started, not since this call. False means the limit passed
// first.
bool ScriptedHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

// An answer counts once its last step has been played, which says that the bytes were handed to
// the system, not that the client has read them.
bool ScriptedHttpServer::waitForAnswersWritten(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return answersWritten_ >= count; });
}

// Counts connections the client ended, while waiting for a request or during an answer; those
// ended by this server's own shutdown are left out.
bool ScriptedHttpServer::waitForPeerHangUps(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return peerHangUps_ >= count; });
}

int ScriptedHttpServer::acceptedConnections() const {
    const std::lock_guard lock(mutex_);
    return accepted_;
}

int ScriptedHttpServer::peakOpenConnections() const {
    const std::lock_guard lock(mutex_);
    return peakOpen_;
}

void ScriptedHttpServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenSocket_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the listening socket, so a stop wins over a connection waiting at the
        // same time. The byte is never read, so the pipe stays readable.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int socket = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        // Sends small writes at once, so the pauses between scripted pieces are seen by the client
        // instead of the pieces being merged.
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const std::lock_guard lock(mutex_);
        // A connection can be accepted just as the destructor sets the flag. Its socket would miss
        // the shutdown there, so it is closed here and gets no thread.
        if (stopping_) {
            ::close(socket);
            return;
        }
        // Connections are numbered from 0 in the order they were accepted; the number is stored
        // with each request, so a test can see which ones shared a connection.
        const int index = accepted_++;
        ++open_;
        peakOpen_ = std::max(peakOpen_, open_);
        openSockets_.push_back(socket);
        connectionThreads_.emplace_back([this, socket, index] { serve(socket, index); });
    }
}

// Serves one connection until an answer ends it, the client leaves or the server stops. An answer
// with no close or reset leads back to reading the next request.
void ScriptedHttpServer::serve(int socket, int index) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length);
    const int clientPort = peer.ss_family == AF_INET
                               ? ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port)
                               : ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
    // Kept across requests: bytes that arrive beyond the end of one request are the start of the
    // next.
    std::string buffer;
    bool peerHungUp = false;
    for (;;) {
        auto request = readRequest(socket, buffer);
        if (!request) {
            peerHungUp = true;
            break;
        }
        request->clientPort = clientPort;
        request->connection = index;
        ScriptedAnswer answer;
        {
            const std::lock_guard lock(mutex_);
            // Recorded before the answer is played, so waitForRequests returns while an answer is
            // still held back.
            requests_.push_back(*request);
            if (answers_.empty()) {
                // A request too many gets a visible failure instead of leaving the client waiting.
                answer = ScriptedAnswer::response(500, {{"Connection", "close"}}, "no scripted answer");
                answer.thenClose();
            } else {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        changed_.notify_all();
        if (!play(socket, answer)) {
            peerHungUp = true;
            break;
        }
        {
            const std::lock_guard lock(mutex_);
            ++answersWritten_;
        }
        changed_.notify_all();
        if (answer.ending() == ScriptedAnswer::Ending::reset) {
            // Lingering with a time of zero makes the close below drop the connection with a reset
            // instead of an orderly end.
            const linger hard{1, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            break;
        }
        // Closes only the sending side first, so the client sees the end of the data, then gives
        // it up to 200 ms to hang up.
        if (answer.ending() == ScriptedAnswer::Ending::close) {
            ::shutdown(socket, SHUT_WR);
            // Let the client read to the end before the socket goes away.
            waitWatching(socket, std::chrono::milliseconds(200), false);
            break;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // Taken off the list before the close: the system may reuse the number at once, and the
        // destructor must not shut down someone else's socket.
        openSockets_.erase(std::remove(openSockets_.begin(), openSockets_.end(), socket), openSockets_.end());
        --open_;
        if (peerHungUp && !stopping_) {
            ++peerHangUps_;
        }
    }
    ::close(socket);
    changed_.notify_all();
}

// Takes exactly one request off the front of `buffer`, reading more as needed. Empty when the
// connection ends before the request is complete.
std::optional<RecordedRequest> ScriptedHttpServer::readRequest(int socket, std::string& buffer) {
    const auto fill = [&]() {
        char chunk[16384];
        for (;;) {
            const ssize_t received = ::recv(socket, chunk, sizeof chunk, 0);
            if (received < 0 && errno == EINTR) {
                continue;
            }
            if (received <= 0) {
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(received));
            return true;
        }
    };
    if (buffer.empty() && !fill()) {
        return std::nullopt;
    }
    if (static_cast<unsigned char>(buffer.front()) == 0x16) {
        // A TLS handshake sent to this plain server: recorded, then answered in plain text.
        RecordedRequest handshake;
        handshake.method = "TLS";
        // Holds only what the first reads brought, as nothing tells this server where the
        // handshake ends.
        handshake.body = std::move(buffer);
        buffer.clear();
        return handshake;
    }
    std::size_t headEnd = std::string::npos;
    // Searches the whole buffer after each read, so a blank line split across two reads is still
    // found.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) {
            return std::nullopt;
        }
    }
    RecordedRequest request;
    const std::string head = buffer.substr(0, headEnd);
    buffer.erase(0, headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    // For "GET /feed.json HTTP/1.1" the spaces are at 3 and 14, so the target is the 14 - 3 - 1 =
    // 10 characters from position 4.
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // The blank line was cut off with the head, so the last header has no line end after it: it
    // runs to the end of the text and finishes the loop. A request without headers skips the loop.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        // Names stay as the client wrote them, and repeated headers are kept in order.
        request.headers.push_back({line.substr(0, colon), value});
    }
    std::size_t bodyLength = 0;
    if (const auto length = request.header("Content-Length")) {
        bodyLength = std::stoul(*length);
    }
    // Goes before the length: a chunked request returns from this branch and its Content-Length is
    // not used.
    if (lower(request.header("Transfer-Encoding").value_or("")) == "chunked") {
        // Chunked request bodies: read chunk by chunk.
        for (;;) {
            std::size_t sizeEnd = std::string::npos;
            while ((sizeEnd = buffer.find("\r\n")) == std::string::npos) {
                if (!fill()) {
                    return std::nullopt;
                }
            }
            const std::size_t size = std::stoul(buffer.substr(0, sizeEnd), nullptr, 16);
            // Size line, data and the line end after each must all be there. "5\r\nhello\r\n" has
            // its size end at 1 and needs 1 + 2 + 5 + 2 = 10 bytes; the data starts at position 3.
            while (buffer.size() < sizeEnd + 2 + size + 2) {
                if (!fill()) {
                    return std::nullopt;
                }
            }
            request.body += buffer.substr(sizeEnd + 2, size);
            buffer.erase(0, sizeEnd + 2 + size + 2);
            // The zero chunk is taken off the buffer before the loop ends, so it cannot be
            // mistaken for the next request.
            if (size == 0) {
                break;
            }
        }
        return request;
    }
    while (buffer.size() < bodyLength) {
        if (!fill()) {
            return std::nullopt;
        }
    }
    request.body = buffer.substr(0, bodyLength);
    // Removes just this body; what follows stays for the next call.
    buffer.erase(0, bodyLength);
    return request;
}

// Waits while keeping an eye on the client. True when the time is up or, with `untilReleased`,
// when release() was called, in which case `duration` plays no part; false when the client hung up
// or the server is stopping.
bool ScriptedHttpServer::waitWatching(int socket, std::chrono::milliseconds duration, bool untilReleased) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return false;
            }
            if (untilReleased && released_) {
                return true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!untilReleased && now >= deadline) {
            return true;
        }
        // Waits in slices of at most 5 ms, because poll notices the socket but not the flags
        // checked above.
        int slice = 5;
        if (!untilReleased) {
            // Rounded up, so with 2.3 ms left it waits 3 ms; rounding down would end in calls with
            // a wait of 0 that only burn time.
            slice = static_cast<int>(
                std::min<long long>(5, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
        }
        pollfd fd{socket, POLLIN | POLLRDHUP, 0};
        const int ready = ::poll(&fd, 1, slice);
        if (ready > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            char byte = 0;
            // Looks at the next byte without taking it. Bytes still unread mean that the client
            // sent something before it closed, and that is not treated as a hang-up.
            if (::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
                return false;
            }
        }
    }
}

// False as soon as a step fails, which leaves the remaining steps unplayed and the answer out of
// the written count.
bool ScriptedHttpServer::play(int socket, const ScriptedAnswer& answer) {
    for (const auto& step : answer.steps()) {
        switch (step.kind) {
            case ScriptedAnswer::Step::Kind::send:
                if (!sendAll(socket, step.bytes)) {
                    return false;
                }
                break;
            case ScriptedAnswer::Step::Kind::pause:
                if (!waitWatching(socket, step.duration, false)) {
                    return false;
                }
                break;
            case ScriptedAnswer::Step::Kind::waitForRelease:
                if (!waitWatching(socket, {}, true)) {
                    return false;
                }
                break;
        }
    }
    return true;
}

}  // namespace glimmet::testsupport

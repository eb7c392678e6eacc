/*
 * Looks a text up in a dictd server on the loopback address, over one short-lived connection per
 * question. A socket wrapper does the non-blocking connect, the sends and the line reads, with a
 * single deadline shared by all of them. The lookup reads the greeting first, sends one DEFINE
 * command, and then walks the numbered status lines and dot-ended bodies of the answer. The
 * yes-or-no question and the full one share that walk: the first stops at the first line of real
 * content, the second collects whole entries.
 */
#include "app/platform/linux/DictdLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/support/UniqueFd.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

using DictdClock = std::chrono::steady_clock;

// Each step waits only for what is left before the one deadline: with 300 ms in all, a connect
// that takes 100 ms leaves 200 ms for the greeting and the answer. The constructor reports failure
// through isConnected(), so callers ask that before they send or read.
class DictdConnection {
  public:
    DictdConnection(std::uint16_t port, DictdClock::time_point deadline) : deadline_(deadline) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd_.valid()) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected_ = true;
        } else if (errno == EINPROGRESS && wait(POLLOUT)) {
            // A refused connect also makes the socket writable, so the wait alone proves nothing;
            // SO_ERROR tells how the connect ended.
            int error = 0;
            socklen_t size = sizeof error;
            connected_ = ::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (connected_) {
            // Without this, a small command could be held back until earlier data is acknowledged.
            const int on = 1;
            ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            acknowledgeAtOnce();
        }
    }
    bool isConnected() const { return connected_; }

    bool send(const std::string& line) {
        std::size_t sent = 0;
        while (sent < line.size()) {
            if (!wait(POLLOUT)) {
                return false;
            }
            // The socket may take only part of the line, hence the loop. MSG_NOSIGNAL turns a
            // closed peer into an error return; a plain send would raise SIGPIPE, which ends the
            // process by default.
            const auto n = ::send(fd_.get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // One line without its CR LF; none at the deadline, at the end or past 256 KiB of input.
    std::optional<std::string> readLine() {
        while (true) {
            // Lines already buffered are handed out before anything is received, since one chunk
            // can hold several. They still come out after the deadline or the input limit has
            // passed.
            if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
                auto line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            // Tested before each receive, so the last chunk may go over the limit by up to 4096
            // bytes.
            if (received_ > 262144 || !wait(POLLIN)) {
                return std::nullopt;
            }
            char chunk[4096];
            const auto n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            // Zero is the server closing the connection; a last line that lacks its CR LF is
            // dropped.
            if (n <= 0) {
                return std::nullopt;
            }
            received_ += static_cast<std::size_t>(n);
            acknowledgeAtOnce();
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

  private:
    // dictd writes an answer in several small pieces, each held back until the one before is
    // acknowledged: a delayed acknowledgement would add 40 ms per piece. Linux clears the flag
    // again after a while, so it is set after every read.
    void acknowledgeAtOnce() {
        const int on = 1;
        ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    // True when the socket is ready for `events` before the deadline. Less than a whole
    // millisecond left counts as too late, and a negative number never reaches poll, which would
    // take it as no time limit.
    bool wait(short events) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - DictdClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd_.get(), events, 0};
        // A hang-up counts as ready too, so that a read can still fetch what arrived before it.
        return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && (p.revents & (events | POLLHUP)) != 0;
    }

    UniqueFd fd_;
    bool connected_ = false;
    DictdClock::time_point deadline_;
    std::string buffer_;
    // All bytes received over the connection, not what `buffer_` holds now: taking lines out does
    // not lower it.
    std::size_t received_ = 0;
};

// The three-digit code a status line starts with, or -1, which matches no code: "220 hello" gives
// 2 * 100 + 2 * 10 + 0 = 220.
int statusOf(const std::string& line) {
    if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9') {
        return -1;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The line holds only the looked-up text, ignoring case and surrounding spaces.
bool dictdIsHeadwordLine(std::string_view line, std::string_view text) {
    const auto begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return false;
    }
    // For "  Cat " the first letter is at 2 and the last at 4, so 4 + 1 - 2 = 3 characters remain.
    // Only the line is trimmed; `text` is compared with its spaces.
    const auto trimmed = line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
    return utf8::asciiLowercased(trimmed) == utf8::asciiLowercased(text);
}

}  // namespace

DictdLookup::DictdLookup(std::uint16_t port, std::chrono::milliseconds probeTimeout,
                         std::chrono::milliseconds definitionTimeout,
                         std::optional<std::string> serverProgram)
    : port_(port),
      probeTimeout_(probeTimeout),
      definitionTimeout_(definitionTimeout),
      serverProgram_(std::move(serverProgram)) {}

DictionaryLookup::ServerState DictdLookup::serverState() {
    DictdConnection connection(port_, DictdClock::now() + probeTimeout_);
    if (connection.isConnected()) {
        const auto banner = connection.readLine();
        // Something else may listen on this port: without the 220 greeting the search for the
        // program decides.
        if (banner && statusOf(*banner) == 220) {
            connection.send("QUIT\r\n");
            return ServerState::running;
        }
    }
    // Debian's package puts the server in /usr/sbin, outside a user's PATH.
    std::error_code error;
    const std::vector<std::string> places =
        serverProgram_
            ? std::vector<std::string>{*serverProgram_}
            : std::vector<std::string>{"/usr/sbin/dictd", "/usr/bin/dictd", "/usr/local/sbin/dictd"};
    for (const std::string& place : places) {
        // With the error code passed, a path that is missing or cannot be examined is a plain no,
        // not an exception.
        if (std::filesystem::is_regular_file(place, error)) {
            return ServerState::stopped;
        }
    }
    return ServerState::notInstalled;
}

// The text goes in as a quoted string with quotes and backslashes escaped: a "b" is sent as DEFINE
// * "a \"b\"". The star asks all databases.
std::string DictdLookup::defineCommand(const std::string& text) {
    if (text.empty() || !utf8::isValid(text)) {
        return {};
    }
    std::string quoted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A CR or LF would end the command early, and the server would read the rest as another
        // one.
        if (byte < 0x20 || byte == 0x7f) {
            return {};
        }
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    auto command = "DEFINE * \"" + quoted + "\"\r\n";
    // The limit covers the whole line: 10 bytes before the text and 3 after it leave 1011 for the
    // text, escapes included.
    return command.size() > 1024 ? std::string{} : command;
}

bool DictdLookup::hasDefinition(const std::string& text) {
    return query(text, probeTimeout_, false).has_value();
}

std::optional<std::string> DictdLookup::definition(const std::string& text) {
    const std::vector<Entry> found = entries(text);
    if (found.empty()) {
        return std::nullopt;
    }
    std::string definitions;
    for (const Entry& entry : found) {
        definitions += (definitions.empty() ? "" : "\n\n") + entry.text;
    }
    return definitions;
}

std::vector<DictionaryLookup::Entry> DictdLookup::entries(const std::string& text) {
    return query(text, definitionTimeout_, true).value_or(std::vector<Entry>{});
}

// A present but empty list is the yes of the short question; hasDefinition() looks only at whether
// there is a value. A text that cannot be sent is turned away before a connection is opened.
std::optional<std::vector<DictionaryLookup::Entry>> DictdLookup::query(const std::string& text,
                                                                       std::chrono::milliseconds timeout,
                                                                       bool wholeText) const {
    const auto command = defineCommand(text);
    if (command.empty()) {
        return std::nullopt;
    }
    DictdConnection connection(port_, DictdClock::now() + timeout);
    if (!connection.isConnected()) {
        return std::nullopt;
    }
    const auto banner = connection.readLine();
    if (!banner || statusOf(*banner) != 220 || !connection.send(command)) {
        return std::nullopt;
    }
    std::vector<Entry> found;
    bool defined = false;
    // Also ends when no further line comes in time; entries completed by then are kept.
    while (const auto line = connection.readLine()) {
        const int status = statusOf(*line);
        if (status == 150) {
            continue;
        }
        if (status != 151) {
            break;  // 250 after the definitions, or 552 (no match) and other refusals
        }
        // The server's headword, database and its title: 151 "word" database "description".
        std::string headword = text;
        std::string database;
        std::string description;
        // For 151 "cat" animals "Animal Names" this gives cat, animals and Animal Names. A part
        // that is absent keeps its default: the asked text as headword, the others empty.
        if (const auto open = line->find('"'); open != std::string::npos) {
            if (const auto close = line->find('"', open + 1); close != std::string::npos) {
                headword = line->substr(open + 1, close - open - 1);
                const auto nameStart = line->find_first_not_of(' ', close + 1);
                const auto nameEnd = nameStart == std::string::npos ? nameStart : line->find(' ', nameStart);
                if (nameStart != std::string::npos) {
                    database = line->substr(
                        nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart);
                }
                if (const auto titleOpen = line->find('"', close + 1); titleOpen != std::string::npos) {
                    // The last quote on the line closes the title, so quotes inside it stay. A
                    // lone quote is found by both searches and gives no title.
                    if (const auto titleClose = line->rfind('"'); titleClose > titleOpen) {
                        description = line->substr(titleOpen + 1, titleClose - titleOpen - 1);
                    }
                }
            }
        }
        // One database's entry, up to a line of a single dot; a doubled leading dot is unstuffed.
        std::string entry;
        bool complete = false;
        bool first = true;
        while (const auto body = connection.readLine()) {
            if (*body == ".") {
                complete = true;
                break;
            }
            // Only one dot goes: "..a" becomes ".a". The view points into `body`, so it holds for
            // this pass of the loop only.
            const std::string_view content =
                body->starts_with("..") ? std::string_view(*body).substr(1) : *body;
            // Most dictionaries repeat the headword alone on the entry's first line.
            const bool repeatsHeadword =
                first && (dictdIsHeadwordLine(content, headword) || dictdIsHeadwordLine(content, text));
            // Cleared even after a blank first line: a headword further down is part of the text
            // and stays.
            first = false;
            if (repeatsHeadword) {
                continue;
            }
            // Blank lines and the repeated headword do not count, so an entry made of nothing else
            // is no definition.
            if (content.find_first_not_of(" \t") != std::string_view::npos) {
                defined = true;
                if (!wholeText) {
                    break;
                }
            }
            entry.append(content);
            entry.push_back('\n');
        }
        if (!wholeText && defined) {
            break;
        }
        if (!complete) {
            break;  // cut off mid-entry: only the whole entries before it count
        }
        // Trailing blanks go, but at the front only line breaks, which keeps the first line's
        // indentation: "\n  a\n\n" becomes "  a".
        const auto end = entry.find_last_not_of(" \t\n");
        const auto begin = entry.find_first_not_of("\n");
        if (end != std::string::npos) {
            std::string body = entry.substr(begin, end + 1 - begin);
            found.push_back({std::move(database), utf8::repaired(description), utf8::repaired(headword),
                             utf8::isValid(body) ? std::move(body) : utf8::repaired(body)});
        }
    }
    connection.send("QUIT\r\n");
    if (!defined) {
        return std::nullopt;
    }
    if (!wholeText) {
        return std::vector<Entry>{};
    }
    // Content was seen, but the answer broke off before its first entry was complete.
    if (found.empty()) {
        return std::nullopt;
    }
    return found;
}

}  // namespace glimmet

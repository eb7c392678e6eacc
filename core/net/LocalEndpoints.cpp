/*
 * Judges from the text of a host or URL, without resolving names, whether a server is local,
 * whether it needs an API key and how to name it in messages. It also races a slow request to a
 * local server against a TCP probe. The Watchdog waits on its own thread, probes once, and cancels
 * the operation's token if the probe fails before the operation has finished. One mutex settles
 * which side came first, and the caller must collect that verdict after the operation returns.
 */
#include "core/net/LocalEndpoints.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Utf8.h"

namespace glimmet::LocalEndpoints {

namespace {

std::string_view withoutTrailingDots(std::string_view text) {
    while (!text.empty() && text.back() == '.') {
        text.remove_suffix(1);
    }
    return text;
}

// At most three digits are read, so the value stays at 999 or less and cannot overflow. Signs and
// blanks are refused, and "256" fails the last test.
std::optional<int> octet(std::string_view part) {
    if (part.empty() || part.size() > 3) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

bool isPrivateIPv4(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() != 4) {
        return false;
    }
    int octets[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto value = octet(parts[i]);
        if (!value) {
            return false;
        }
        octets[i] = *value;
    }
    const int first = octets[0];
    const int second = octets[1];
    return first == 10 || first == 127 || (first == 169 && second == 254) ||
           (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

std::optional<std::string> hostOf(std::string_view text, std::string_view assumedScheme) {
    std::string url(unicode::trimWhitespaceAndNewlines(text));
    if (url.empty()) {
        return std::nullopt;
    }
    if (url.find("://") == std::string::npos) {
        url = std::string(assumedScheme) + "://" + url;
    }
    const auto parsed = URLComponents::parse(url);
    if (!parsed || !parsed->host || parsed->host->empty()) {
        return std::nullopt;
    }
    return parsed->host;
}

std::string withoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

}  // namespace

bool isDirectLocalHost(std::string_view host) {
    std::string text = utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(host));
    // Brackets go before the trailing dots, and both before the comparisons, so "[::1]" and
    // "LocalHost." match the plain spellings below.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    const std::string_view bare = withoutTrailingDots(text);
    if (bare.empty()) {
        return false;
    }
    if (bare == "localhost" || bare == "127.0.0.1" || bare == "::1" || bare == "0.0.0.0" ||
        bare.ends_with(".local")) {
        return true;
    }
    // The prefixes are tested only on text with a colon, that is on IPv6 addresses; otherwise a
    // DNS name such as "fdexample.com" would count as local.
    if (bare.find(':') != std::string_view::npos) {
        return bare.starts_with("fe80:") || bare.starts_with("fc") || bare.starts_with("fd");
    }
    return isPrivateIPv4(bare);
}

bool isLocalOrLANBaseURL(std::string_view baseURL) {
    const auto host = hostOf(baseURL, "http");
    return host && isDirectLocalHost(*host);
}

const std::set<std::string>& translationCloudAPIHosts() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::set<std::string> hosts = {
        "api.openai.com", "api.deepseek.com",  "openrouter.ai",
        "api.groq.com",   "api.anthropic.com", "generativelanguage.googleapis.com",
    };
    return hosts;
}

const std::set<std::string>& aiClientCloudAPIHosts() {
    static const std::set<std::string> hosts = [] {
        // Starts from a copy of the translation set, so a host added there is listed here too.
        std::set<std::string> all = translationCloudAPIHosts();
        all.insert({"api.x.ai", "api.mistral.ai", "api.siliconflow.cn", "api.together.xyz",
                    "api.fireworks.ai", "api.cerebras.ai"});
        return all;
    }();
    return hosts;
}

bool requiresAPIKey(std::string_view endpointURL, const std::set<std::string>& knownCloudAPIHosts) {
    const auto url = URLComponents::parse(endpointURL);
    if (!url) {
        return false;
    }
    if (url->scheme && utf8::asciiLowercased(*url->scheme) == "http") {
        return false;
    }
    if (!url->host) {
        return false;
    }
    const std::string host = utf8::asciiLowercased(*url->host);
    if (host.empty() || isDirectLocalHost(host)) {
        return false;
    }
    return std::any_of(knownCloudAPIHosts.begin(), knownCloudAPIHosts.end(), [&](const std::string& listed) {
        // The added dot keeps the match on a label boundary: for "api.openai.com",
        // "eu.api.openai.com" matches but "myapi.openai.com" does not.
        return host == listed || host.ends_with("." + listed);
    });
}

std::optional<std::string> hostPortDescription(const std::optional<URLComponents>& parsed) {
    if (!parsed || !parsed->host || parsed->host->empty()) {
        return std::nullopt;
    }
    std::string host = *parsed->host;
    // An IPv6 host needs brackets to keep its own colons apart from the port's: "::1" with port
    // 8080 becomes "[::1]:8080". A host already bracketed is left alone.
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    if (parsed->port) {
        return host + ":" + number::formatInteger(*parsed->port);
    }
    if (!parsed->scheme) {
        return host;
    }
    const std::string scheme = utf8::asciiLowercased(*parsed->scheme);
    if (scheme == "http") {
        return host + ":80";
    }
    if (scheme == "https") {
        return host + ":443";
    }
    return host;
}

std::optional<std::string> hostPortDescription(std::string_view url) {
    return hostPortDescription(URLComponents::parse(url));
}

std::optional<std::string> normalizedHost(std::string_view baseURL) {
    const auto host = hostOf(baseURL, "https");
    if (!host) {
        return std::nullopt;
    }
    const std::string lower =
        utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(withoutBrackets(*host)));
    const std::string_view bare = withoutTrailingDots(lower);
    return bare.empty() ? std::nullopt : std::optional<std::string>(bare);
}

bool probeTCPConnect(std::string_view host, int port, std::int32_t timeoutMilliseconds) {
    std::string name(unicode::trimWhitespaceAndNewlines(host));
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name.empty() || port < 1 || port > 65535) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    const std::string service = number::formatInteger(port);
    if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &addresses) != 0 || addresses == nullptr) {
        return false;
    }
    // Frees the address list on each way out of the loop below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
    using Clock = std::chrono::steady_clock;
    // The clock starts after the name resolution. All addresses share this one deadline, so a
    // first address that never answers can use up the time of the later ones.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(std::max<std::int32_t>(timeoutMilliseconds, 100));
    const auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };
    for (const addrinfo* address = addresses; address != nullptr && remaining() > 0;
         address = address->ai_next) {
        const int socket =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            continue;
        }
        const int flags = ::fcntl(socket, F_GETFL);
        // A blocking connect could wait far beyond the deadline; in non-blocking mode it returns
        // at once and poll() does the bounded waiting.
        if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
            ::close(socket);
            continue;
        }
        if (::connect(socket, address->ai_addr, address->ai_addrlen) == 0) {
            ::close(socket);
            return true;
        }
        // EINPROGRESS means the connection is still being made. Other errors are final for this
        // address, so the next one is tried.
        if (errno != EINPROGRESS) {
            ::close(socket);
            continue;
        }
        pollfd descriptor{socket, POLLOUT, 0};
        const auto left = remaining();
        // Time may have run out since the loop test, and a negative time-out would make poll()
        // wait without limit, hence the floor of 0.
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 1 || (descriptor.revents & POLLOUT) == 0) {
            ::close(socket);
            continue;
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        // A socket also becomes writable when its connection attempt has failed; only SO_ERROR
        // equal to 0 shows that it was established.
        const int read = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
        ::close(socket);
        if (read == 0 && pending == 0) {
            return true;
        }
    }
    return false;
}

RaceEnvironment RaceEnvironment::system() {
    RaceEnvironment environment;
    environment.sleep = [](std::chrono::duration<double> duration, const CancellationToken& token) {
        return !token.waitFor(std::chrono::duration_cast<std::chrono::nanoseconds>(duration));
    };
    environment.probe = [](const std::string& host, int port, std::int32_t timeout) {
        return probeTCPConnect(host, port, timeout);
    };
    return environment;
}

namespace detail {

std::optional<RaceTarget> raceTarget(std::string_view url) {
    const auto parsed = URLComponents::parse(url);
    if (!parsed || !parsed->host || parsed->host->empty()) {
        return std::nullopt;
    }
    RaceTarget target;
    target.host = *parsed->host;
    const bool https = parsed->scheme && utf8::asciiLowercased(*parsed->scheme) == "https";
    target.port = parsed->port.value_or(https ? 443 : 80);
    target.label = hostPortDescription(url).value_or(target.host + ":" + number::formatInteger(target.port));
    return target;
}

// The thread starts inside the initializer list and uses the other members at once. It is safe to
// do so only because thread_ is declared last in the class and so is constructed after them; keep
// it there.
Watchdog::Watchdog(std::string host, int port, const CancellationToken& operationToken,
                   RaceEnvironment environment)
    : host_(std::move(host)),
      port_(port),
      operationToken_(operationToken),
      environment_(std::move(environment)),
      thread_([this] { run(); }) {}

// After finishAndCheckUnreachable() the thread is already joined and nothing is left to do. When
// the operation throws, that call is skipped and the join happens here; destroying a joinable
// std::thread would end the program.
Watchdog::~Watchdog() {
    watchdogToken_.cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool Watchdog::finishAndCheckUnreachable() {
    bool unreachable = false;
    {
        // Setting one flag and reading the other under the same lock leaves one winner. If run()
        // set unreachable_ first, the watchdog wins even when the operation still returned a
        // value; if this side came first, run() can no longer cancel.
        const std::lock_guard lock(mutex_);
        operationFinished_ = true;
        unreachable = unreachable_;
    }
    // The watchdog may be inside its probe; the race ends only when it has returned.
    watchdogToken_.cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
    return unreachable;
}

void Watchdog::run() {
    if (!environment_.sleep(localConnectWatchdogDelay, watchdogToken_) || watchdogToken_.isCancelled()) {
        return;
    }
    const bool reachable = environment_.probe(host_, port_, localConnectProbeTimeout);
    // Cancellation during the probe means the operation has returned or the race is being torn
    // down, so the probe's answer no longer matters.
    if (watchdogToken_.isCancelled()) {
        return;
    }
    if (!reachable) {
        bool decided = false;
        {
            const std::lock_guard lock(mutex_);
            if (!operationFinished_) {
                unreachable_ = true;
                decided = true;
            }
        }
        if (decided) {
            // Cancelled outside the lock, so that nothing this wakes has to wait for mutex_.
            operationToken_.cancel();
        }
        return;
    }
    // Reachable but slow: the operation alone decides.
    while (!watchdogToken_.isCancelled() && environment_.sleep(localConnectIdleStep, watchdogToken_)) {
    }
}

}  // namespace detail

}  // namespace glimmet::LocalEndpoints

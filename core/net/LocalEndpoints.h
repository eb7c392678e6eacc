#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "core/support/CancellationToken.h"
#include "core/support/URLComponents.h"

// Which chat endpoints are on this machine or the local network, and what follows from
// that: no proxy, no API key required, and a quick failure when such a server is unreachable.
namespace glimmet::LocalEndpoints {

// localhost, loopback and private IPv4 ranges, link-local and unique-local IPv6, *.local.
bool isDirectLocalHost(std::string_view host);
// The same test for a base URL as typed in the settings (a missing scheme reads as http).
bool isLocalOrLANBaseURL(std::string_view baseURL);

// The public API hosts of known services; the AI client's set is the translation set and more.
const std::set<std::string>& translationCloudAPIHosts();
const std::set<std::string>& aiClientCloudAPIHosts();
// Only requests to a listed host (or a subdomain of one) over https need a key.
bool requiresAPIKey(std::string_view endpointURL, const std::set<std::string>& knownCloudAPIHosts);

// "host:port" for messages (IPv6 hosts bracketed; the scheme's port when none is written).
std::optional<std::string> hostPortDescription(std::string_view url);
std::optional<std::string> hostPortDescription(const std::optional<URLComponents>& url);
// The lower-case host of a base URL without trailing dots, for comparing two base URLs.
std::optional<std::string> normalizedHost(std::string_view baseURL);

// True when a TCP connection to the host and port opens within the time-out (at least
// 100 ms); nothing is sent. Blocking; the name resolution is not counted in the time-out.
bool probeTCPConnect(std::string_view host, int port, std::int32_t timeoutMilliseconds);

constexpr std::chrono::duration<double> localConnectWatchdogDelay{4.0};
constexpr std::int32_t localConnectProbeTimeout = 1000;
constexpr std::chrono::duration<double> localConnectIdleStep{60.0};

// What the watchdog waits with and probes with; the system one sleeps on the steady clock.
struct RaceEnvironment {
    // Waits the duration; false when the token was cancelled first.
    std::function<bool(std::chrono::duration<double>, const CancellationToken&)> sleep;
    std::function<bool(const std::string& host, int port, std::int32_t timeoutMilliseconds)> probe;
    static RaceEnvironment system();
};

// The race was lost to the watchdog: the server did not accept a TCP connection.
struct Unreachable {
    std::string label;  // hostPortDescription of the URL, or host:port
    bool operator==(const Unreachable&) const = default;
};

namespace detail {

// Runs the watchdog on its own thread while the operation runs on the caller's.
class Watchdog {
  public:
    Watchdog(std::string host, int port, const CancellationToken& operationToken,
             RaceEnvironment environment);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    // Called when the operation returned; true when the watchdog had already decided the race.
    bool finishAndCheckUnreachable();

  private:
    void run();
    std::string host_;
    int port_;
    CancellationToken operationToken_;
    CancellationToken watchdogToken_;
    RaceEnvironment environment_;
    std::mutex mutex_;
    bool operationFinished_ = false;
    bool unreachable_ = false;
    std::thread thread_;
};

struct RaceTarget {
    std::string host;
    int port = 0;
    std::string label;
};
std::optional<RaceTarget> raceTarget(std::string_view url);

}  // namespace detail

// Runs the operation; for a direct-local URL with a host, a watchdog probes the server after
// four seconds and, when it does not accept connections, cancels the operation and wins.
// The operation sees the caller's cancellation through the token it is given.
template <class T>
std::variant<T, Unreachable> runWithLocalConnectRace(
    std::string_view url, bool isDirectLocal, const std::function<T(const CancellationToken&)>& operation,
    const CancellationToken& cancellation = CancellationToken(),
    const RaceEnvironment& environment = RaceEnvironment::system()) {
    const auto target = isDirectLocal ? detail::raceTarget(url) : std::nullopt;
    if (!target) {
        return operation(cancellation);
    }
    auto [operationToken, link] = CancellationToken::linkedTo(cancellation);
    detail::Watchdog watchdog(target->host, target->port, operationToken, environment);
    T result = operation(operationToken);
    if (watchdog.finishAndCheckUnreachable()) {
        return Unreachable{target->label};
    }
    return result;
}

}  // namespace glimmet::LocalEndpoints

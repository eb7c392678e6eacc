#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "core/net/HttpSession.h"
#include "core/net/LocalEndpoints.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using namespace LocalEndpoints;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

TEST(LocalEndpointsTest, DirectLocalHosts) {
    const struct {
        const char* host;
        bool local;
    } cases[] = {
        {"LOCALHOST.", true},
        {"  localhost \n", true},
        {"localhost.localdomain", false},
        {"local", false},
        {"printer.local", true},
        {"printer.local.", true},
        {"0.0.0.0", true},
        {"::1", true},
        {"[::1]", true},
        {"[fe80::1]", true},
        {"fd00::1234", true},
        {"fc00::1", true},
        {"2001:db8::1", false},
        {"0:0:0:0:0:0:0:1", false},
        {"10.1.2.3", true},
        {"127.8.8.8", true},
        {"169.254.1.1", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.0.10", true},
        {"172.32.0.1", false},
        {"169.253.1.1", false},
        {"192.169.0.1", false},
        {"100.64.0.1", false},
        {"10.0.0", false},
        {"10..0.1", false},
        {"10.0.0.256", false},
        {"10.0.0.1.5", false},
        {"10.0.0.-1", false},
        {"", false},
        {"...", false},
        {"api.openai.com", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(isDirectLocalHost(entry.host), entry.local) << entry.host;
    }
}

TEST(LocalEndpointsTest, LocalOrLANBaseURLs) {
    const struct {
        const char* baseURL;
        bool local;
    } cases[] = {
        {"localhost:11434", true},
        {"https://192.168.1.20:8443/v1", true},
        {"http://[::1]:11434/v1", true},
        {" http://studio.local/v1 ", true},
        {"https://api.openai.com/v1", false},
        {"", false},
        {"   ", false},
        {"http://", false},
        {"http://127.1:11434", false},  // the host as written, not as a resolver would widen it
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(isLocalOrLANBaseURL(entry.baseURL), entry.local) << entry.baseURL;
    }
}

TEST(LocalEndpointsTest, APIKeyIsRequiredOnlyForListedCloudHostsOverHttps) {
    const auto& translation = translationCloudAPIHosts();
    const auto& aiClient = aiClientCloudAPIHosts();
    EXPECT_EQ(translation.size(), 6u);
    EXPECT_EQ(aiClient.size(), 12u);
    const struct {
        const char* url;
        bool translationNeedsKey;
        bool aiClientNeedsKey;
    } cases[] = {
        {"http://api.openai.com/v1/chat/completions", false, false},
        {"https://api.openai.com/v1/chat/completions", true, true},
        {"https://eu.api.openai.com/v1/chat/completions", true, true},
        {"https://API.OpenAI.com/v1/chat/completions", true, true},
        {"https://api.openai.com.example.net/v1/chat/completions", false, false},
        {"https://api.mistral.ai/v1/chat/completions", false, true},
        {"https://localhost:8443/v1/chat/completions", false, false},
        {"https://gateway.corp.example/v1/chat/completions", false, false},
        {"not a url", false, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        EXPECT_EQ(requiresAPIKey(entry.url, translation), entry.translationNeedsKey);
        EXPECT_EQ(requiresAPIKey(entry.url, aiClient), entry.aiClientNeedsKey);
    }
}

TEST(LocalEndpointsTest, HostPortDescriptionsAndNormalizedHosts) {
    const struct {
        const char* url;
        std::optional<std::string> description;
    } descriptions[] = {
        {"http://studio.local/v1", "studio.local:80"},
        {"https://api.example.com/v1", "api.example.com:443"},
        {"http://[::1]:11434/v1", "[::1]:11434"},
        {"ftp://files.example.com/x", "files.example.com"},
        {"http://127.0.0.1:8080", "127.0.0.1:8080"},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : descriptions) {
        EXPECT_EQ(hostPortDescription(entry.url), entry.description) << entry.url;
    }

    const struct {
        const char* baseURL;
        std::optional<std::string> host;
    } hosts[] = {
        {" https://API.Example.COM./v1 ", "api.example.com"},
        {"api.example.com:8443/v1", "api.example.com"},
        {"http://[::1]:11434", "::1"},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& entry : hosts) {
        EXPECT_EQ(normalizedHost(entry.baseURL), entry.host) << entry.baseURL;
    }
}

// A port on the loopback interface where nothing listens: connections are refused.
class RefusingPort {
  public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    int port() const { return port_; }

  private:
    int socket_;
    int port_ = 0;
};

TEST(LocalEndpointsTest, ProbeOpensAConnectionOrFails) {
    ScriptedHttpServer v4;
    ScriptedHttpServer v6(ScriptedHttpServer::Family::ipv6);
    RefusingPort refusing;
    EXPECT_TRUE(probeTCPConnect("127.0.0.1", v4.port(), 1000));
    EXPECT_TRUE(probeTCPConnect(" [::1] ", v6.port(), 1000));
    EXPECT_TRUE(probeTCPConnect("::1", v6.port(), 10));
    EXPECT_FALSE(probeTCPConnect("127.0.0.1", refusing.port(), 1000));
    EXPECT_FALSE(probeTCPConnect("127.0.0.1", 0, 1000));
    EXPECT_FALSE(probeTCPConnect("127.0.0.1", 65536, 1000));
    EXPECT_FALSE(probeTCPConnect("", 80, 1000));
    EXPECT_FALSE(probeTCPConnect("[]", 80, 1000));
    // Nothing is ever sent: the server saw connections but no request.
    EXPECT_TRUE(v4.requests().empty());
}

// The watchdog's clock and probe, scripted: the delay passes once `delayPasses` allows it
// (or never, leaving the race to the operation), the idle steps wait for the race to end,
// and the probe answers as told.
struct ScriptedRace {
    std::function<bool()> delayPasses = [] { return true; };
    std::mutex mutex;
    std::vector<double> sleeps;
    std::vector<std::pair<std::string, int>> probes;
    bool probeAnswer = false;
    CancellationToken probed;

    RaceEnvironment environment() {
        RaceEnvironment result;
        result.sleep = [this](std::chrono::duration<double> duration, const CancellationToken& token) {
            {
                const std::lock_guard lock(mutex);
                sleeps.push_back(duration.count());
            }
            if (duration == localConnectWatchdogDelay && delayPasses()) {
                return !token.isCancelled();
            }
            return !token.waitFor(1h);
        };
        result.probe = [this](const std::string& host, int port, std::int32_t timeout) {
            EXPECT_EQ(timeout, localConnectProbeTimeout);
            {
                const std::lock_guard lock(mutex);
                probes.emplace_back(host, port);
            }
            probed.cancel();
            return probeAnswer;
        };
        return result;
    }
};

class LocalConnectRaceTest : public ::testing::Test {
  protected:
    ScriptedHttpServer server;
    HttpSession session{[] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return options;
    }()};
    ScriptedRace race;

    std::function<HttpResult<HttpResponse>(const CancellationToken&)> exchange() {
        return [this](const CancellationToken& token) {
            HttpRequest request;
            request.url = server.baseURL() + "/v1/chat/completions";
            return session.perform(request, token);
        };
    }
};

TEST_F(LocalConnectRaceTest, UnreachableServerLosesToTheWatchdogAndTheRequestIsCancelled) {
    server.enqueue(ScriptedAnswer().waitForRelease().send("late"));
    race.probeAnswer = false;
    race.delayPasses = [this] { return server.waitForRequests(1); };
    const auto outcome = runWithLocalConnectRace<HttpResult<HttpResponse>>(
        server.baseURL() + "/v1/chat/completions", true, exchange(), CancellationToken(), race.environment());
    ASSERT_TRUE(std::holds_alternative<Unreachable>(outcome));
    EXPECT_EQ(std::get<Unreachable>(outcome).label, "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(race.probes.size(), 1u);
    EXPECT_EQ(race.probes[0], std::make_pair(std::string("127.0.0.1"), server.port()));
    EXPECT_TRUE(server.waitForPeerHangUps(1));
}

TEST_F(LocalConnectRaceTest, ReachableSlowServerIsLeftToTheRequest) {
    server.enqueue(
        ScriptedAnswer().waitForRelease().send(ScriptedAnswer::head(200, {{"Content-Length", "2"}}) + "ok"));
    race.probeAnswer = true;
    std::thread releaser([&] {
        if (race.probed.waitFor(10s)) {
            server.release();
        }
    });
    const auto outcome = runWithLocalConnectRace<HttpResult<HttpResponse>>(
        server.baseURL() + "/v1/chat/completions", true, exchange(), CancellationToken(), race.environment());
    releaser.join();
    ASSERT_TRUE(std::holds_alternative<HttpResult<HttpResponse>>(outcome));
    const auto& response = std::get<HttpResult<HttpResponse>>(outcome);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().body, "ok");
    ASSERT_GE(race.sleeps.size(), 2u);
    EXPECT_EQ(race.sleeps[0], 4.0);
    EXPECT_EQ(race.sleeps[1], 60.0);
}

TEST_F(LocalConnectRaceTest, RaceRunsOnlyForDirectLocalURLsWithAHost) {
    const struct {
        const char* name;
        std::string url;
        bool isDirectLocal;
        bool watched;
    } cases[] = {
        {"cloud endpoint", "https://api.example.com/v1/chat/completions", false, false},
        {"flag set but no host", "not a url", true, false},
        {"direct local", "http://127.0.0.1:9/v1", true, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedRace scripted;
        scripted.delayPasses = [] { return false; };
        int runs = 0;
        const auto outcome = runWithLocalConnectRace<int>(
            entry.url, entry.isDirectLocal,
            [&](const CancellationToken&) {
                ++runs;
                return 7;
            },
            CancellationToken(), scripted.environment());
        ASSERT_TRUE(std::holds_alternative<int>(outcome));
        EXPECT_EQ(std::get<int>(outcome), 7);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(scripted.sleeps.size(), entry.watched ? 1u : 0u);
        EXPECT_TRUE(scripted.probes.empty());
    }
}

TEST_F(LocalConnectRaceTest, PortAndLabelFollowTheScheme) {
    const struct {
        const char* url;
        std::string host;
        int port;
        std::string label;
    } cases[] = {
        {"https://studio.local/v1", "studio.local", 443, "studio.local:443"},
        {"http://192.168.1.5/v1", "192.168.1.5", 80, "192.168.1.5:80"},
        {"http://[::1]:11434/v1", "[::1]", 11434, "[::1]:11434"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.url);
        ScriptedRace scripted;
        scripted.probeAnswer = false;
        const auto outcome = runWithLocalConnectRace<int>(
            entry.url, true,
            [&](const CancellationToken& token) {
                token.waitFor(10s);  // ends when the watchdog cancels it
                return token.isCancelled() ? -1 : 1;
            },
            CancellationToken(), scripted.environment());
        ASSERT_TRUE(std::holds_alternative<Unreachable>(outcome));
        EXPECT_EQ(std::get<Unreachable>(outcome).label, entry.label);
        ASSERT_EQ(scripted.probes.size(), 1u);
        EXPECT_EQ(scripted.probes[0], std::make_pair(entry.host, entry.port));
    }
}

TEST_F(LocalConnectRaceTest, CallerCancellationReachesTheOperation) {
    CancellationToken caller;
    ScriptedRace scripted;
    scripted.delayPasses = [] { return false; };
    std::thread canceller([&] { caller.cancel(); });
    const auto outcome = runWithLocalConnectRace<bool>(
        "http://127.0.0.1:9/v1", true, [](const CancellationToken& token) { return token.waitFor(10s); },
        caller, scripted.environment());
    canceller.join();
    ASSERT_TRUE(std::holds_alternative<bool>(outcome));
    EXPECT_TRUE(std::get<bool>(outcome));
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/net/HttpSession.h"
#include "core/net/NetworkHelper.h"
#include "core/net/NetworkHelperWire.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Bounds a wait for another process's end against a hang.
constexpr std::chrono::seconds helperEndLimit{10};

// The resident KiB of the executable mappings of `library` in process `pid`.
long residentCodeKiB(int pid, std::string_view library) {
    const std::string smaps = fileText("/proc/" + std::to_string(pid) + "/smaps");
    long total = 0;
    bool inside = false;
    std::size_t position = 0;
    while (position < smaps.size()) {
        const std::size_t end = std::min(smaps.find('\n', position), smaps.size());
        const std::string_view line(smaps.data() + position, end - position);
        position = end + 1;
        const std::string_view first = line.substr(0, line.find(' '));
        if (first.find('-') != std::string_view::npos && first.find(':') == std::string_view::npos) {
            // A mapping's first line: "start-end perms offset device inode path".
            inside =
                line.find(library) != std::string_view::npos && line.find(" r-x") != std::string_view::npos;
        } else if (inside && line.starts_with("Rss:")) {
            total += std::stol(std::string(line.substr(4)));
        }
    }
    return total;
}

TEST(NetworkHelperWire, RequestsAndAnswersCrossWhole) {
    helperwire::TransferRequest transfer;
    transfer.session = 0x1234'5678'9ABCULL;
    transfer.options.proxyMode = HttpProxyMode::none;
    transfer.options.proxyEnvironment = HttpProxyEnvironment{"http://p:1", "http://s:2", "", "localhost"};
    transfer.options.maxConnectionsPerHost = 3;
    transfer.options.resolveOverrides = {"api.example:443:127.0.0.1"};
    transfer.options.userAgent = "Glimmet/1";
    transfer.streaming = true;
    transfer.asksBeforeRedirect = true;
    transfer.request.method = "POST";
    transfer.request.url = "https://api.example/v1?q=\xE4\xB8\xAD";
    transfer.request.headers = {{"Authorization", "Bearer k"}, {"X-Empty", ""}};
    transfer.request.body = std::string("bin\0ary\xFF", 8);
    transfer.request.idleTimeout = 1500ms;
    transfer.request.totalTimeout = 9s;
    transfer.request.maxBodyBytes = std::size_t{5} << 30;
    transfer.request.maxRedirects = 0;
    transfer.request.redirectsStayOnOrigin = true;

    const auto back = helperwire::decodeTransferRequest(helperwire::encode(transfer));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->session, transfer.session);
    EXPECT_EQ(back->options.proxyMode, HttpProxyMode::none);
    EXPECT_EQ(back->options.proxyEnvironment, transfer.options.proxyEnvironment);
    EXPECT_EQ(back->options.maxConnectionsPerHost, 3);
    EXPECT_EQ(back->options.resolveOverrides, transfer.options.resolveOverrides);
    EXPECT_EQ(back->options.userAgent, "Glimmet/1");
    EXPECT_TRUE(back->streaming);
    EXPECT_TRUE(back->asksBeforeRedirect);
    EXPECT_EQ(back->request.method, "POST");
    EXPECT_EQ(back->request.url, transfer.request.url);
    EXPECT_EQ(back->request.headers, transfer.request.headers);
    EXPECT_EQ(back->request.body, transfer.request.body);
    EXPECT_EQ(back->request.idleTimeout, 1500ms);
    EXPECT_EQ(back->request.totalTimeout, 9s);
    EXPECT_EQ(back->request.maxBodyBytes, transfer.request.maxBodyBytes);
    EXPECT_EQ(back->request.maxRedirects, 0);
    EXPECT_TRUE(back->request.redirectsStayOnOrigin);

    const HttpResponseHead head{206, {{"Content-Type", "text/plain"}}, "http://127.0.0.1:1/x", 2};
    const auto headBack = helperwire::decodeHead(helperwire::encode(head));
    ASSERT_TRUE(headBack.has_value());
    EXPECT_EQ(headBack->statusCode, 206);
    EXPECT_EQ(headBack->headers, head.headers);
    EXPECT_EQ(headBack->effectiveURL, head.effectiveURL);
    EXPECT_EQ(headBack->redirectCount, 2);

    for (const HttpErrorKind kind : EnumCases<HttpErrorKind>::values) {
        const HttpError error{kind, "why"};
        EXPECT_EQ(helperwire::decodeError(helperwire::encode(error)), error) << rawValue(kind);
    }
}

TEST(NetworkHelperWire, IncompleteOrMalformedBytesAreNeverTakenForAFrame) {
    const std::string frame = helperwire::encodeFrame(helperwire::FrameType::body, "payload");
    std::size_t consumed = 0;
    bool malformed = false;
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
        EXPECT_FALSE(helperwire::decodeFrame(std::string_view(frame).substr(0, cut), consumed, malformed))
            << cut;
        EXPECT_FALSE(malformed) << cut;
    }
    const auto whole = helperwire::decodeFrame(frame + "next", consumed, malformed);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->type, helperwire::FrameType::body);
    EXPECT_EQ(whole->payload, "payload");
    EXPECT_EQ(consumed, frame.size());

    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"longer than any frame", std::string("\xFF\xFF\xFF\x7F\x15", 5)},
        {"unknown type", std::string("\x00\x00\x00\x00\x63", 5)},
    };
    for (const auto& entry : bad) {
        EXPECT_FALSE(helperwire::decodeFrame(entry.bytes, consumed, malformed)) << entry.what;
        EXPECT_TRUE(malformed) << entry.what;
    }

    // A payload cut short, or with bytes left over, is no request.
    helperwire::TransferRequest transfer;
    transfer.request.url = "http://127.0.0.1/";
    const std::string payload = helperwire::encode(transfer);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, payload.size() - 1}) {
        EXPECT_FALSE(helperwire::decodeTransferRequest(payload.substr(0, cut))) << cut;
    }
    EXPECT_FALSE(helperwire::decodeTransferRequest(payload + "x"));
    EXPECT_FALSE(helperwire::decodeError(helperwire::Writer().text("noSuchKind").text("m").take()));
}

// The launcher names the helper built with the tests, as the program names its own.
class NetworkHelperProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(NetworkHelper::inUse()) << "run through ctest: it names the helper"; }

    ScriptedHttpServer server;
    HttpSession session{[] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return options;
    }()};

    HttpRequest get(const std::string& path) const {
        HttpRequest request;
        request.url = server.baseURL() + path;
        request.idleTimeout = 5s;
        return request;
    }
};

TEST_F(NetworkHelperProcessTest,
       TheTransferRunsInTheHelperWhichAloneOpensLibcurlAndNeverSeesTheKeyOutsideItsSocket) {
    server.enqueue(ScriptedAnswer::json(200, R"({"ok":true})"));
    HttpRequest request = get("/v1/models");
    request.headers = {{"Authorization", "Bearer sk-never-in-argv-0123"}};
    const auto response = session.perform(request);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().body, R"({"ok":true})");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-never-in-argv-0123");

    const int helper = NetworkHelper::runningProcess();
    ASSERT_GT(helper, 0);
    EXPECT_NE(helper, ::getpid());
    const std::string proc = "/proc/" + std::to_string(helper);
    EXPECT_NE(fileText(proc + "/maps").find("libcurl"), std::string::npos);
    const std::string commandLine = fileText(proc + "/cmdline");
    EXPECT_NE(commandLine.find("--serve"), std::string::npos);
    EXPECT_EQ(commandLine.find("sk-never"), std::string::npos);
    EXPECT_EQ(fileText(proc + "/environ").find("sk-never"), std::string::npos);
}

TEST_F(NetworkHelperProcessTest,
       AHelperThatDiesEndsItsTransfersWithAClearErrorAndTheNextRequestStartsAnother) {
    server.enqueue(ScriptedAnswer()
                       .send(ScriptedAnswer::head(200, {{"Content-Length", "10"}}) + "12345")
                       .waitForRelease());
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    std::optional<HttpResult<HttpResponse>> interrupted;
    std::thread requester([&] { interrupted = session.perform(get("/held")); });
    ASSERT_TRUE(server.waitForRequests(1));
    const int first = NetworkHelper::runningProcess();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    requester.join();
    server.release();

    ASSERT_TRUE(interrupted.has_value());
    ASSERT_FALSE(interrupted->ok());
    EXPECT_EQ(interrupted->error().kind, HttpErrorKind::networkConnectionLost);
    EXPECT_NE(interrupted->error().message.find("network helper"), std::string::npos);

    ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    ASSERT_NE(NetworkHelper::runningProcess(), first);
    const auto next = session.perform(get("/again"));
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(next.value().body, "{}");
    EXPECT_GT(NetworkHelper::runningProcess(), 0);
    EXPECT_NE(NetworkHelper::runningProcess(), first);
}

// A process keeps the nice value of the thread that started it and cannot lower it again: a helper
// started by a warm-up on a background queue would serve the person's requests at that priority.
TEST_F(NetworkHelperProcessTest, AHelperStartedByALowPriorityThreadRunsAtThePriorityOfTheThreadThatNamedIt) {
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    errno = 0;
    const int named = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    int background = 0;
    std::optional<HttpResult<HttpResponse>> answer;
    std::thread requester([&] {
        const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
        ::setpriority(PRIO_PROCESS, thread, 10);
        background = ::getpriority(PRIO_PROCESS, thread);
        answer = session.perform(get("/warm"));
    });
    requester.join();
    ASSERT_TRUE(answer && answer->ok());
    const int helper = NetworkHelper::runningProcess();
    ASSERT_GT(helper, 0);
    if (background == named) {
        GTEST_SKIP() << "this test already runs at nice " << named;
    }
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(helper)), named);
    EXPECT_EQ(errno, 0);
}

// Idle, the helper stays only for what it spares the next request: a session's kept connections, or
// libcurl opened ahead. Once every session has let its connections go it ends at once, not after
// its quiet time.
TEST_F(NetworkHelperProcessTest, AnIdleHelperStaysOnlyWhileASessionKeepsConnectionsOrLibcurlWasOpenedAhead) {
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    NetworkHelper::setIdleExit(60s);
    HttpSession other{session.options()};
    for (int i = 0; i < 4; ++i) {
        server.enqueue(ScriptedAnswer::json(200, "{}"));
    }
    ASSERT_TRUE(session.perform(get("/one")).ok());
    ASSERT_TRUE(other.perform(get("/two")).ok());
    const int helper = NetworkHelper::runningProcess();
    ASSERT_GT(helper, 0);
    other.letConnectionsGo();
    EXPECT_FALSE(NetworkHelper::waitForEnd(500ms)) << "the first session still keeps its connections";
    session.letConnectionsGo();
    EXPECT_TRUE(NetworkHelper::waitForEnd(helperEndLimit))
        << "nothing keeps it: it ends without its quiet minute";
    EXPECT_EQ(NetworkHelper::runningProcess(), 0);

    // Opened ahead of a request, it stays for its quiet time after the request too.
    ASSERT_TRUE(HttpSession::openLibrary());
    ASSERT_TRUE(session.perform(get("/three")).ok());
    session.letConnectionsGo();
    EXPECT_FALSE(NetworkHelper::waitForEnd(500ms)) << "libcurl was opened ahead for the next request";
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
}

TEST_F(NetworkHelperProcessTest, AHelperLetGoEndsWithoutItsQuietTimeAndTheNextRequestStartsAnother) {
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    NetworkHelper::setIdleExit(60s);
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    server.enqueue(ScriptedAnswer::json(200, "[]"));
    ASSERT_TRUE(HttpSession::openLibrary());
    ASSERT_TRUE(session.perform(get("/one")).ok());
    const int first = NetworkHelper::runningProcess();
    ASSERT_GT(first, 0);
    EXPECT_FALSE(NetworkHelper::waitForEnd(300ms)) << "opened ahead and keeping connections: it stays";
    NetworkHelper::letGo();
    EXPECT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    const auto second = session.perform(get("/two"));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value().body, "[]");
    EXPECT_GT(NetworkHelper::runningProcess(), 0);
    EXPECT_NE(NetworkHelper::runningProcess(), first);
    NetworkHelper::letGo();
    EXPECT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
}

// Sessions let go (settings pages closing, their sessions with them) ask nothing of the helper:
// they do not start its quiet time again.
TEST_F(NetworkHelperProcessTest, SessionsLetGoDoNotStartTheQuietTimeAgain) {
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    NetworkHelper::setIdleExit(600ms);
    ASSERT_TRUE(HttpSession::openLibrary()) << "kept for its quiet time";
    bool ended = false;
    for (int i = 0; i < 40 && !ended; ++i) {
        HttpSession passing{session.options()};
        passing.letConnectionsGo();
        ended = NetworkHelper::waitForEnd(100ms);
    }
    EXPECT_TRUE(ended) << "its quiet time ran out however many sessions were let go meanwhile";
    NetworkHelper::setIdleExit(60s);
}

TEST_F(NetworkHelperProcessTest, AQuietHelperEndsAndTheNextRequestStartsAnother) {
    // The next helper started takes the short quiet time.
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    NetworkHelper::setIdleExit(20ms);
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    server.enqueue(ScriptedAnswer::json(200, "[]"));
    const auto first = session.perform(get("/one"));
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(NetworkHelper::waitForEnd(helperEndLimit)) << "the quiet helper ends by itself";
    EXPECT_EQ(NetworkHelper::runningProcess(), 0);

    NetworkHelper::setIdleExit(60s);
    const auto second = session.perform(get("/two"));
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(second.value().body, "[]");
}

// Quiet, the helper hands back the pages of libcurl's code and keeps its connections: the next
// request reads the code again and goes on the same helper.
TEST_F(NetworkHelperProcessTest, AQuietHelperHandsBackItsLibrariesPagesAndTheNextRequestStillGoes) {
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
    }
    NetworkHelper::setIdleExit(60s);
    NetworkHelper::setQuietRelease(800ms);
    server.enqueue(ScriptedAnswer::json(200, "{}"));
    server.enqueue(ScriptedAnswer::json(200, "[]"));
    ASSERT_TRUE(session.perform(get("/one")).ok());
    const int helper = NetworkHelper::runningProcess();
    ASSERT_GT(helper, 0);
    const long used = residentCodeKiB(helper, "libcurl");
    EXPECT_GT(used, 0) << "just used";
    // Handed back: at most what a stray read of the machine's own could bring back meanwhile.
    const auto handedBack = [&] { return residentCodeKiB(helper, "libcurl") <= used / 4; };
    const auto deadline = std::chrono::steady_clock::now() + helperEndLimit;
    while (!handedBack() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(handedBack()) << "handed back once quiet: " << residentCodeKiB(helper, "libcurl") << " of "
                              << used << " KiB resident\n"
                              << fileText("/proc/" + std::to_string(helper) + "/smaps");
    // And they stay handed back: a helper whose idle threads still wake read the code in again.
    const auto quietUntil = std::chrono::steady_clock::now() + 1500ms;
    while (handedBack() && std::chrono::steady_clock::now() < quietUntil) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(handedBack()) << "read in again while quiet: " << residentCodeKiB(helper, "libcurl") << " of "
                              << used << " KiB resident";

    const auto next = session.perform(get("/two"));
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(next.value().body, "[]");
    EXPECT_EQ(NetworkHelper::runningProcess(), helper) << "the same helper, its connections kept";
    EXPECT_GT(residentCodeKiB(helper, "libcurl"), 0) << "read again for the request";

    NetworkHelper::setQuietRelease(NetworkHelper::defaultQuietRelease);
    NetworkHelper::letGo();
    EXPECT_TRUE(NetworkHelper::waitForEnd(helperEndLimit));
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/net/NetworkHelper.h"
#include "core/update/UpdateCancelled.h"
#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateEvaluator.h"
#include "core/update/UpdateFeedClient.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using E = UpdateValidationError;
using Response = UpdateFeedResponse;

const std::string feedManifestJSON = R"({"schema_version":1,"product":"glimmet","version":"2.0.0"})";
const std::string feedUserAgent = "Glimmet/1.4.0 (Linux; x86_64)";

std::string sha256HexOf(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

ScriptedAnswer redirectTo(const std::string& location, int status = 302) {
    return ScriptedAnswer::response(status, {{"Location", location}}, "");
}

// What an operation threw: an updater error, a cancellation, or something else by its text.
struct FeedOutcome {
    std::optional<E> error;
    bool cancelled = false;
    std::optional<std::string> otherError;
};

template <class Operation>
FeedOutcome outcomeOf(Operation&& operation) {
    FeedOutcome outcome;
    try {
        operation();
    } catch (const E& error) {
        outcome.error = error;
    } catch (const UpdateCancelled&) {
        outcome.cancelled = true;
    } catch (const std::exception& error) {
        outcome.otherError = error.what();
    }
    return outcome;
}

// A monotonic clock that moves only by `step` each time it is read.
struct SteppingClock {
    std::shared_ptr<std::atomic<std::int64_t>> nanoseconds = std::make_shared<std::atomic<std::int64_t>>(0);
    std::chrono::nanoseconds step{0};

    UpdateFeedClient::Clock function() const {
        return [now = nanoseconds, step = step] {
            return std::chrono::steady_clock::time_point(
                std::chrono::nanoseconds(now->fetch_add(step.count())));
        };
    }
};

class UpdateFeedClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("glimmet-feed-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        destination = root / "cache" / "Glimmet" / "updater";
    }
    void TearDown() override { fs::remove_all(root); }

    UpdateFeedClient client(std::int64_t maxManifestBytes = UpdateDefaults::maxManifestBytes,
                            std::int64_t maxDownloadBytes = 64,
                            std::int64_t maxRedirectHops = UpdateDefaults::maxRedirectHops) const {
        return UpdateFeedClient(session, feedUserAgent, maxManifestBytes, maxDownloadBytes, maxRedirectHops,
                                clock.function());
    }

    UpdateURL feedURL() const { return *UpdateURL::parse(server.baseURL() + "/feed/latest.json"); }

    AvailableUpdateInfo packageInfo(const std::string& body, std::optional<std::int64_t> sizeBytes,
                                    const std::string& path = "/pkg/Glimmet-2.0.0.tar.gz") const {
        const std::string url = server.baseURL() + path;
        const std::string digest = sha256HexOf(body);
        AvailableUpdateInfo info;
        info.version = *SemanticVersion::parse("2.0.0", std::nullopt, false);
        info.platformKey = "linux-x64";
        info.asset =
            UpdatePlatformAsset::make(UpdatePlatformStatus::available, url, digest, sizeBytes, {}, {}, {});
        info.downloadURL = *UpdateURL::parse(url);
        info.sha256 = digest;
        return info;
    }

    FeedOutcome fetch(const UpdateFeedClient& feedClient, const std::optional<std::string>& etag,
                      Response* response = nullptr) const {
        return outcomeOf([&] {
            const Response result = feedClient.fetchManifest(feedURL(), etag);
            if (response != nullptr) {
                *response = result;
            }
        });
    }

    struct Download {
        FeedOutcome outcome;
        std::optional<fs::path> file;
        std::vector<UpdateDownloadProgress> reports;
    };
    Download download(const UpdateFeedClient& feedClient, const AvailableUpdateInfo& info,
                      const UpdateFeedClient::SHA256Hasher& hasher = {},
                      const CancellationToken& cancellation = CancellationToken(),
                      const std::function<void()>& onFirstReport = {}) const {
        Download result;
        result.outcome = outcomeOf([&] {
            result.file = feedClient.downloadAndVerify(
                info, feedURL(), destination, hasher,
                [&](const UpdateDownloadProgress& progress) {
                    result.reports.push_back(progress);
                    if (result.reports.size() == 1 && onFirstReport) {
                        onFirstReport();
                    }
                },
                cancellation);
        });
        return result;
    }

    // Every file below the download folder, the attempt folders themselves left out.
    std::vector<fs::path> storedFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(destination)) {
            for (const auto& entry : fs::recursive_directory_iterator(destination)) {
                if (!entry.is_directory()) {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    }
    std::size_t attemptFolders() const {
        if (!fs::exists(destination)) {
            return 0;
        }
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(destination), fs::directory_iterator()));
    }

    ScriptedHttpServer server;
    std::shared_ptr<HttpSession> session = std::make_shared<HttpSession>([] {
        HttpSessionOptions options;
        options.proxyMode = HttpProxyMode::none;
        return options;
    }());
    SteppingClock clock;
    fs::path root;
    fs::path destination;
};

// ---- manifest ----

// The next check is hours away: a network helper started for a check (or a download) ends when its
// answer is in, not a quiet minute later.
TEST_F(UpdateFeedClientTest, TheNetworkHelperOfACheckEndsWhenItsAnswerIsIn) {
    ASSERT_TRUE(NetworkHelper::inUse()) << "run through ctest: it names the helper";
    if (const int running = NetworkHelper::runningProcess(); running > 0) {
        ::kill(running, SIGKILL);
        ASSERT_TRUE(NetworkHelper::waitForEnd(std::chrono::seconds(10)));
    }
    NetworkHelper::setIdleExit(std::chrono::seconds(60));
    server.enqueue(ScriptedAnswer::json(200, feedManifestJSON));
    const auto outcome = fetch(client(), std::nullopt);
    ASSERT_FALSE(outcome.error || outcome.cancelled || outcome.otherError);
    EXPECT_TRUE(NetworkHelper::waitForEnd(std::chrono::seconds(10)));

    const std::string body = "package bytes";
    server.enqueue(ScriptedAnswer::response(200, {{"Content-Length", std::to_string(body.size())}}, body));
    const auto downloaded = download(client(), packageInfo(body, static_cast<std::int64_t>(body.size())));
    ASSERT_FALSE(downloaded.outcome.error || downloaded.outcome.cancelled || downloaded.outcome.otherError);
    EXPECT_TRUE(NetworkHelper::waitForEnd(std::chrono::seconds(10)));
}

TEST_F(UpdateFeedClientTest, ManifestRequestCarriesTheTrimmedTag) {
    struct Case {
        const char* name;
        std::optional<std::string> etag;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        {"no tag", std::nullopt, std::nullopt},
        {"empty tag", "", std::nullopt},
        {"blank tag", " \t\n ", std::nullopt},
        {"strong tag", "\"v1\"", "\"v1\""},
        {"weak tag trimmed, prefix and quotes kept", "  W/\"abc\"\r\n", "W/\"abc\""},
        {"a line break inside would end the header line", "\"a\"\r\nX-Injected: 1", std::nullopt},
    };
    for (const auto& c : cases) {
        server.enqueue(ScriptedAnswer::json(200, feedManifestJSON));
        const std::size_t before = server.requests().size();
        Response response;
        const auto outcome = fetch(client(), c.etag, &response);
        ASSERT_FALSE(outcome.error || outcome.cancelled || outcome.otherError) << c.name;
        EXPECT_TRUE(response.is<Response::modified>()) << c.name;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        const auto& request = requests.back();
        EXPECT_EQ(request.method, "GET") << c.name;
        EXPECT_EQ(request.target, "/feed/latest.json") << c.name;
        EXPECT_EQ(request.header("Accept"), "application/json") << c.name;
        EXPECT_EQ(request.header("User-Agent"), feedUserAgent) << c.name;
        EXPECT_EQ(request.header("If-None-Match"), c.sent) << c.name;
        EXPECT_FALSE(request.header("X-Injected")) << c.name;
    }
}

TEST_F(UpdateFeedClientTest, EntityTagsOfTheAnswer) {
    const UpdateManifest manifest = UpdateEvaluator::decodeManifest(feedManifestJSON);
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::optional<std::string> sent;
        Response expected;
    };
    const Case cases[] = {
        {"304 with a new tag",
         ScriptedAnswer::response(304, {{"ETag", "\"v2\""}}, ""),
         "\"v1\"",
         {Response::notModified{"\"v2\""}}},
        {"304 without a tag returns the one sent, untrimmed",
         ScriptedAnswer::response(304, {}, ""),
         " \"v1\" ",
         {Response::notModified{" \"v1\" "}}},
        {"304 without a tag when none was sent",
         ScriptedAnswer::response(304, {}, ""),
         std::nullopt,
         {Response::notModified{std::nullopt}}},
        {"304 with a blank tag falls back to the one sent",
         ScriptedAnswer::response(304, {{"ETag", "  "}}, ""),
         "\"v1\"",
         {Response::notModified{"\"v1\""}}},
        {"header name in any letter case",
         ScriptedAnswer::response(304, {{"etag", "W/\"x\""}}, ""),
         "\"v1\"",
         {Response::notModified{"W/\"x\""}}},
        {"200 with a tag",
         ScriptedAnswer::response(200, {{"ETAG", " \"v3\" "}}, feedManifestJSON),
         "\"v1\"",
         {Response::modified{manifest, "\"v3\""}}},
        {"200 with a blank tag has none",
         ScriptedAnswer::response(200, {{"ETag", "   "}}, feedManifestJSON),
         std::nullopt,
         {Response::modified{manifest, std::nullopt}}},
    };
    for (const auto& c : cases) {
        server.enqueue(c.answer);
        Response response;
        const auto outcome = fetch(client(), c.sent, &response);
        ASSERT_FALSE(outcome.error || outcome.cancelled || outcome.otherError) << c.name;
        EXPECT_EQ(response, c.expected) << c.name;
    }
}

TEST_F(UpdateFeedClientTest, ManifestFailures) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::optional<E> error;  // absent: only the kind is compared
        E::Kind kind;
    };
    const Case cases[] = {
        {"204 without a body", ScriptedAnswer::response(204, {}, ""), std::nullopt,
         E::Kind::malformedManifest},
        {"not JSON", ScriptedAnswer::json(200, "<html>"), std::nullopt, E::Kind::malformedManifest},
        {"server error", ScriptedAnswer::json(500, feedManifestJSON), E::httpError(500), E::Kind::httpError},
        {"not found", ScriptedAnswer::json(404, "{}"), E::httpError(404), E::Kind::httpError},
        {"redirect status without a Location", ScriptedAnswer::response(302, {}, ""), E::httpError(302),
         E::Kind::httpError},
        {"other 3xx", ScriptedAnswer::response(300, {{"Location", "/feed/other.json"}}, ""),
         E::httpError(300), E::Kind::httpError},
    };
    for (const auto& c : cases) {
        server.enqueue(c.answer);
        const auto outcome = fetch(client(), std::nullopt);
        ASSERT_TRUE(outcome.error) << c.name << " " << outcome.otherError.value_or("");
        EXPECT_EQ(outcome.error->kind(), c.kind) << c.name;
        if (c.error) {
            EXPECT_EQ(*outcome.error, *c.error) << c.name;
        }
    }
}

TEST_F(UpdateFeedClientTest, FeedAddressIsCheckedBeforeAnyRequest) {
    const auto port = std::to_string(server.port());
    struct Case {
        std::string url;
        E::Kind kind;
    };
    const Case cases[] = {
        {"ftp://127.0.0.1:" + port + "/feed.json", E::Kind::insecureFeedScheme},
        {"http://user:secret@127.0.0.1:" + port + "/feed.json", E::Kind::invalidFeedURL},
    };
    for (const auto& c : cases) {
        const auto outcome =
            outcomeOf([&] { client().fetchManifest(*UpdateURL::parse(c.url), std::nullopt); });
        ASSERT_TRUE(outcome.error) << c.url;
        EXPECT_EQ(outcome.error->kind(), c.kind) << c.url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFeedClientTest, ManifestSizeLimitBeforeAndDuringTheBody) {
    const std::int64_t limit = UpdateDefaults::maxManifestBytes;
    std::string exactlyAtLimit = feedManifestJSON;
    exactlyAtLimit.resize(static_cast<std::size_t>(limit), ' ');
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::optional<E> error;
    };
    const Case cases[] = {
        // The body never comes: the announced length alone must end the request.
        {"announced beyond the limit",
         ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "600000"}})).waitForRelease(),
         E::manifestTooLarge(limit)},
        {"announced beyond the limit on an error status",
         ScriptedAnswer().send(ScriptedAnswer::head(500, {{"Content-Length", "600000"}})).waitForRelease(),
         E::manifestTooLarge(limit)},
        {"unannounced body one byte too long",
         ScriptedAnswer::chunked(200, {}, {std::string(300000, ' '), std::string(224288, ' '), "{"}),
         E::manifestTooLarge(limit)},
        {"exactly the limit, announced", ScriptedAnswer::json(200, exactlyAtLimit), std::nullopt},
        {"exactly the limit, unannounced",
         ScriptedAnswer::chunked(200, {}, {exactlyAtLimit.substr(0, 1000), exactlyAtLimit.substr(1000)}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        server.enqueue(c.answer);
        const auto outcome = fetch(client(), std::nullopt);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_FALSE(outcome.otherError) << c.name << " " << outcome.otherError.value_or("");
    }
}

TEST_F(UpdateFeedClientTest, ManifestRedirectHops) {
    const std::string base = server.baseURL();
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::int64_t limit;
        std::vector<ScriptedAnswer> answers;
        std::optional<E> error;
        std::size_t requests;
    };
    const auto hops = [&](int count) {
        std::vector<ScriptedAnswer> answers;
        for (int i = 0; i < count; ++i) {
            // Absolute and relative targets, every redirect status.
            const int statuses[] = {301, 302, 303, 307, 308};
            answers.push_back(
                redirectTo(i % 2 == 0 ? "/hop/" + std::to_string(i) : base + "/hop/" + std::to_string(i),
                           statuses[i % 5]));
        }
        return answers;
    };
    const auto withManifest = [&](std::vector<ScriptedAnswer> answers) {
        answers.push_back(ScriptedAnswer::json(200, feedManifestJSON));
        return answers;
    };
    // No case leaves an answer behind for the next one.
    const Case cases[] = {
        {"five hops are followed", 5, withManifest(hops(5)), std::nullopt, 6},
        {"the sixth is refused", 5, hops(6), E::tooManyRedirects(5), 6},
        {"a limit of 0 follows none", 0, hops(1), E::tooManyRedirects(0), 1},
        {"another host",
         5,
         {redirectTo("http://localhost:" + port + "/feed/latest.json")},
         E::redirectBlocked("http://localhost:" + port + "/feed/latest.json"),
         1},
        {"another scheme",
         5,
         {redirectTo("ftp://127.0.0.1:" + port + "/x")},
         E::redirectBlocked("ftp://127.0.0.1:" + port + "/x"),
         1},
        {"credentials in the target",
         5,
         {redirectTo("http://u:p@127.0.0.1:" + port + "/x")},
         E::redirectBlocked("http://u:p@127.0.0.1:" + port + "/x"),
         1},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests().size();
        for (const auto& answer : c.answers) {
            server.enqueue(answer);
        }
        Response response;
        const auto outcome =
            fetch(client(UpdateDefaults::maxManifestBytes, 64, c.limit), std::nullopt, &response);
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_FALSE(outcome.otherError) << c.name << " " << outcome.otherError.value_or("");
        if (!c.error) {
            EXPECT_TRUE(response.is<Response::modified>()) << c.name;
        }
        const auto requests = server.requests();
        EXPECT_EQ(requests.size() - before, c.requests) << c.name;
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header("User-Agent"), feedUserAgent) << c.name;
        }
    }
}

TEST_F(UpdateFeedClientTest, EveryRedirectHopIsChecked) {
    const UpdateURL feed = *UpdateURL::parse("https://feeds.example/glimmet/latest.json");
    const UpdateURL loopbackFeed = *UpdateURL::parse("http://127.0.0.1:8080/latest.json");
    const UpdateURL loopbackTLS = *UpdateURL::parse("https://127.0.0.1:8443/latest.json");
    struct Case {
        const char* name;
        UpdateURL from;
        std::optional<std::string> location;
        std::int64_t hop;
        UpdateURL original;
        UpdateURL feedURL;
        std::optional<std::string> target;  // absent: refused
        std::optional<E> error;
    };
    const Case cases[] = {
        {"relative target on the feed host", feed, "/glimmet/other.json", 1, feed, feed,
         "https://feeds.example/glimmet/other.json", std::nullopt},
        {"the trusted download host", feed, "https://download.harbisle.app/a.tar.gz", 5, feed, feed,
         "https://download.harbisle.app/a.tar.gz", std::nullopt},
        {"one hop past the limit", feed, "/x", 6, feed, feed, std::nullopt, E::tooManyRedirects(5)},
        {"the count comes before the target", feed, "http://elsewhere.example/", 6, feed, feed, std::nullopt,
         E::tooManyRedirects(5)},
        {"no target", feed, std::nullopt, 1, feed, feed, std::nullopt, E::redirectBlocked("missing-url")},
        {"blank target", feed, "  ", 1, feed, feed, std::nullopt, E::redirectBlocked("missing-url")},
        {"https to http on the same host", feed, "http://feeds.example/glimmet/latest.json", 1, feed, feed,
         std::nullopt, E::redirectBlocked("http://feeds.example/glimmet/latest.json")},
        {"a hop that reached https never goes back to http, even between loopback hosts", loopbackTLS,
         "http://127.0.0.1:8080/latest.json", 2, loopbackFeed, loopbackFeed, std::nullopt,
         E::redirectBlocked("http://127.0.0.1:8080/latest.json")},
        {"plain http between loopback hosts", loopbackFeed, "/next.json", 1, loopbackFeed, loopbackFeed,
         "http://127.0.0.1:8080/next.json", std::nullopt},
        {"a host the package may not come from", feed, "https://mirror.example/a.tar.gz", 1, feed, feed,
         std::nullopt, E::redirectBlocked("https://mirror.example/a.tar.gz")},
    };
    for (const auto& c : cases) {
        std::optional<UpdateURL> target;
        const auto error = thrownUpdateError([&] {
            target =
                UpdateFeedClient::nextRedirectHop(c.from, c.location, c.hop, 5, c.original, c.feedURL, true);
        });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(target ? std::optional<std::string>(target->absoluteString) : std::nullopt, c.target)
            << c.name;
    }
}

// ---- package ----

TEST_F(UpdateFeedClientTest, DownloadsVerifiesAndKeepsThePackage) {
    const std::string body = "package bytes 0123456789";
    server.enqueue(ScriptedAnswer::chunked(200, {}, {body.substr(0, 7), body.substr(7)}));
    const auto result = download(client(), packageInfo(body, static_cast<std::int64_t>(body.size())));
    ASSERT_FALSE(result.outcome.error || result.outcome.cancelled || result.outcome.otherError)
        << result.outcome.otherError.value_or("");
    ASSERT_TRUE(result.file);
    EXPECT_EQ(result.file->filename(), "Glimmet-2.0.0.tar.gz");
    EXPECT_EQ(result.file->parent_path().parent_path(), destination);
    EXPECT_EQ(readWholeFile(*result.file), body);
    EXPECT_EQ(storedFiles(), std::vector<fs::path>{*result.file});  // no partial file left
    struct stat info {};
    ASSERT_EQ(::stat(result.file->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_FALSE(result.reports.empty());
    const auto n = static_cast<std::int64_t>(body.size());
    EXPECT_EQ(result.reports.back(), UpdateDownloadProgress(n, n));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/pkg/Glimmet-2.0.0.tar.gz");
    EXPECT_EQ(requests[0].header("User-Agent"), feedUserAgent);
    EXPECT_FALSE(requests[0].header("If-None-Match"));
}

TEST_F(UpdateFeedClientTest, RefusalsBeforeAnyRequest) {
    const std::string body = "0123456789";
    struct Case {
        const char* name;
        std::function<void(AvailableUpdateInfo&)> edit;
        E::Kind kind;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"size one byte above the limit", [](AvailableUpdateInfo& i) { i.asset.sizeBytes = 65; },
         E::Kind::downloadTooLarge, E::downloadTooLarge(64)},
        {"negative size", [](AvailableUpdateInfo& i) { i.asset.sizeBytes = -1; }, E::Kind::fileSizeMismatch,
         E::fileSizeMismatch(-1, 0)},
        {"digest not well formed", [](AvailableUpdateInfo& i) { i.sha256 = "abc"; },
         E::Kind::missingOrInvalidSHA256, E::missingOrInvalidSHA256()},
        {"package from another host",
         [&](AvailableUpdateInfo& i) {
             i.downloadURL =
                 *UpdateURL::parse("http://localhost:" + std::to_string(server.port()) + "/p.tar.gz");
         },
         E::Kind::untrustedDownloadHost, std::nullopt},
        {"package over another scheme",
         [&](AvailableUpdateInfo& i) {
             i.downloadURL =
                 *UpdateURL::parse("ftp://127.0.0.1:" + std::to_string(server.port()) + "/p.tar.gz");
         },
         E::Kind::insecureDownloadScheme, std::nullopt},
    };
    for (const auto& c : cases) {
        AvailableUpdateInfo info = packageInfo(body, 10);
        c.edit(info);
        const auto result = download(client(), info);
        ASSERT_TRUE(result.outcome.error) << c.name;
        EXPECT_EQ(result.outcome.error->kind(), c.kind) << c.name;
        if (c.error) {
            EXPECT_EQ(*result.outcome.error, *c.error) << c.name;
        }
        EXPECT_FALSE(fs::exists(destination)) << c.name;  // nothing written, not even the folder
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFeedClientTest, PackageSizeLimitsBeforeDuringAndAfterTheBody) {
    const std::string atLimit(64, 'x');
    struct Case {
        const char* name;
        std::optional<std::int64_t> sizeBytes;  // what the manifest declares
        ScriptedAnswer answer;
        std::string digestOf;
        std::optional<E> error;
    };
    const Case cases[] = {
        {"exactly the limit", 64, ScriptedAnswer::response(200, {}, atLimit), atLimit, std::nullopt},
        {"announced beyond the limit; the body never comes", std::nullopt,
         ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "65"}})).waitForRelease(),
         atLimit, E::downloadTooLarge(64)},
        {"unannounced body beyond the limit", std::nullopt,
         ScriptedAnswer::chunked(200, {}, {std::string(40, 'x'), std::string(25, 'x')}), atLimit,
         E::downloadTooLarge(64)},
        {"more than the manifest declares", 10, ScriptedAnswer::response(200, {}, std::string(20, 'y')),
         std::string(20, 'y'), E::fileSizeMismatch(10, 20)},
        {"less than the manifest declares", 30, ScriptedAnswer::untilClose(200, {}, {std::string(20, 'y')}),
         std::string(20, 'y'), E::fileSizeMismatch(30, 20)},
        {"body cut short of its announced length", std::nullopt,
         ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "50"}}) + "short").thenClose(),
         "short", std::nullopt},
    };
    for (const auto& c : cases) {
        server.enqueue(c.answer);
        const auto result = download(client(), packageInfo(c.digestOf, c.sizeBytes));
        const bool cutShort = std::string(c.name).starts_with("body cut short");
        if (cutShort) {
            ASSERT_TRUE(result.outcome.error) << c.name;
            EXPECT_EQ(result.outcome.error->kind(), E::Kind::networkError) << c.name;
        } else {
            EXPECT_EQ(result.outcome.error, c.error) << c.name;
        }
        EXPECT_FALSE(result.outcome.otherError) << c.name << " " << result.outcome.otherError.value_or("");
        if (c.error || cutShort) {
            EXPECT_TRUE(storedFiles().empty()) << c.name;
            EXPECT_EQ(attemptFolders(), 0u) << c.name;
        } else {
            ASSERT_TRUE(result.file) << c.name;
            EXPECT_EQ(readWholeFile(*result.file), c.digestOf) << c.name;
            fs::remove_all(result.file->parent_path());
        }
    }
}

TEST_F(UpdateFeedClientTest, DigestCheckRemovesWhatFailsIt) {
    const std::string body = "the real package";
    const std::string digest = sha256HexOf(body);
    std::string upper = digest;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    struct Case {
        const char* name;
        std::string manifestDigest;
        UpdateFeedClient::SHA256Hasher hasher;
        std::optional<E> error;
        std::optional<std::string> otherError;
    };
    const std::string wrong(64, 'a');
    const Case cases[] = {
        {"the streaming digest by default", digest, {}, std::nullopt, std::nullopt},
        {"upper case with a line break verifies", digest, [&](const fs::path&) { return upper + "\n"; },
         std::nullopt, std::nullopt},
        {"digest differs", wrong, {}, E::sha256Mismatch(wrong, digest), std::nullopt},
        {"hasher fails", digest,
         [](const fs::path&) -> std::string { throw std::runtime_error("disk read failed"); }, std::nullopt,
         "disk read failed"},
    };
    for (const auto& c : cases) {
        server.enqueue(ScriptedAnswer::response(200, {}, body));
        AvailableUpdateInfo info = packageInfo(body, std::nullopt);
        info.sha256 = c.manifestDigest;
        const auto result = download(client(), info, c.hasher);
        EXPECT_EQ(result.outcome.error, c.error) << c.name;
        EXPECT_EQ(result.outcome.otherError, c.otherError) << c.name;
        if (c.error || c.otherError) {
            EXPECT_TRUE(storedFiles().empty()) << c.name;
            EXPECT_EQ(attemptFolders(), 0u) << c.name;
        } else {
            ASSERT_TRUE(result.file) << c.name;
            fs::remove_all(result.file->parent_path());
        }
    }
}

TEST_F(UpdateFeedClientTest, PackageStatusAndRedirects) {
    const std::string body = "redirected package";
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        std::optional<E> error;
        std::size_t requests;
    };
    std::vector<ScriptedAnswer> sixHops;
    for (int i = 0; i < 6; ++i) {
        sixHops.push_back(redirectTo("/pkg/hop" + std::to_string(i)));
    }
    const Case cases[] = {
        {"error page is not stored", {ScriptedAnswer::response(404, {}, "not here")}, E::httpError(404), 1},
        {"followed to the same host",
         {redirectTo("/cdn/Glimmet-2.0.0.tar.gz", 307), ScriptedAnswer::response(200, {}, body)},
         std::nullopt,
         2},
        {"to a host packages may not come from",
         {redirectTo("http://localhost:" + port + "/p.tar.gz")},
         E::redirectBlocked("http://localhost:" + port + "/p.tar.gz"),
         1},
        {"six hops", sixHops, E::tooManyRedirects(5), 6},
    };
    for (const auto& c : cases) {
        const std::size_t before = server.requests().size();
        for (const auto& answer : c.answers) {
            server.enqueue(answer);
        }
        const auto result = download(client(), packageInfo(body, std::nullopt));
        EXPECT_EQ(result.outcome.error, c.error) << c.name;
        EXPECT_FALSE(result.outcome.otherError) << c.name << " " << result.outcome.otherError.value_or("");
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.name;
        if (c.error) {
            EXPECT_TRUE(storedFiles().empty()) << c.name;
        } else {
            ASSERT_TRUE(result.file) << c.name;
            // The name comes from the manifest's address, not from where the redirect led.
            EXPECT_EQ(result.file->filename(), "Glimmet-2.0.0.tar.gz") << c.name;
            EXPECT_EQ(readWholeFile(*result.file), body) << c.name;
            fs::remove_all(result.file->parent_path());
        }
    }
}

TEST_F(UpdateFeedClientTest, ProgressIsPacedOnTheClock) {
    const std::vector<std::string> pieces = {"aaaa", "bbbb", "cccc", "dddd", "eeee"};
    const std::string body = "aaaabbbbccccddddeeee";
    const auto n = static_cast<std::int64_t>(body.size());

    // A clock that never moves lets through the first report and, with a known size, the
    // completing ones; without a size only the first, then the final report.
    server.enqueue(ScriptedAnswer::chunked(200, {}, pieces, true, 5ms));
    const auto unknown = download(client(), packageInfo(body, std::nullopt));
    ASSERT_TRUE(unknown.file) << unknown.outcome.otherError.value_or("");
    ASSERT_EQ(unknown.reports.size(), 2u);
    EXPECT_EQ(unknown.reports[0].totalBytes, -1);
    EXPECT_EQ(unknown.reports[0].fractionCompleted, 0.0);
    EXPECT_GE(unknown.reports[0].bytesWritten, 4);
    EXPECT_EQ(unknown.reports[1], UpdateDownloadProgress(n, n));

    server.enqueue(ScriptedAnswer::chunked(200, {}, pieces, true, 5ms));
    const auto known = download(client(), packageInfo(body, n));
    ASSERT_TRUE(known.file) << known.outcome.otherError.value_or("");
    ASSERT_GE(known.reports.size(), 2u);
    for (std::size_t i = 1; i < known.reports.size(); ++i) {
        EXPECT_EQ(known.reports[i], UpdateDownloadProgress(n, n)) << i;
    }
    EXPECT_EQ(known.reports[0].totalBytes, n);

    // A clock that moves a second per reading lets every piece through, in order.
    clock.step = 1s;
    server.enqueue(ScriptedAnswer::chunked(200, {}, pieces, true, 5ms));
    const auto everyPiece = download(client(), packageInfo(body, n));
    ASSERT_TRUE(everyPiece.file) << everyPiece.outcome.otherError.value_or("");
    std::int64_t previous = 0;
    for (const auto& report : everyPiece.reports) {
        EXPECT_GE(report.bytesWritten, previous);
        EXPECT_EQ(report.totalBytes, n);
        previous = report.bytesWritten;
    }
    EXPECT_EQ(everyPiece.reports.back(), UpdateDownloadProgress(n, n));
    // Each piece is reported once, plus the final report.
    EXPECT_GE(everyPiece.reports.size(), known.reports.size());
}

TEST_F(UpdateFeedClientTest, CancellationBeforeTheRequestSendsNothing) {
    CancellationToken token;
    token.cancel();
    const auto result = download(client(), packageInfo("x", 1), {}, token);
    EXPECT_TRUE(result.outcome.cancelled);
    EXPECT_FALSE(fs::exists(destination));
    const auto fetched = outcomeOf([&] { client().fetchManifest(feedURL(), std::nullopt, token); });
    EXPECT_TRUE(fetched.cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFeedClientTest, CancelledDownloadRemovesOnlyItsOwnFile) {
    // An earlier attempt left a verified package behind.
    const std::string body = "verified earlier";
    server.enqueue(ScriptedAnswer::response(200, {}, body));
    const auto earlier = download(client(), packageInfo(body, std::nullopt));
    ASSERT_TRUE(earlier.file) << earlier.outcome.otherError.value_or("");

    // The next attempt of the same package stalls half way and is cancelled from another thread.
    server.enqueue(ScriptedAnswer()
                       .send(ScriptedAnswer::head(200, {{"Content-Length", std::to_string(body.size())}}) +
                             body.substr(0, 8))
                       .waitForRelease());
    CancellationToken token;
    std::promise<void> firstReport;
    std::thread canceller([&, reported = firstReport.get_future()]() mutable {
        reported.wait();
        token.cancel();
    });
    const auto cancelled =
        download(client(), packageInfo(body, std::nullopt), {}, token, [&] { firstReport.set_value(); });
    if (cancelled.reports.empty()) {
        firstReport.set_value();
    }
    canceller.join();
    EXPECT_TRUE(cancelled.outcome.cancelled) << cancelled.outcome.otherError.value_or("");
    EXPECT_FALSE(cancelled.outcome.error);
    EXPECT_EQ(storedFiles(), std::vector<fs::path>{*earlier.file});
    EXPECT_EQ(readWholeFile(*earlier.file), body);
    EXPECT_EQ(attemptFolders(), 1u);
}

TEST_F(UpdateFeedClientTest, TransportFailureIsANetworkError) {
    int closedPort = 0;
    {
        ScriptedHttpServer gone;
        closedPort = gone.port();
    }
    const UpdateURL feed = *UpdateURL::parse("http://127.0.0.1:" + std::to_string(closedPort) + "/feed.json");
    const auto refused = outcomeOf([&] { client().fetchManifest(feed, std::nullopt); });
    ASSERT_TRUE(refused.error) << refused.otherError.value_or("");
    EXPECT_EQ(refused.error->kind(), E::Kind::networkError);

    // On a fresh connection, so the transfer is not retried on another one.
    server.enqueue(ScriptedAnswer().thenReset());
    const auto dropped = fetch(client(), std::nullopt);
    ASSERT_TRUE(dropped.error) << dropped.otherError.value_or("");
    EXPECT_EQ(dropped.error->kind(), E::Kind::networkError);
}

// ---- helpers ----

TEST(UpdateFeedClientNamesTest, PackageFileName) {
    struct Case {
        const char* name;
        std::optional<std::string> filename;
        std::optional<std::string> format;
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"the manifest's name",
         "Glimmet-2.0.0-x86_64.tar.gz",
         {},
         "https://h/p/x.tar.gz",
         "Glimmet-2.0.0-x86_64.tar.gz"},
        {"directory parts dropped", "../../bin/evil.tar.gz", {}, "https://h/p/x.tar.gz", "evil.tar.gz"},
        {"trailing slash of a name", "pkg/name/", {}, "https://h/p/x", "name"},
        {"two dots", "..", {}, "https://h/p/x", "_"},
        {"dots inside", "a..b.tar.gz", {}, "https://h/p/x", "a_b.tar.gz"},
        {"a single dot would name the folder itself", ".", {}, "https://h/p/x", "Glimmet-Update.dmg"},
        {"only a slash", "/", {}, "https://h/p/x", "_"},
        {"blank name after trimming", " \n", {}, "https://h/p/x", "Glimmet-Update.dmg"},
        {"a NUL cannot shorten the name", std::string("a\0b.tar.gz", 10), {}, "https://h/p/x", "a_b.tar.gz"},
        {"the address's last component", {}, {}, "https://h/p/Glimmet.AppImage?x=1", "Glimmet.AppImage"},
        {"the address's component decoded",
         {},
         {},
         "https://h/p/Glimmet%201.0%2Ex.tar.gz",
         "Glimmet 1.0.x.tar.gz"},
        {"a decoded slash or two dots stay harmless", {}, {}, "https://h/p/a%2F%2E%2Eb", "a__b"},
        {"a decoded NUL cannot shorten the name", {}, {}, "https://h/p/a%00b.zip", "a_b.zip"},
        {"address ending in a slash", {}, "tar.gz", "https://h/p/", "Glimmet-2.0.0.tar.gz"},
        {"address without a path or format", {}, {}, "https://h", "Glimmet-2.0.0.dmg"},
    };
    for (const auto& c : cases) {
        AvailableUpdateInfo info;
        info.version = *SemanticVersion::parse("2.0.0", 57, false);
        info.asset.filename = c.filename;
        info.asset.format = c.format;
        EXPECT_EQ(UpdateFeedClient::packageFileName(info, *UpdateURL::parse(c.url)), c.expected) << c.name;
    }
}

TEST(UpdateFeedClientNamesTest, DeclaredContentLength) {
    struct Case {
        HttpHeaders headers;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"Content-Length", "1234"}}, 1234},
        {{{"content-length", " 0 "}}, 0},
        {{{"Content-Length", "+12"}}, 12},
        {{{"Content-Length", "-1"}}, std::nullopt},
        {{{"Content-Length", "12abc"}}, std::nullopt},
        {{{"Content-Length", ""}}, std::nullopt},
        {{{"Content-Length", "99999999999999999999"}}, std::nullopt},
        {{{"Content-Length", "100"}, {"Content-Encoding", "gzip"}}, std::nullopt},
        {{{"Content-Length", "100"}, {"Content-Encoding", "identity"}}, 100},
    };
    for (const auto& c : cases) {
        HttpResponseHead head;
        head.statusCode = 200;
        head.headers = c.headers;
        EXPECT_EQ(UpdateFeedClient::declaredContentLength(head), c.expected)
            << (c.headers.empty() ? "none" : c.headers[0].value);
    }
}

TEST(UpdateFeedClientNamesTest, LimitsAreRaisedToTheirMinimums) {
    const UpdateFeedClient client(std::make_shared<HttpSession>(), "UA", 0, -5, -1);
    EXPECT_EQ(client.maxManifestBytes(), 1);
    EXPECT_EQ(client.maxDownloadBytes(), 1);
    EXPECT_EQ(client.maxRedirectHops(), 0);
    EXPECT_EQ(client.userAgent(), "UA");

    const auto standard =
        UpdateFeedClient::withDefaults(nullptr, *SemanticVersion::parse("1.4.0", 57, false));
    EXPECT_EQ(standard.userAgent(), UpdateDefaults::userAgent(*SemanticVersion::parse("1.4.0", 57, false)));
    EXPECT_TRUE(standard.userAgent().starts_with("Glimmet/1.4.0 (Linux; "));
    EXPECT_EQ(standard.maxManifestBytes(), 524288);
    EXPECT_EQ(standard.maxDownloadBytes(), 268435456);
    EXPECT_EQ(standard.maxRedirectHops(), 5);
}

}  // namespace
}  // namespace glimmet

/*
 * Drives the update manager through checking, downloading, verifying and installing against an
 * HTTP server on the loopback interface, with fakes for the host, the URL opener, the worker queue
 * and the clock. A test queues server answers, starts an action, then pumps the worker and the
 * scheduler: requests run on the worker, and their reports reach the manager when the scheduler
 * runs its posted calls. Callbacks connected on the first use of manager() record logs, notices,
 * config edits, flushes and published states in fixture fields that the tests compare. Answers are
 * used up in the order queued. Tests that alter the environment or the signing key do so before
 * that first use.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/fake/FakeSelfInstallHost.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/update/UpdateBundleSwap.h"
#include "app/update/UpdateManager.h"
#include "app/update/UpdateSwapScript.h"
#include "core/net/CurlLibrary.h"
#include "core/update/UpdatePackageDigest.h"
#include "core/update/UpdateValidationError.h"
#include "tests/app/update/UpdateTestFixtures.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestSigner.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using namespace updatetest;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using S = UpdateState;
using Level = MemoryLogRing::LogLevel;

// A recorded log call. The defaulted equality lets a test compare a whole vector of lines at once,
// which also catches an extra line or a wrong order.
struct LogLine {
    Level level;
    std::string message;
    bool operator==(const LogLine&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of LogLine. Without it a failed comparison would print raw bytes instead of the level number and
// the text.
void PrintTo(const LogLine& line, std::ostream* os) {
    *os << static_cast<int>(line.level) << " " << line.message;
}

// The manager against a loopback feed: the worker queue and the clock move only when the test
// says, so every step of a check is observable.
class UpdateManagerTest : public ::testing::Test {
  protected:
    // Runs after all members are constructed, which feedURL() needs because it asks the server for
    // its address. HOME and the cache folder both point into the temporary folder, so paths taken
    // from this environment stay out of the real user's home. Clearing the last check time makes
    // every test start as if no check had been made.
    UpdateManagerTest() {
        config.language = "en";
        config.lastUpdateCheckAt.reset();
        environment = {{"GLIMMET_UPDATE_URL", feedURL()},
                       {"XDG_CACHE_HOME", (folder.path() / "cache").string()},
                       {"HOME", folder.path().string()}};
    }

    // Builds the manager on the first call and returns the same object afterwards, so a test can
    // still adjust the fixture before it exists. The callbacks capture the fixture and read
    // running and config when called, so later edits to those two, such as a language switch
    // between checks, do reach the manager.
    UpdateManager& manager() {
        if (!manager_) {
            HttpSessionOptions options;
            // A proxy configured on the machine would otherwise come between the client and the
            // loopback server.
            options.proxyMode = HttpProxyMode::none;
            // The version text is parsed once, here, for the client. Text that does not parse,
            // such as "dev-build", gives the client a default version, while the manager still
            // receives the original text through its provider and can refuse it.
            auto client = std::make_shared<const UpdateFeedClient>(UpdateFeedClient::withDefaults(
                std::make_shared<HttpSession>(options),
                SemanticVersion::parse(running.versionText).value_or(SemanticVersion{})));
            manager_ = std::make_unique<UpdateManager>(
                [this] { return running; },
                UpdateManager::Ports{scheduler, worker, defaults, host, opener, signingKey}, environment,
                client);
            manager_->configProvider = [this] { return config; };
            manager_->onConfigMutate = [this](const std::function<void(AppConfig&)>& edit) { edit(config); };
            manager_->onLog = [this](Level level, std::string message) { logs.push_back({level, message}); };
            manager_->onNotice = [this](std::string text) { notices.push_back(text); };
            manager_->onFlushConfig = [this] { ++flushes; };
            // The state is copied at the moment of the signal. This lets a test look at states
            // that have already been replaced by the time the posted calls have finished, such as
            // verifying.
            QObject::connect(manager_.get(), &UpdateManager::stateChanged,
                             [this] { published.push_back(manager_->state()); });
        }
        return *manager_;
    }

    std::string feedURL() const { return server.baseURL() + "/feed.json"; }
    std::string packageURL(const std::string& version) const {
        return server.baseURL() + "/Glimmet-" + version + ".tar.gz";
    }
    // With the digest left out the manifest carries kDigest, which matches none of the bodies that
    // the download tests serve with it. A test that wants a verified package has to pass the real
    // digest of its bytes.
    UpdateManifest feedManifest(const std::string& version, const std::string& digest = kDigest) const {
        return manifest(version, packageURL(version), digest);
    }

    // Queues one 200 answer. Without a tag the ETag header is left out altogether rather than sent
    // empty, which is what the tests for untagged manifests depend on.
    void serve(const UpdateManifest& m, std::optional<std::string> etag = std::nullopt) {
        HttpHeaders headers{{"Content-Type", "application/json"}};
        if (etag) {
            headers.push_back({"ETag", *etag});
        }
        server.enqueue(ScriptedAnswer::response(200, headers, encodeJson(m).dump()));
    }
    // Queues one 304 answer, which has no body. Whether it carries a tag matters: the cached entry
    // gets a new stamp when it does and stays as it was when it does not.
    void serveNotModified(std::optional<std::string> etag = std::nullopt) {
        HttpHeaders headers;
        if (etag) {
            headers.push_back({"ETag", *etag});
        }
        server.enqueue(ScriptedAnswer::response(304, headers, ""));
    }

    // Runs queued requests and delivers their answers until nothing is left.
    void settle() {
        // One round may not be enough, because a delivered answer can queue more work: a 304
        // without a cached manifest leads to a second request, which the next round runs. The
        // fixed limit ends the loop even if work keeps arriving. The clock is not advanced here,
        // so a test that needs time to pass calls advance itself.
        for (int round = 0; round < 20; ++round) {
            worker->runAll();
            scheduler->runPosted();
        }
    }
    // Covers a check from its start to its delivered answer. Tests that look at the state in
    // between call checkForUpdates themselves and pump by hand.
    void check(bool userInitiated) {
        manager().checkForUpdates(userInitiated);
        settle();
    }

    // A verified package of `version` through a real download over loopback.
    std::filesystem::path downloadPackage(const std::string& version,
                                          const std::string& bytes = "package bytes") {
        // The digest is taken from a file holding the same bytes that are served later, so
        // verification succeeds.
        const auto source = folder.write("source-" + version, bytes);
        const std::string digest = UpdatePackageDigest::streamingSHA256(source);
        serve(feedManifest(version, digest));
        check(false);
        EXPECT_TRUE(manager().state().is<S::available>());
        server.enqueue(ScriptedAnswer::response(200, {}, bytes));
        manager().downloadUpdate();
        settle();
        const auto* ready = manager().state().as<S::readyToInstall>();
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is
        // recorded here and the path comes back empty.
        EXPECT_NE(ready, nullptr);
        // Lines from the preparation are dropped, so that callers can compare complete lists of
        // what their own steps caused. The published states are not cleared.
        logs.clear();
        notices.clear();
        return ready ? ready->downloadedFile : std::filesystem::path();
    }

    // MARK: Installing

    // An installed copy in apps/Glimmet that this process runs from.
    std::filesystem::path installBundle(const std::string& version = "1.2.0") {
        // Writes a bundle description and a program, then points the fake host's executable at
        // that program, which is how the manager learns where it runs from. The temporary streams
        // close at the end of their statements, so both files are complete on return. A repeated
        // call overwrites the two files in place.
        const auto root = folder.path() / "apps" / "Glimmet";
        std::filesystem::create_directories(root / "bin");
        BundleContents old;
        old.version = version;
        std::ofstream(root / "bundle.json") << bundleJSON(old);
        std::ofstream(root / "bin" / "glimmet") << old.program;
        host->executable = root / "bin" / "glimmet";
        return root;
    }

    // The package downloaded and verified as `info` declares it; readyToInstall afterwards.
    std::filesystem::path downloadSigned(const std::string& bytes, std::optional<std::string> signature,
                                         const std::function<void(UpdateManifest&)>& edit = {}) {
        const auto source = folder.write("source", bytes);
        UpdateManifest m = feedManifest("1.3.0", UpdatePackageDigest::streamingSHA256(source));
        auto& asset = m.platforms.begin()->second;
        // A package reaches readyToInstall whatever the signature says: the tests with no
        // signature, or one from another key, get past this helper and fail later, during
        // installation. The digest is what the download is held to here.
        asset.signature = std::move(signature);
        // Applied last, so that the caller's changes win over the digest, signature and format set
        // up before.
        if (edit) {
            edit(m);
        }
        serve(m);
        check(false);
        EXPECT_TRUE(manager().state().is<S::available>());
        server.enqueue(ScriptedAnswer::response(200, {}, bytes));
        manager().downloadUpdate();
        settle();
        const auto* ready = manager().state().as<S::readyToInstall>();
        EXPECT_NE(ready, nullptr) << "download";
        logs.clear();
        notices.clear();
        return ready ? ready->downloadedFile : std::filesystem::path();
    }
    // Chosen when no signature is passed, since the other overload needs one. It signs with the
    // fixture's signer, whose public key the manager is given, so the result can be installed
    // unless a test changes something.
    std::filesystem::path downloadSigned(const BundleContents& contents = {}) {
        const std::string bytes = bundlePackage(contents);
        return downloadSigned(bytes, signer.sign(bytes));
    }

    std::string installedVersion(const std::filesystem::path& root) const {
        // The dash stands for a bundle without a stated version. It equals no version a test
        // expects, so a damaged bundle fails the comparison instead of throwing.
        return UpdateBundleLocation::statedVersionOf(root).version.value_or("-");
    }
    // Files the installation leaves in the private folder besides the downloads.
    std::vector<std::string> installLeftovers() const {
        std::vector<std::string> found;
        std::error_code error;
        // The error code form yields an empty range if the private folder was never created, which
        // counts as nothing left behind. It reads manager_ directly because this method is const,
        // so manager() must have been called earlier in the test.
        for (const auto& entry : std::filesystem::directory_iterator(manager_->privateFolder(), error)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match only at the start, so this is a prefix test.
            if (name.rfind("staging-", 0) == 0 || name.rfind("apply-update-", 0) == 0) {
                found.push_back(name);
            }
        }
        return found;
    }

    // Lists the tag sent with each request in order of arrival, with a dash where the header was
    // absent. A list of "-" and "\"v1\"" thus means a plain request followed by a conditional one.
    std::vector<std::string> sentTags() const {
        std::vector<std::string> tags;
        for (const auto& request : server.requests()) {
            tags.push_back(request.header("If-None-Match").value_or("-"));
        }
        return tags;
    }

    ScriptedHttpServer server;
    TemporaryFolder folder;
    AppConfig config = AppConfig::defaultConfig();
    // The tests are built around this version: a feed offering 1.3.0 has an update, while 1.2.0
    // and 1.0.0 do not. The build number, 57, appears in the log text and takes part in the
    // installation tests.
    UpdateManager::RunningVersion running{"1.2.0", 57};
    std::map<std::string, std::string> environment;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<ManualSerialQueue> worker = std::make_shared<ManualSerialQueue>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::vector<LogLine> logs;
    std::vector<std::string> notices;
    std::vector<S> published;
    testsupport::TestSigner signer;
    std::shared_ptr<FakeSelfInstallHost> host = std::make_shared<FakeSelfInstallHost>();
    std::shared_ptr<FakeURLOpener> opener = std::make_shared<FakeURLOpener>();
    // Initialised from signer, which must therefore be declared above it. Resetting it before the
    // manager is built gives a build without a key.
    std::optional<UpdateSignatureVerifier::PublicKey> signingKey = signer.publicKey();
    int flushes = 0;

  private:
    // Declared last so that it is destroyed first. Its callbacks write into the fixture's other
    // members, which must still exist while the manager goes away.
    std::unique_ptr<UpdateManager> manager_;
};

// MARK: - State and stopping

TEST_F(UpdateManagerTest, NewManagerIsIdleWithEmptySlots) {
    EXPECT_EQ(manager().state(), S::idle{});
    EXPECT_FALSE(manager().isChecking() || manager().isBusy() || manager().hasAvailableUpdate());
    EXPECT_FALSE(manager().hasDeferredCheckTask() || manager().hasInFlightCheckTask() ||
                 manager().hasDownloadTask() || manager().hasInstallTask());
}

TEST_F(UpdateManagerTest, DefaultClientNamesTheRunningVersionWithoutItsBuild) {
    // No client is passed in, so the manager makes its own, and the expectations below describe
    // that default one. The prerelease part stays in the user agent, while build 57 does not
    // appear.
    const UpdateManager own(
        [] {
            return UpdateManager::RunningVersion{"2.0.1-beta.3", 57};
        },
        UpdateManager::Ports{scheduler, worker, defaults}, {});
    EXPECT_EQ(own.feedClient().userAgent(),
              "Glimmet/2.0.1-beta.3 (Linux; " + std::string(rawValue(UpdateArchitectures::current)) + ")");
    // The limits are 512 × 1024 bytes, or 512 KiB, for a manifest and 256 × 1024 × 1024 bytes, or
    // 256 MiB, for a package.
    EXPECT_EQ(own.feedClient().maxManifestBytes(), 524288);
    EXPECT_EQ(own.feedClient().maxDownloadBytes(), 268435456);
    EXPECT_EQ(own.feedClient().maxRedirectHops(), 5);
}

TEST_F(UpdateManagerTest, StopEmptiesTheSlotsAndLeavesTheState) {
    manager().stop();
    EXPECT_EQ(manager().state(), S::idle{}) << "nothing to stop";

    serve(feedManifest("1.3.0"));
    check(false);
    ASSERT_TRUE(manager().state().is<S::available>());
    // The deferred check and the download are both pending at once, because neither the clock nor
    // the worker moves before stop() is called. That lets one call be seen emptying several slots.
    manager().scheduleDeferredAutomaticCheck();
    manager().downloadUpdate();
    // A copy, not a reference, so that it still holds the state from before stop() when the two
    // are compared at the end.
    const S downloading = manager().state();
    ASSERT_TRUE(downloading.is<S::downloading>());
    EXPECT_TRUE(manager().hasDeferredCheckTask());
    EXPECT_TRUE(manager().hasDownloadTask());

    manager().stop();
    EXPECT_FALSE(manager().hasDeferredCheckTask() || manager().hasInFlightCheckTask() ||
                 manager().hasDownloadTask() || manager().hasInstallTask());
    EXPECT_EQ(manager().state(), downloading);
}

TEST_F(UpdateManagerTest, DownloadPageFallsBackFromDownloadPageToHomepageToTheMakersPage) {
    UpdateManifest m = feedManifest("1.3.0");
    EXPECT_EQ(UpdateManager::resolveDownloadPageURL(std::nullopt), UpdateManager::fallbackDownloadPageURL());
    // The download page comes first in the order but is plain http, so it is passed over and the
    // homepage is used. Once it is replaced with an https address it wins over the same homepage.
    m.downloadPageURL = "http://insecure.example/";
    m.homepageURL = "https://home.example/glimmet";
    EXPECT_EQ(UpdateManager::resolveDownloadPageURL(m).absoluteString, "https://home.example/glimmet");
    m.downloadPageURL = "https://dl.example/";
    EXPECT_EQ(UpdateManager::resolveDownloadPageURL(m).absoluteString, "https://dl.example/");
    // A blank string counts as no address, so with both fields blank the built-in page remains.
    m.downloadPageURL = m.homepageURL = " ";
    EXPECT_EQ(UpdateManager::resolveDownloadPageURL(m), UpdateManager::fallbackDownloadPageURL());
}

// MARK: - The automatic check

TEST_F(UpdateManagerTest, DeferredCheckRunsTwelveSecondsAfterStartWhenTheSettingsAskForIt) {
    // The check is decided 12 seconds after this moment, so the times below are shifted by 12. For
    // example, start + 12 − 3600 is exactly one hour old when it is looked at, and adding 1 makes
    // it 3599 seconds old, too recent for a one-hour interval.
    const Date start = scheduler->wallNow();
    const double hour = 3600;
    struct Case {
        const char* name;
        bool enabled;
        std::int64_t intervalHours;
        std::optional<Date> lastCheck;
        bool checks;
    };
    // Intervals of 0 and −3 hours are both raised to one hour. A last check in the future normally
    // holds the check back: one at start + 3600 lies 3588 seconds ahead at decision time. Beyond
    // 24 hours ahead, as in the last row, which is past it by one second, it is treated as if
    // there had been none, so a clock that was once far wrong does not block checks.
    const Case cases[] = {
        {"switched off", false, 24, std::nullopt, false},
        {"never checked", true, 24, std::nullopt, true},
        {"interval 0 counts as an hour", true, 0, start.addingSeconds(12 - hour), true},
        {"interval 0, less than an hour", true, 0, start.addingSeconds(12 - hour + 1), false},
        {"interval -3 counts as an hour", true, -3, start.addingSeconds(12 - hour), true},
        {"exactly one interval ago", true, 24, start.addingSeconds(12 - 24 * hour), true},
        {"a second short of the interval", true, 24, start.addingSeconds(13 - 24 * hour), false},
        {"last check in the future", true, 24, start.addingSeconds(hour), false},
        {"last check over a day ahead counts as none", true, 24, start.addingSeconds(12 + 24 * hour + 1),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.autoCheckUpdates = c.enabled;
        config.updateCheckIntervalHours = c.intervalHours;
        config.lastUpdateCheckAt = c.lastCheck;
        // Each case has its own clock and queue, so advancing one case does not move the next. The
        // times in the table come from the fixture's scheduler, so a new VirtualScheduler has to
        // begin at the same wall time.
        auto worker2 = std::make_shared<ManualSerialQueue>();
        auto scheduler2 = std::make_shared<VirtualScheduler>();
        UpdateManager m([this] { return running; }, UpdateManager::Ports{scheduler2, worker2, defaults},
                        environment);
        m.configProvider = [this] { return config; };
        m.scheduleDeferredAutomaticCheck();
        // One second early nothing may be queued. The next second brings the total to 12, when the
        // settings are applied. The worker is never run, so no request leaves and the check stays
        // in its checking state.
        scheduler2->advance(11s);
        EXPECT_EQ(worker2->pendingCount(), 0u);
        scheduler2->advance(1s);
        EXPECT_EQ(worker2->pendingCount(), c.checks ? 1u : 0u);
        EXPECT_EQ(m.state(), c.checks ? S{S::checking{}} : S{S::idle{}});
        m.stop();
    }
}

// MARK: - Check semantics

TEST_F(UpdateManagerTest, UserCheckJoinsTheRunningAutomaticOne) {
    serve(feedManifest("1.3.0"));
    int finished = 0;
    manager().checkForUpdates(false, [&] { ++finished; });
    EXPECT_EQ(manager().state(), S::checking{});
    EXPECT_FALSE(manager().inFlightCheckIsUserInitiated());
    // Joining adds the second callback and turns the running check into a user-initiated one,
    // without a new request or a new published state. This is why two states are published below,
    // although checkForUpdates was called twice.
    manager().checkForUpdates(true, [&] { ++finished; });
    EXPECT_TRUE(manager().inFlightCheckIsUserInitiated());
    EXPECT_EQ(worker->pendingCount(), 1u) << "no second request";
    settle();

    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(finished, 2);
    ASSERT_EQ(published.size(), 2u) << "every change is signalled";
    EXPECT_EQ(published[0], S::checking{});
    EXPECT_TRUE(published[1].is<S::available>());
    EXPECT_EQ(notices, std::vector<std::string>{"Update available: v1.3.0"}) << "counted as user-initiated";
    EXPECT_FALSE(manager().hasInFlightCheckTask());
    EXPECT_FALSE(manager().inFlightCheckIsUserInitiated());
}

TEST_F(UpdateManagerTest, UserCheckJoiningBeforeEvaluationIgnoresTheSkippedVersion) {
    config.skippedUpdateVersion = "1.3.0";
    serve(feedManifest("1.3.0"));
    manager().checkForUpdates(false);
    // The user joins after the request is queued but before its answer is evaluated. The check
    // must therefore look at who asked when the answer arrives; a flag captured at the start would
    // still say automatic and hide version 1.3.0.
    manager().checkForUpdates(true);
    settle();
    EXPECT_TRUE(manager().state().is<S::available>());
    EXPECT_EQ(config.skippedUpdateVersion, "1.3.0") << "not cleared";
}

TEST_F(UpdateManagerTest, ChecksWhileDownloadingOrVerifyingReturnAtOnce) {
    serve(feedManifest("1.3.0"));
    check(false);
    manager().downloadUpdate();
    ASSERT_TRUE(manager().state().is<S::downloading>());
    // This is the download's own pending job. Comparing against it afterwards shows that neither
    // check queued anything.
    const std::size_t queued = worker->pendingCount();
    for (const bool user : {false, true}) {
        bool returned = false;
        // The callback has to run before the call returns. The worker is not pumped here, so a
        // caller waiting on a postponed callback would never hear back.
        manager().checkForUpdates(user, [&] { returned = true; });
        EXPECT_TRUE(returned);
        EXPECT_FALSE(manager().hasInFlightCheckTask());
    }
    EXPECT_EQ(worker->pendingCount(), queued);
    EXPECT_TRUE(manager().state().is<S::downloading>());
    manager().stop();
}

TEST_F(UpdateManagerTest, AutomaticCheckWithAVerifiedPackageFetchesNothingUntilThePackageIsGone) {
    const auto package = downloadPackage("1.3.0");
    const S ready = manager().state();
    const std::size_t requests = server.requests().size();

    manager().checkForUpdates(false);
    EXPECT_EQ(worker->pendingCount(), 0u);
    EXPECT_FALSE(manager().hasInFlightCheckTask());

    // The state still says readyToInstall after this, so the manager has to look at the disk to
    // notice the loss. The next automatic check then fetches the feed, while the old state stays
    // on show until the answer arrives.
    std::filesystem::remove(package);
    serve(feedManifest("1.3.0"));
    manager().checkForUpdates(false);
    EXPECT_EQ(manager().state(), ready) << "no checking shown";
    settle();
    EXPECT_EQ(server.requests().size(), requests + 1);
    EXPECT_TRUE(manager().state().is<S::available>()) << "the package is gone";
}

TEST_F(UpdateManagerTest, UserCheckWithAVerifiedPackageKeepsShowingIt) {
    downloadPackage("1.3.0");
    const S ready = manager().state();
    // The newer release takes the place of the verified package only once its answer has been
    // evaluated. Until then the user keeps seeing something that can be installed.
    serve(feedManifest("1.4.0"));
    manager().checkForUpdates(true);
    EXPECT_EQ(manager().state(), ready);
    settle();
    EXPECT_TRUE(manager().state().is<S::available>());
}

TEST_F(UpdateManagerTest, FailuresOfAutomaticChecksOnlyReachTheLog) {
    server.enqueue(ScriptedAnswer::response(500, {}, "down"));
    check(false);
    EXPECT_EQ(manager().state(), S::idle{}) << "from checking back to idle";
    EXPECT_EQ(logs, (std::vector<LogLine>{
                        {Level::warning,
                         "Update check failed: " + UpdateValidationError::httpError(500).logDescription()}}));
    EXPECT_TRUE(notices.empty());

    serve(feedManifest("1.3.0"));
    check(false);
    const S offered = manager().state();
    // The second failure happens with an offer on show. Neither the start nor the failure of an
    // automatic check may take that offer away, unlike the first failure, which returned from
    // checking to idle.
    server.enqueue(ScriptedAnswer::response(500, {}, "down"));
    manager().checkForUpdates(false);
    EXPECT_EQ(manager().state(), offered) << "no checking shown";
    settle();
    EXPECT_EQ(manager().state(), offered);
}

// A failed check the program started says nothing at the time; the card shows it later, until a
// check answers.
TEST_F(UpdateManagerTest, AFailedCheckIsKeptUntilACheckAnswers) {
    EXPECT_EQ(manager().lastFailedCheck(), std::nullopt);
    int changes = 0;
    QObject::connect(&manager(), &UpdateManager::stateChanged, [&changes] { ++changes; });
    server.enqueue(ScriptedAnswer::response(500, {}, "down"));
    check(false);
    ASSERT_TRUE(manager().lastFailedCheck().has_value());
    EXPECT_EQ(manager().lastFailedCheck()->at, scheduler->wallNow());
    // The pair holds Chinese first, then English; the argument true selects the Chinese text.
    EXPECT_EQ(manager().lastFailedCheck()->message,
              (BilingualText{UpdateValidationError::httpError(500).localizedDescription(true),
                             UpdateValidationError::httpError(500).localizedDescription(false)}));
    // A failed check leaves the last check time alone, so it does not count towards the interval
    // between automatic checks.
    EXPECT_EQ(config.lastUpdateCheckAt, std::nullopt);
    EXPECT_GT(changes, 0);

    // 1.0.0 is older than the running 1.2.0, so nothing is offered. It still counts as an answer,
    // which is enough to clear the remembered failure and record the check time.
    serve(feedManifest("1.0.0"));
    check(false);
    EXPECT_EQ(manager().lastFailedCheck(), std::nullopt);
    EXPECT_EQ(config.lastUpdateCheckAt, scheduler->wallNow());
}

TEST_F(UpdateManagerTest, FailedUserCheckPublishesTheCheckError) {
    // Puts an offer on show first, so the failure below has something to replace. In contrast to
    // an automatic check, one the user asked for ends in the error state.
    serve(feedManifest("1.3.0"));
    check(false);
    config.language = "zh-Hans";
    server.enqueue(ScriptedAnswer::response(500, {}, "down"));
    check(true);
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->stage, UpdateErrorStage::check);
    EXPECT_EQ(failed->message.chinese, UpdateValidationError::httpError(500).localizedDescription(true));
    EXPECT_EQ(failed->message.english, UpdateValidationError::httpError(500).localizedDescription(false))
        << "kept in both languages for a later switch";
    // The failure belongs to the check and not to a release, so there is no release attached, and
    // the page offered is the built-in one.
    EXPECT_FALSE(failed->release);
    EXPECT_EQ(failed->downloadPageURL, UpdateManager::fallbackDownloadPageURL());
    EXPECT_EQ(logs.back(),
              (LogLine{Level::warning,
                       "Update check failed: " + UpdateValidationError::httpError(500).logDescription()}));
}

TEST_F(UpdateManagerTest, RejectedFeedAddressFailsTheCheckWithoutARequest) {
    // Changed before manager() is first called, because the manager receives the environment when
    // it is built. The empty request list at the end shows that the address is refused before
    // anything is sent.
    environment["GLIMMET_UPDATE_URL"] = "http://remote.example/feed.json";
    check(true);
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message.english,
              UpdateValidationError::insecureFeedScheme("http://remote.example/feed.json")
                  .localizedDescription(false));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateManagerTest, FailedUserCheckWithAVerifiedPackageKeepsItAndPostsANotice) {
    downloadPackage("1.3.0");
    const S ready = manager().state();
    // An error state would hide the verified package, so in this situation the failure goes into a
    // notice and the state stays as it is.
    server.enqueue(ScriptedAnswer::response(503, {}, ""));
    check(true);
    EXPECT_EQ(manager().state(), ready);
    EXPECT_EQ(notices,
              std::vector<std::string>{UpdateValidationError::httpError(503).localizedDescription(false)});
}

TEST_F(UpdateManagerTest, UnreadableRunningVersionRefusesTheCheckInsteadOfOfferingDowngrades) {
    // If text that cannot be parsed were taken for the lowest possible version, even 0.0.1 would
    // look like an upgrade. The check has to end in an error instead.
    running = {"dev-build", 5};
    serve(feedManifest("0.0.1"));
    check(true);
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message.english,
              UpdateValidationError::invalidCurrentVersion("dev-build").localizedDescription(false));
    EXPECT_TRUE(config.lastUpdateCheckAt) << "the feed did answer";
}

TEST_F(UpdateManagerTest, DownloadStartedDuringAnAutomaticCheckKeepsTheState) {
    serve(feedManifest("1.3.0"));
    check(false);
    serve(feedManifest("1.3.0"));
    manager().checkForUpdates(false);
    manager().downloadUpdate();
    // The check was queued first and the download second. Running a single job therefore delivers
    // the check's answer while the download is still waiting, which is the moment this test is
    // about.
    ASSERT_EQ(worker->pendingCount(), 2u);
    worker->runNext();
    scheduler->runPosted();
    EXPECT_TRUE(manager().state().is<S::downloading>()) << "the answer does not take the download's place";
    EXPECT_FALSE(manager().hasInFlightCheckTask());
    manager().stop();
}

TEST_F(UpdateManagerTest, CheckCancelledByStopChangesNothingAndLogsNothing) {
    serve(feedManifest("1.3.0"));
    bool finished = false;
    manager().checkForUpdates(true, [&] { finished = true; });
    EXPECT_EQ(manager().state(), S::checking{});
    manager().stop();
    // Substituting −1 for an absent time gives two plain dates to compare. It is read after
    // stop(), so any change would have to come from the cancelled job.
    const Date lastCheck = config.lastUpdateCheckAt.value_or(Date{-1});
    // The cancelled job is still in the queue and is pumped here. Its outcome must be dropped, but
    // the callback still has to run, or whoever waits for the check would wait for ever.
    settle();
    EXPECT_EQ(manager().state(), S::idle{});
    EXPECT_TRUE(logs.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(config.lastUpdateCheckAt.value_or(Date{-1}), lastCheck);
    EXPECT_TRUE(finished);
}

// MARK: - Over loopback: tags and the feed cache

TEST_F(UpdateManagerTest, FirstCheckSendsNoTagAndTheNextOneTheStoredTag) {
    serve(feedManifest("1.3.0"), "\"v1\"");
    check(false);
    // The second request carries the tag kept from the first answer, which is what entitles the
    // server to reply with 304. The manifest is then taken from the cache.
    serveNotModified("\"v1\"");
    check(false);
    EXPECT_EQ(sentTags(), (std::vector<std::string>{"-", "\"v1\""}));
    EXPECT_EQ(manager().feedCache().find(feedURL())->etag, "\"v1\"");
    EXPECT_EQ(server.requests().front().header("User-Agent"), manager().feedClient().userAgent());
}

TEST_F(UpdateManagerTest, NotModifiedEvaluatesTheCachedManifestAndRefreshesItOnlyWithATag) {
    serve(feedManifest("1.3.0"));  // no tag
    check(false);
    const Date stored = manager().feedCache().find(feedURL())->updatedAt;
    // Moves the clock so that a refreshed entry would have a different stamp from the stored one.
    // Without this the comparison below could not tell the two apart.
    scheduler->advance(60s);
    serveNotModified();
    // Cleared so that the value seen afterwards must come from the 304 answer: an unchanged
    // manifest still counts as a completed check.
    config.lastUpdateCheckAt.reset();
    logs.clear();
    notices.clear();
    check(true);
    EXPECT_TRUE(manager().state().is<S::available>());
    EXPECT_EQ(manager().feedCache().find(feedURL())->updatedAt, stored) << "a 304 without a tag leaves it";
    EXPECT_EQ(config.lastUpdateCheckAt, scheduler->wallNow());
    EXPECT_EQ(logs.front(), (LogLine{Level::info, "Update manifest unchanged (HTTP 304 Not Modified)"}));
    EXPECT_EQ(notices, std::vector<std::string>{"Update available: v1.3.0"});

    // The tag makes this answer refresh the entry: its stamp moves to the current time and "v2" is
    // recorded, although no new manifest was sent.
    serveNotModified("\"v2\"");
    check(false);
    EXPECT_EQ(manager().feedCache().find(feedURL())->updatedAt, scheduler->wallNow());
    EXPECT_EQ(manager().feedCache().find(feedURL())->etag, "\"v2\"");
}

TEST_F(UpdateManagerTest, NotModifiedWithoutACachedManifestIsRetriedOnceWithoutATag) {
    // The server answers 304 although no tag was sent and nothing is cached. The tag on this
    // answer must not be picked up, since there is no manifest it could belong to: the retry goes
    // out without one, as the two dashes show.
    serveNotModified("\"stray\"");
    serve(feedManifest("1.3.0"), "\"v1\"");
    check(true);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(sentTags(), (std::vector<std::string>{"-", "-"}));
    EXPECT_TRUE(manager().state().is<S::available>());
    EXPECT_EQ(logs.front(),
              (LogLine{Level::warning,
                       "Server returned HTTP 304 without cached manifest; retrying uncached request"}));
}

TEST_F(UpdateManagerTest, SecondNotModifiedWithoutACachedManifestEndsInHttp304) {
    // Three answers are queued although two are expected to be used. With a third at hand, the
    // request count of 2 shows that the manager stopped by itself and did not just run out of
    // answers.
    serveNotModified();
    serveNotModified();
    serveNotModified();
    check(true);
    EXPECT_EQ(server.requests().size(), 2u) << "the second answer is never retried";
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message.english, UpdateValidationError::httpError(304).localizedDescription(false));
    EXPECT_FALSE(config.lastUpdateCheckAt) << "nothing was evaluated";
}

TEST_F(UpdateManagerTest, MigratedCacheBacksANotModifiedAnswer) {
    // Written before the manager is built, so the older keys are there whenever it loads its
    // cache. The very first request then carries the old tag, and the migrated manifest answers
    // the 304.
    defaults->setString(UpdateFeedCache::legacyFeedURLKey, UpdateURL::parse(feedURL())->absoluteString);
    defaults->setString(UpdateFeedCache::legacyManifestKey, encodeJson(feedManifest("1.3.0")).dump());
    defaults->setString(UpdateFeedCache::legacyETagKey, "\"old\"");
    serveNotModified();
    check(false);
    EXPECT_EQ(sentTags(), std::vector<std::string>{"\"old\""});
    EXPECT_TRUE(manager().state().is<S::available>());
}

// MARK: - Decisions

TEST_F(UpdateManagerTest, EveryDecisionWithItsLogLineAndNotices) {
    const std::string os = SemanticVersion::currentOSVersion().coreDescription();
    // Each row changes a manifest through edit and gives the state, the log line and the notices
    // that must follow. The log line is the same in either language; zh and en hold the notice,
    // and an absent value means that not even a user's check posts one.
    struct Case {
        const char* name;
        std::string version;
        std::function<void(UpdateManifest&)> edit;
        std::optional<std::string> skipped;
        std::function<bool(const S&)> expectedState;
        LogLine line;
        std::optional<std::string> zh;
        std::optional<std::string> en;
    };
    const Case cases[] = {
        {"up to date",
         "1.2.0",
         [](UpdateManifest&) {},
         std::nullopt,
         [](const S& s) { return s == S::upToDate{"1.2.0"}; },
         {Level::info, "Update check complete: up to date (v1.2.0 (57))"},
         "当前已是最新版本 v1.2.0",
         "Glimmet v1.2.0 is up to date"},
        {"available",
         "1.3.0",
         [](UpdateManifest&) {},
         std::nullopt,
         [](const S& s) { return s.is<S::available>(); },
         {Level::info, "Update available: v1.3.0 (" + nativePlatformKey() + ")"},
         "发现新版本 v1.3.0",
         "Update available: v1.3.0"},
        {"coming soon",
         "1.3.0",
         [](UpdateManifest& m) {
             // With no platform entries there is no package to name, so the state has no platform
             // key and the log says "none". The download page comes from the manifest rather than
             // the built-in address.
             m.platforms.clear();
             m.status = UpdatePlatformStatus::comingSoon;
             m.downloadPageURL = "https://dl.example/glimmet";
         },
         std::nullopt,
         [](const S& s) {
             const auto* soon = s.as<S::comingSoon>();
             return soon && !soon->platformKey &&
                    soon->downloadPageURL.absoluteString == "https://dl.example/glimmet";
         },
         {Level::info, "Update feed status is coming_soon (version: 1.3.0, platform: none)"},
         "新版本安装包正在准备中",
         "Release package is coming soon"},
        {"needs a newer system",
         "1.3.0",
         [](UpdateManifest& m) { m.minOSVersion = "999.0"; },
         std::nullopt,
         [](const S& s) {
             // The manifest says "999.0", and the version is shown in its full three-part form,
             // 999.0.0.
             return s == S::incompatibleOS{"1.3.0", "999.0.0", UpdateManager::fallbackDownloadPageURL()};
         },
         {Level::warning, "Update v1.3.0 requires Linux kernel 999.0.0 (current: " + os + ")"},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Each row runs three times: as a user's check in both languages and as an automatic one,
        // which must log the same line but post nothing. One manager serves all the runs, so each
        // starts from the state the one before it left, and the result must not depend on that.
        for (const auto& [language, user] :
             std::vector<std::pair<std::string, bool>>{{"zh-Hans", true}, {"en", true}, {"en", false}}) {
            SCOPED_TRACE(std::string(c.name) + " " + language + (user ? " user" : " automatic"));
            config.language = language;
            logs.clear();
            notices.clear();
            UpdateManifest m = feedManifest(c.version);
            c.edit(m);
            serve(m);
            check(user);
            EXPECT_TRUE(c.expectedState(manager().state()));
            // Comparing the whole list means exactly one line per check; a second line would fail
            // as well.
            EXPECT_EQ(logs, std::vector<LogLine>{c.line});
            const auto expectedNotice = language == "en" ? c.en : c.zh;
            EXPECT_EQ(notices, user && expectedNotice ? std::vector<std::string>{*expectedNotice}
                                                      : std::vector<std::string>{});
        }
    }
}

TEST_F(UpdateManagerTest, SkippedVersionIsQuietForAutomaticChecksAndOfferedToTheUser) {
    config.skippedUpdateVersion = "1.3.0";
    serve(feedManifest("1.3.0"));
    check(false);
    EXPECT_EQ(manager().state(), S::idle{});
    EXPECT_EQ(logs, (std::vector<LogLine>{{Level::info, "Update v1.3.0 was previously skipped by user"}}));
    EXPECT_TRUE(notices.empty());

    // The same release is served again and the skip setting is still in place. The only difference
    // is that the user asked, and that is enough to offer it.
    serve(feedManifest("1.3.0"));
    check(true);
    EXPECT_TRUE(manager().state().is<S::available>());
}

TEST_F(UpdateManagerTest, VerifiedPackageSurvivesACheckOfTheSameRelease) {
    const auto package = downloadPackage("1.3.0", "bytes");
    const std::string digest = manager().state().as<S::readyToInstall>()->info.sha256;

    // Same version and same digest but new release notes. The package may stay because its bytes
    // are still the announced ones, while the details shown come from the newer manifest.
    auto again = feedManifest("1.3.0", digest);
    again.releaseNotes = LocalizedReleaseNotes::make("新", "new");
    serve(again);
    check(true);
    const auto* ready = manager().state().as<S::readyToInstall>();
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->downloadedFile, package);
    EXPECT_EQ(ready->info.manifest.releaseNotes, again.releaseNotes) << "the new info";
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"Glimmet v1.3.0 is already verified and ready to install"});

    // Sixty-four hexadecimal digits have the form of a SHA-256 digest, so the manifest is
    // accepted, but the verified file no longer matches it. The state returns to available while
    // the file itself is not deleted.
    serve(feedManifest("1.3.0", std::string(64, 'e')));
    check(true);
    EXPECT_TRUE(manager().state().is<S::available>()) << "another digest";
    EXPECT_TRUE(std::filesystem::exists(package)) << "the old file stays";
}

TEST_F(UpdateManagerTest, VerifiedPackageWhoseFileIsGoneDoesNotSurvive) {
    const auto package = downloadPackage("1.3.0", "bytes");
    const std::string digest = manager().state().as<S::readyToInstall>()->info.sha256;
    // Version and digest still agree with the feed in this test. The absence of the file alone has
    // to turn readyToInstall back into available.
    std::filesystem::remove(package);
    serve(feedManifest("1.3.0", digest));
    check(true);
    EXPECT_TRUE(manager().state().is<S::available>());
}

// MARK: - Skip and clear

TEST_F(UpdateManagerTest, SkippingRecordsTheVersionAndShowsIdle) {
    serve(feedManifest("1.3.0"));
    check(false);
    logs.clear();
    manager().skipCurrentUpdate();
    EXPECT_EQ(manager().state(), S::idle{});
    EXPECT_EQ(config.skippedUpdateVersion, "1.3.0");
    EXPECT_EQ(logs, (std::vector<LogLine>{{Level::info, "Skipped update version 1.3.0"}}));
    EXPECT_EQ(notices, std::vector<std::string>{"Skipped version v1.3.0"});

    // The first call left the state idle, so the second finds no offer. It must not post another
    // notice or repeat the skip.
    manager().skipCurrentUpdate();
    EXPECT_EQ(notices.size(), 1u) << "nothing offered, nothing to skip";
}

TEST_F(UpdateManagerTest, MandatoryReleaseCannotBeSkipped) {
    auto m = feedManifest("1.3.0");
    m.mandatory = true;
    serve(m);
    check(false);
    const S offered = manager().state();
    logs.clear();
    // For a mandatory release the call has no effect at all: the offer stays, no version is
    // recorded, and neither a log line nor a notice appears.
    manager().skipCurrentUpdate();
    EXPECT_EQ(manager().state(), offered);
    EXPECT_FALSE(config.skippedUpdateVersion);
    EXPECT_TRUE(logs.empty() && notices.empty());
}

TEST_F(UpdateManagerTest, SkippingAVerifiedPackageDeletesIt) {
    const auto package = downloadPackage("1.3.0");
    // Switched after the download, to show that the notice follows the language in force at the
    // time of the skip.
    config.language = "zh-Hans";
    manager().skipCurrentUpdate();
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_EQ(manager().state(), S::idle{});
    EXPECT_EQ(notices, std::vector<std::string>{"已跳过版本 v1.3.0"});
}

TEST_F(UpdateManagerTest, SkippingWhileDownloadingCancelsTheDownload) {
    serve(feedManifest("1.3.0"));
    check(false);
    server.enqueue(ScriptedAnswer::response(200, {}, "package"));
    manager().downloadUpdate();
    ASSERT_TRUE(manager().hasDownloadTask());
    manager().skipCurrentUpdate();
    EXPECT_FALSE(manager().hasDownloadTask());
    EXPECT_EQ(manager().state(), S::idle{});
    // The cancelled job is still queued and runs now. Its end may add a log line but must not
    // bring the state back from idle.
    settle();
    EXPECT_EQ(manager().state(), S::idle{}) << "the cancelled download reports nothing visible";
    EXPECT_EQ(logs.back(), (LogLine{Level::info, "Update download cancelled by user"}));
}

TEST_F(UpdateManagerTest, ClearingReevaluatesTheCachedManifestWithoutARequest) {
    config.skippedUpdateVersion = "1.3.0";
    serve(feedManifest("1.3.0"));
    // The answer is cached even though the skipped version is not offered. Clearing the skip
    // relies on this cached copy.
    check(false);
    ASSERT_EQ(manager().state(), S::idle{});
    logs.clear();
    const std::size_t requests = server.requests().size();

    manager().clearSkippedVersion();
    EXPECT_FALSE(config.skippedUpdateVersion);
    EXPECT_TRUE(manager().state().is<S::available>());
    EXPECT_EQ(logs, (std::vector<LogLine>{
                        {Level::info, "Cleared skipped update version"},
                        {Level::info, "Update available: v1.3.0 (" + nativePlatformKey() + ")"}}));
    // Evaluating the cached manifest again logs the offer but posts no notice, so it behaves like
    // an automatic check. It also finishes within the call: the offer is there before anything is
    // pumped.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(worker->pendingCount(), 0u);
}

TEST_F(UpdateManagerTest, ClearingWithoutACachedManifestOnlyClearsTheSetting) {
    config.skippedUpdateVersion = "1.3.0";
    manager().clearSkippedVersion();
    EXPECT_FALSE(config.skippedUpdateVersion);
    EXPECT_EQ(manager().state(), S::idle{});
}

TEST_F(UpdateManagerTest, ClearingWhileDownloadingOnlyClearsTheSetting) {
    serve(feedManifest("1.3.0"));
    check(false);
    manager().downloadUpdate();
    const S downloading = manager().state();
    // Set only after the download has begun, because the automatic check above would not have
    // offered the version otherwise.
    config.skippedUpdateVersion = "1.3.0";
    logs.clear();
    // Evaluating the cached manifest at this point would put an offer in place of the running
    // download, so only the setting changes and only one line is logged.
    manager().clearSkippedVersion();
    EXPECT_FALSE(config.skippedUpdateVersion);
    EXPECT_EQ(manager().state(), downloading);
    EXPECT_EQ(logs, (std::vector<LogLine>{{Level::info, "Cleared skipped update version"}}));
    manager().stop();
}

// MARK: - Download

TEST_F(UpdateManagerTest, CancellingADownloadOffersTheUpdateAgain) {
    serve(feedManifest("1.3.0"));
    check(false);
    const S offered = manager().state();
    manager().downloadUpdate();
    // The offer is back as soon as the call returns, before the worker has run, so the user does
    // not have to wait for the job to notice the cancel.
    manager().cancelDownload();
    EXPECT_EQ(manager().state(), offered);
    EXPECT_FALSE(manager().hasDownloadTask());
}

TEST_F(UpdateManagerTest, PackageWithTheWrongDigestFailsVerification) {
    serve(feedManifest("1.3.0"));
    check(false);
    // The body does not have the digest stated in the manifest. The transfer itself succeeds, so
    // the error belongs to the verify stage, and it keeps the release it concerns.
    server.enqueue(ScriptedAnswer::response(200, {}, "tampered"));
    manager().downloadUpdate();
    settle();
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->stage, UpdateErrorStage::verify);
    EXPECT_TRUE(failed->release);
    EXPECT_EQ(logs.back().level, Level::error);
}

// MARK: - Download attempts

TEST_F(UpdateManagerTest, SupersededDownloadDoesNotTouchItsSuccessor) {
    serve(feedManifest("1.3.0"));
    check(false);
    server.enqueue(ScriptedAnswer::response(200, {}, "first attempt"));
    manager().downloadUpdate();
    const S started = manager().state();
    // Runs the first job to its end without delivering anything: progress, verifying and result
    // are all posted and still waiting.
    ASSERT_TRUE(worker->runNext()) << "the first attempt has finished; its reports are on their way";
    // Starts a second attempt while the first one's reports are pending. They arrive at a manager
    // that is downloading again, so the state alone cannot show that they are out of date; they
    // have to be matched to their own attempt.
    manager().downloadUpdate(*manager().availableUpdateInfo());
    const S restarted = manager().state();
    EXPECT_EQ(restarted, started) << "a restart begins at 0";
    scheduler->runPosted();
    EXPECT_EQ(manager().state(), restarted) << "neither progress, verifying nor the result of the first";
    EXPECT_TRUE(manager().hasDownloadTask());

    server.enqueue(ScriptedAnswer::response(200, {}, "second attempt"));
    settle();
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr) << "the second attempt's own result (wrong digest) counts";
    EXPECT_EQ(failed->stage, UpdateErrorStage::verify);
    EXPECT_FALSE(manager().hasDownloadTask());
}

TEST_F(UpdateManagerTest, ReportsAfterACancelAreDroppedAndTheFileRemoved) {
    const std::string bytes = "package bytes";
    const std::string digest = UpdatePackageDigest::streamingSHA256(folder.write("source", bytes));
    serve(feedManifest("1.3.0", digest));
    check(false);
    const S offered = manager().state();
    server.enqueue(ScriptedAnswer::response(200, {}, bytes));
    manager().downloadUpdate();
    // The digest is right, so a verified file is on disk before the cancel comes. Nobody will use
    // it any more, so it has to be removed when the late result is delivered.
    ASSERT_TRUE(worker->runNext());
    manager().cancelDownload();
    scheduler->runPosted();
    EXPECT_EQ(manager().state(), offered);
    EXPECT_EQ(logs.back(), (LogLine{Level::info, "Update download cancelled by user"}));
    std::vector<std::filesystem::path> kept;
    // The walk lists folders as well as files, so an empty attempt folder left behind would also
    // fail the comparison.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(manager().privateFolder())) {
        kept.push_back(entry.path());
    }
    EXPECT_EQ(kept, std::vector<std::filesystem::path>{})
        << "the verified file and its attempt folder are gone";
}

TEST_F(UpdateManagerTest, ProgressMovesOnlyADownloadingState) {
    serve(feedManifest("1.3.0"));
    check(false);
    server.enqueue(ScriptedAnswer::response(200, {}, "0123456789"));
    manager().downloadUpdate();
    EXPECT_EQ(manager().state().as<S::downloading>()->totalBytes, -1) << "no size declared";
    worker->runAll();
    // Cleared between running the job and delivering its reports, so the list holds those reports
    // alone. The first shows 10 bytes, the length of the body, the last but one is verifying, and
    // the last is the error. Further progress steps are allowed, hence the lower bound of 3.
    published.clear();
    scheduler->runPosted();
    ASSERT_GE(published.size(), 3u);
    const auto* progress = published.front().as<S::downloading>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->downloadedBytes, 10);
    EXPECT_TRUE(published[published.size() - 2].is<S::verifying>());
    EXPECT_TRUE(published.back().is<S::error>()) << "wrong digest";
}

TEST_F(UpdateManagerTest, EachDownloadFailureHasItsStage) {
    struct Case {
        std::string name;
        ScriptedAnswer answer;
        std::optional<std::int64_t> declaredSize;
        UpdateErrorStage stage;
    };
    // The stage tells a transfer that failed from one that completed with the wrong content. In
    // the size row the manifest declares 6 bytes and the body has 5; in the last row the header
    // promises 100 bytes and the connection is reset before the first.
    const std::vector<Case> cases{
        {"HTTP error", ScriptedAnswer::response(404, {}, "missing"), std::nullopt,
         UpdateErrorStage::download},
        {"wrong digest", ScriptedAnswer::response(200, {}, "bytes"), std::nullopt, UpdateErrorStage::verify},
        {"wrong size", ScriptedAnswer::response(200, {}, "bytes"), 6, UpdateErrorStage::verify},
        {"connection reset",
         ScriptedAnswer().send(ScriptedAnswer::head(200, {{"Content-Length", "100"}})).thenReset(),
         std::nullopt, UpdateErrorStage::download},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateManifest m = feedManifest("1.3.0");
        m.platforms.begin()->second.sizeBytes = c.declaredSize;
        serve(m);
        // After the first row the manager is in an error state, so this check also shows that a
        // new offer can follow a failed download.
        check(true);
        server.enqueue(c.answer);
        manager().downloadUpdate();
        settle();
        const auto* failed = manager().state().as<S::error>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->stage, c.stage);
        EXPECT_EQ(failed->release->version.coreDescription(), "1.3.0");
        EXPECT_FALSE(manager().hasDownloadTask());
    }
}

// MARK: - Install

TEST_F(UpdateManagerTest, InstallOutsideTheOfferedStatesDoesNothing) {
    // The process runs from a proper bundle here, so the location cannot be the reason why nothing
    // happens. What holds the calls back is the state, first idle and then available, neither of
    // which has a package.
    installBundle();
    manager().installAndRelaunch();
    EXPECT_EQ(manager().state(), S::idle{});
    serve(feedManifest("1.3.0"));
    check(false);
    const S offered = manager().state();
    manager().installAndRelaunch();
    manager().revealDownloadedInstallerInFileManager();
    EXPECT_EQ(manager().state(), offered);
    EXPECT_TRUE(opener->requested.empty());
    EXPECT_EQ(worker->pendingCount(), 0u);
}

TEST_F(UpdateManagerTest, InstallChecksInOrderAgainstTheCurrentLocation) {
    const auto package = downloadSigned();
    const std::string packageFolder = "file://" + package.parent_path().string();

    // A development build: the executable is not in a bundle.
    host->executable = folder.path() / "build" / "glimmet";
    manager().installAndRelaunch();
    auto* manual = manager().state().as<S::manualInstallRequired>();
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->reason, ManualInstallReason::notRunningFromAppBundle);
    EXPECT_EQ(manual->downloadedFile, package);
    EXPECT_EQ(opener->requested, std::vector<std::string>{packageFolder});
    EXPECT_EQ(logs.back().level, Level::info);
    EXPECT_NE(notices.back().find("file manager"), std::string::npos);

    // Moved into a bundle whose folder the user cannot write; then one whose parent is read-only.
    const auto root = installBundle();
    // Replacing a bundle needs write access both to its folder and to the one that contains it,
    // and either being read-only leads to the same result. The log names the containing folder in
    // both cases.
    for (const auto& readOnly : {root, root.parent_path()}) {
        host->readOnlyFolders = {readOnly};
        manager().installAndRelaunch();
        manual = manager().state().as<S::manualInstallRequired>();
        ASSERT_NE(manual, nullptr);
        EXPECT_EQ(manual->reason, ManualInstallReason::directoryNotWritable);
        EXPECT_EQ(logs.back(), (LogLine{Level::warning, "Target bundle/directory is not writable (" +
                                                            root.parent_path().string() +
                                                            "); revealed package in the file manager"}));
    }
    // One for the development build and one for each of the two read-only folders: every refusal
    // shows the package again.
    EXPECT_EQ(opener->requested.size(), 3u);

    host->readOnlyFolders.clear();
    // The attempt is accepted from the manualInstallRequired state, so a user who has put the
    // permissions right need not download again. The worker is not run, so the test ends with the
    // installation prepared but not carried out.
    manager().installAndRelaunch();
    EXPECT_TRUE(manager().state().is<S::installing>());
    EXPECT_TRUE(manager().hasInstallTask());
    EXPECT_EQ(logs.back(), (LogLine{Level::info, "Preparing safe installation of Glimmet v1.3.0"}));
}

TEST_F(UpdateManagerTest, KeylessBuildRevealsThePackageInsteadOfInstalling) {
    // Has to come before downloadSigned, which builds the manager. The package is correctly signed
    // and the bundle is writable, so the absent key is the only thing that prevents the
    // installation.
    signingKey.reset();
    const std::string bytes = bundlePackage();
    const auto package = downloadSigned(bytes, signer.sign(bytes));
    installBundle();
    manager().installAndRelaunch();
    const auto* manual = manager().state().as<S::manualInstallRequired>();
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->reason, ManualInstallReason::notRunningFromAppBundle);
    // The refusal comes before any installation job is queued.
    EXPECT_EQ(worker->pendingCount(), 0u);
}

TEST_F(UpdateManagerTest, MissingPackageIsAnInstallErrorForInstallAndReveal) {
    // The second pass starts from the error left by the first, so it also shows that the package
    // can be downloaded again after this failure.
    for (const bool install : {true, false}) {
        const auto package = downloadSigned();
        installBundle();
        std::filesystem::remove(package);
        install ? manager().installAndRelaunch() : manager().revealDownloadedInstallerInFileManager();
        const auto* failed = manager().state().as<S::error>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->stage, UpdateErrorStage::install);
        EXPECT_EQ(failed->message.english, "Downloaded update package is missing; please download again.");
        EXPECT_TRUE(failed->release);
    }
}

TEST_F(UpdateManagerTest, RevealShowsThePackagesFolder) {
    const auto package = downloadSigned();
    manager().revealDownloadedInstallerInFileManager();
    EXPECT_EQ(opener->requested, std::vector<std::string>{"file://" + package.parent_path().string()});
    EXPECT_TRUE(manager().state().is<S::readyToInstall>());
}

TEST_F(UpdateManagerTest, VerifiedPackageIsSwappedInAndTheHelperStartedBeforeQuitting) {
    BundleContents contents;
    contents.build = "58";
    const std::string bytes = bundlePackage(contents);
    // The build in the manifest has to agree with the one inside the package, 58 in both; a
    // mismatch is refused, as the failure table below shows.
    const auto package = downloadSigned(bytes, signer.sign(bytes), [](UpdateManifest& m) { m.build = 58; });
    const auto root = installBundle();
    manager().installAndRelaunch();
    worker->runAll();
    scheduler->runPosted();

    EXPECT_TRUE(manager().state().is<S::installing>());
    EXPECT_EQ(installedVersion(root), "1.3.0");
    const auto previous = UpdateBundleSwap::previousCopyPath(root);
    EXPECT_EQ(installedVersion(previous), "1.2.0") << "the replaced copy stays for a failed start";
    EXPECT_TRUE(std::filesystem::exists(package)) << "the package stays for a manual installation";

    ASSERT_EQ(host->launched.size(), 1u);
    const auto& command = host->launched.front();
    ASSERT_EQ(command.size(), 9u);
    // The script's name differs from run to run, so it is read from the command and used to form
    // the expected one. It appears twice there: as the file the shell runs and as the last
    // argument.
    const std::filesystem::path script = command[1];
    EXPECT_EQ(command,
              (std::vector<std::string>{
                  "/bin/sh", script.string(), "4242", root.string(), previous.string(), "glimmet", "glimmet",
                  (manager().privateFolder() / "install-result").string(), script.string()}));
    EXPECT_EQ(script.parent_path(), manager().privateFolder());
    struct stat info {};
    // lstat describes the entry itself, so a symbolic link in place of the script would not be
    // mistaken for its target. The mask 07777 keeps the set-ID and sticky bits beside the
    // permissions, so 0700 means the owner's rights and nothing else.
    ASSERT_EQ(::lstat(script.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(installLeftovers(), std::vector<std::string>{script.filename().string()})
        << "the staging folder is gone; the script removes itself";

    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(host->quitRequests, 1);
    EXPECT_EQ(logs.back(),
              (LogLine{Level::info,
                       "Detached updater helper launched; flushing config and terminating to swap bundle"}));
    // Stops one millisecond short of the limit, where the exit must not yet be forced, then
    // crosses it. The second flush shows that the configuration is written once more on this path
    // too.
    scheduler->advance(UpdateManager::forcedExitDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(host->forcedExits, 0);
    scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(host->forcedExits, 1) << "a quit that hangs still ends";
    EXPECT_EQ(flushes, 2);
}

TEST_F(UpdateManagerTest, EachInstallFailureHasItsStageAndLeavesTheInstalledCopyAlone) {
    using testsupport::ArchiveMember;
    testsupport::TestSigner stranger;
    // One package and the stage at which it must be refused. The signature is a function because
    // it depends on the package's bytes, which are made inside the loop; editManifest changes the
    // feed, and afterDownload changes the file on disk.
    struct Case {
        std::string name;
        BundleContents contents;
        // The signature for the package's bytes; the publisher's when empty.
        std::function<std::optional<std::string>(const std::string&)> signature;
        std::function<void(UpdateManifest&)> editManifest;
        std::function<void(const std::filesystem::path&)> afterDownload;
        UpdateErrorStage stage;
    };
    BundleContents otherIdentifier;
    otherIdentifier.identifier = "org.example.other";
    BundleContents notAProgram;
    notAProgram.program = "#!/bin/sh\n";
    // 1.2.9 is newer than the installed 1.2.0 and is properly signed, but the feed announced
    // 1.3.0. The package must be the announced release, not just any newer one.
    BundleContents olderVersion;
    olderVersion.version = "1.2.9";
    BundleContents otherBuild;
    otherBuild.build = "57";
    BundleContents linkOut;
    ArchiveMember link;
    link.path = "Glimmet/lib";
    link.kind = ArchiveMember::Kind::symlink;
    // Seen from the folder Glimmet, where the link sits, one ".." reaches the folder the package
    // is unpacked into. The other two lead outside it.
    link.target = "../../..";
    linkOut.extra = {link};
    BundleContents setuid;
    setuid.extra.resize(1);
    setuid.extra[0].path = "Glimmet/bin/helper";
    setuid.extra[0].content = "x";
    // The leading 4 in this octal mode is the set-user-ID bit, added to the ordinary 0755.
    setuid.extra[0].mode = 04755;

    const auto publisher = [this](const std::string& bytes) -> std::optional<std::string> {
        return signer.sign(bytes);
    };
    // The rows fall into two groups. A package whose signature, bytes, identity, version or build
    // is not as required fails at the verify stage; one whose members or format the installer will
    // not unpack fails at the install stage, even though its signature is in order.
    const std::vector<Case> cases{
        {"wrong identifier", otherIdentifier, publisher, {}, {}, UpdateErrorStage::verify},
        {"executable not ELF", notAProgram, publisher, {}, {}, UpdateErrorStage::verify},
        {"older version replayed", olderVersion, publisher, {}, {}, UpdateErrorStage::verify},
        {"other build",
         otherBuild,
         publisher,
         [](UpdateManifest& m) { m.build = 58; },
         {},
         UpdateErrorStage::verify},
        {"signed by another key",
         {},
         [&stranger](const std::string& bytes) -> std::optional<std::string> { return stranger.sign(bytes); },
         {},
         {},
         UpdateErrorStage::verify},
        {"signature of other bytes",
         {},
         [this](const std::string&) -> std::optional<std::string> { return signer.sign("other bytes"); },
         {},
         {},
         UpdateErrorStage::verify},
        {"no signature",
         {},
         [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
         {},
         {},
         UpdateErrorStage::verify},
        {"package changed after download",
         {},
         publisher,
         {},
         [](const std::filesystem::path& package) { std::ofstream(package, std::ios::app) << "x"; },
         UpdateErrorStage::verify},
        {"link leading out", linkOut, publisher, {}, {}, UpdateErrorStage::install},
        {"set-user-ID program", setuid, publisher, {}, {}, UpdateErrorStage::install},
        {"zip package",
         {},
         publisher,
         [](UpdateManifest& m) { m.platforms.begin()->second.format = "zip"; },
         {},
         UpdateErrorStage::install},
    };
    // One installed copy serves the whole table. It must still say 1.2.0 after each row, so a swap
    // made by mistake would be noticed at once.
    const auto root = installBundle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = bundlePackage(c.contents);
        const auto package = downloadSigned(bytes, c.signature(bytes), c.editManifest);
        // By now the download has been verified. The extra byte changes the file after that, so
        // the installation has to examine the package again instead of relying on the earlier
        // result.
        if (c.afterDownload) {
            c.afterDownload(package);
        }
        manager().installAndRelaunch();
        worker->runAll();
        scheduler->runPosted();
        const auto* failed = manager().state().as<S::error>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->stage, c.stage) << failed->message.english;
        EXPECT_TRUE(failed->release);
        EXPECT_EQ(logs.back().level, Level::error);
        EXPECT_EQ(logs.back().message.rfind("Install aborted by validation: ", 0), 0u);
        EXPECT_FALSE(manager().hasInstallTask());
        EXPECT_EQ(installedVersion(root), "1.2.0");
        // A set-aside copy of the bundle would show that a swap had at least begun. Together with
        // the empty list of leftovers, this means that a refused package leaves no trace of the
        // attempt.
        EXPECT_FALSE(std::filesystem::exists(UpdateBundleSwap::previousCopyPath(root)));
        EXPECT_EQ(installLeftovers(), std::vector<std::string>{});
        EXPECT_TRUE(host->launched.empty());
        EXPECT_EQ(host->quitRequests, 0);
    }
}

TEST_F(UpdateManagerTest, HelperThatCannotStartPutsTheInstalledCopyBack) {
    downloadSigned();
    const auto root = installBundle();
    // Makes the last step before quitting fail. Without the helper nothing would start the new
    // version, so the manager has to end with 1.2.0 in place, no set-aside copy, no script and no
    // request to quit.
    host->launchFailure = "No such file or directory";
    manager().installAndRelaunch();
    worker->runAll();
    scheduler->runPosted();
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->stage, UpdateErrorStage::install);
    EXPECT_NE(failed->message.english.find("Failed to launch swap helper: No such file or directory"),
              std::string::npos);
    EXPECT_EQ(installedVersion(root), "1.2.0");
    EXPECT_FALSE(std::filesystem::exists(UpdateBundleSwap::previousCopyPath(root)));
    EXPECT_EQ(installLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(host->quitRequests, 0);
}

TEST_F(UpdateManagerTest, StoppedInstallSwapsNothingAndKeepsNothing) {
    downloadSigned();
    const auto root = installBundle();
    manager().installAndRelaunch();
    // The job is already queued when the stop comes, and it still runs below. It has to notice the
    // cancel before it touches the bundle, and it must clear away whatever it prepared.
    manager().stop();
    worker->runAll();
    scheduler->runPosted();
    EXPECT_TRUE(manager().state().is<S::installing>()) << "the program is on its way out";
    EXPECT_EQ(installedVersion(root), "1.2.0");
    EXPECT_EQ(installLeftovers(), std::vector<std::string>{});
    EXPECT_TRUE(host->launched.empty());
    EXPECT_EQ(host->quitRequests, 0);
}

// libcurl opens at first use, and a broken install may lack it: the very case where a failed
// install is reported at the next start. tests/CMakeLists.txt runs these once more in a process
// where libcurl cannot be opened (GLIMMET_TEST_WITHOUT_LIBCURL set).
TEST_F(UpdateManagerTest, ErrorsKeepTheMakersPageAndACheckSaysWhyWithOrWithoutLibcurl) {
    // The presence of the variable counts, not its value. The assertion after it checks both
    // directions, so a run that was meant to lack libcurl but found it fails instead of passing by
    // accident.
    const bool withoutLibcurl = std::getenv("GLIMMET_TEST_WITHOUT_LIBCURL") != nullptr;
    ASSERT_EQ(CurlLibrary::get() == nullptr, withoutLibcurl) << CurlLibrary::loadError();
    const UpdateURL& page = UpdateManager::fallbackDownloadPageURL();
    // The parts are compared one by one, since an address with the right text but an empty scheme,
    // host or path would not show up in the text alone.
    EXPECT_EQ(page.absoluteString, "https://download.harbisle.app/glimmet/");
    EXPECT_EQ(page.scheme, "https");
    EXPECT_EQ(page.host, "download.harbisle.app");
    EXPECT_EQ(page.path, "/glimmet/");

    // No download has been made yet, so the folder may not exist, and the stream below would not
    // create it.
    std::filesystem::create_directories(manager().privateFolder());
    std::ofstream(UpdateSwapScript::resultFile(manager().privateFolder())) << "restored 127\n";
    manager().reportLastInstallResult();
    const auto* failed = manager().state().as<S::error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->stage, UpdateErrorStage::install);
    EXPECT_EQ(failed->downloadPageURL, page);

    // Without libcurl this answer is never fetched, as the empty request list at the end confirms.
    serve(feedManifest("1.3.0"));
    check(true);
    if (!withoutLibcurl) {
        EXPECT_TRUE(manager().state().is<S::available>());
        return;
    }
    const auto* checkFailed = manager().state().as<S::error>();
    ASSERT_NE(checkFailed, nullptr);
    EXPECT_EQ(checkFailed->stage, UpdateErrorStage::check);
    EXPECT_NE(checkFailed->message.english.find("cannot open libcurl"), std::string::npos)
        << checkFailed->message.english;
    EXPECT_EQ(checkFailed->downloadPageURL, page);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateManagerTest, ResultOfAFailedRelaunchIsReportedOnceAsAnInstallError) {
    struct Case {
        std::string content;
        std::string message;
    };
    // The result file holds a word and an exit status. The word chooses the message, so "restored
    // 127" says that the old version is back, while "unrestored 1" asks for a reinstallation; the
    // number is repeated in the text.
    const std::vector<Case> cases{
        {"restored 127\n",
         "The new version could not start (exit status 127); the previous version was restored."},
        {"unrestored 1\n",
         "The new version could not start (exit status 1) and the previous version could not be "
         "restored; please reinstall Glimmet."},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(manager().privateFolder());
        std::ofstream(UpdateSwapScript::resultFile(manager().privateFolder())) << c.content;
        manager().reportLastInstallResult();
        const auto* failed = manager().state().as<S::error>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->stage, UpdateErrorStage::install);
        EXPECT_EQ(failed->message.english, c.message);
        EXPECT_EQ(logs.back(), (LogLine{Level::error, "Update install failed: " + c.message}));
        // Reporting uses the file up. Without that the same error would come back at each start,
        // which the second call after the loop rules out.
        EXPECT_FALSE(std::filesystem::exists(UpdateSwapScript::resultFile(manager().privateFolder())));
    }
    const auto logCount = logs.size();
    manager().reportLastInstallResult();
    EXPECT_EQ(logs.size(), logCount) << "nothing left to report";
}

}  // namespace
}  // namespace glimmet

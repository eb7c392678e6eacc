/*
 * Drives self-update from the feed check through the download to the installation, as a state
 * machine that announces changes with stateChanged. Blocking work runs on the worker port and its
 * results are posted back through the scheduler, where the alive_ pointer tells whether the
 * manager still exists. Checks share one inFlightCheck_, while downloads and installations use
 * tickets so that late results of a superseded attempt can be recognised. Manifests pass through
 * feedCache_, and evaluated decisions become states in applyUpdateDecision. After a restart,
 * reportLastInstallResult tells how the last swap ended.
 */
#include "app/update/UpdateManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "app/update/RevealInFileManager.h"
#include "app/update/UpdateBundleSwap.h"
#include "app/update/UpdateSwapJournal.h"
#include "app/update/UpdateSwapScript.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/UniqueFd.h"
#include "core/support/UserFacingError.h"
#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdateCancelled.h"
#include "core/update/UpdateDefaults.h"
#include "core/update/UpdateDownloadFolder.h"
#include "core/update/UpdateEvaluator.h"
#include "core/update/UpdatePackageDigest.h"
#include "core/update/UpdatePackageExtractor.h"
#include "core/update/UpdateSecurityValidator.h"
#include "core/update/UpdateSignatureVerifier.h"
#include "core/update/UpdateValidationError.h"

namespace glimmet {

// One running feed check: what it began from and who waits for it.
struct UpdateManager::Check {
    std::uint64_t id = 0;
    CancellationToken token;
    // The state before `checking` replaced it. A failed or cancelled check goes back to it, and a
    // decision looks here for a package that is already downloaded.
    State previousState;
    // Can hold empty functions, since a caller may pass no completion; finishCheck tests each one.
    std::vector<std::function<void()>> waiters;
    std::optional<UpdateURL> feedURL;
    // absoluteString of the validated address, used both to look up and to store the cache entry.
    std::string key;
    // Whether the cache had an entry when the request was sent. Without one, a 304 answer has no
    // manifest to refer to.
    bool hadEntry = false;
};

// One of the two is filled: response when the fetch returned, error when it threw.
struct UpdateManager::FetchOutcome {
    std::optional<UpdateFeedResponse> response;
    std::exception_ptr error;
};

namespace {

using Level = MemoryLogRing::LogLevel;

SemanticVersion userAgentVersion(const UpdateManager::RunningVersion& running) {
    // Only the request header: a text that does not read is refused later, at evaluation.
    return SemanticVersion::parse(running.versionText, running.build).value_or(SemanticVersion{});
}

// Keeps a variable that is not set (none) apart from one set to an empty text.
std::optional<std::string> environmentValue(const std::map<std::string, std::string>& environment,
                                            const std::string& key) {
    const auto it = environment.find(key);
    return it == environment.end() ? std::nullopt : std::optional(it->second);
}

// An open file closed with its scope.
class PackageFile {
  public:
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The type
    // is checked on the open descriptor rather than on the path, so the check concerns the very
    // file that is read later, even if the name is given to another file in between.
    explicit PackageFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {
        struct stat info {};
        if (!fd_.valid() || ::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            // A file that opened but did not pass the checks is reported as EINVAL; errno is taken
            // only from a failed open.
            const int error = fd_.valid() ? EINVAL : errno;
            throw std::filesystem::filesystem_error("cannot open update package", path,
                                                    std::error_code(error, std::generic_category()));
        }
    }
    int fd() const { return fd_.get(); }

  private:
    UniqueFd fd_;
};

// The unpacked bundle must be the release that was offered, or an older signed package could be
// replayed as new.
void requireOfferedVersion(const std::filesystem::path& bundle, const AvailableUpdateInfo& info) {
    const auto stated = UpdateBundleLocation::statedVersionOf(bundle);
    // A version that is absent or does not parse counts as a mismatch, on either side.
    const auto version = stated.version ? SemanticVersion::parse(*stated.version) : std::nullopt;
    const auto offered = SemanticVersion::parse(info.manifest.version);
    const bool sameVersion = version && offered && version->coreDescription() == offered->coreDescription();
    // The build matters only when the manifest states one, and is compared as text: a manifest
    // build of 42 accepts "42" and refuses "042" or a bundle without a build.
    const bool sameBuild =
        !info.manifest.build || (stated.build && *stated.build == std::to_string(*info.manifest.build));
    if (!sameVersion || !sameBuild) {
        throw UpdateValidationError::codeSignatureVerificationFailed(
            "Signed package holds version " + stated.version.value_or("none") + " (build " +
            stated.build.value_or("none") + "), not the offered " + info.version.displayStringWithBuild());
    }
}

// Picks the stage installFinished reports: these kinds mean that the package itself was rejected,
// the others that putting it in place failed. The download has its own, different list in
// downloadFinished.
bool isVerifyStage(UpdateValidationError::Kind kind) {
    using K = UpdateValidationError::Kind;
    return kind == K::sha256Mismatch || kind == K::bundleIdentifierMismatch || kind == K::invalidExecutable ||
           kind == K::codeSignatureVerificationFailed || kind == K::missingOrInvalidSHA256;
}

// In these states a download or installation owns state_. The outcome of a check may still be
// cached and logged, but must not replace the state.
bool takesOverChecks(const UpdateState& state) {
    return state.is<UpdateState::downloading>() || state.is<UpdateState::verifying>() ||
           state.is<UpdateState::installing>();
}

}  // namespace

UpdateManager::UpdateManager(std::function<RunningVersion()> currentVersionProvider, Ports ports,
                             std::map<std::string, std::string> environment,
                             std::shared_ptr<const UpdateFeedClient> feedClient)
    : configProvider([] { return AppConfig::defaultConfig(); }),
      onConfigMutate([](const std::function<void(AppConfig&)>&) {}),
      onFlushConfig([] {}),
      onLog([](LogLevel, std::string) {}),
      onNotice([](std::string) {}),
      currentVersionProvider_(std::move(currentVersionProvider)),
      ports_(std::move(ports)),
      environment_(std::move(environment)),
      feedClient_(feedClient ? std::move(feedClient)
                             : std::make_shared<const UpdateFeedClient>(UpdateFeedClient::withDefaults(
                                   nullptr, userAgentVersion(currentVersionProvider_())))),
      feedCache_(ports_.userDefaults),
      alive_(std::make_shared<UpdateManager*>(this)) {
    // Loaded at construction so that the first check can already send the stored entity tag.
    feedCache_.load(ports_.scheduler->wallNow());
}

// Posted work holds weak copies of alive_ and tests both the lock and the pointer inside. The
// second test is for a callback that has the lock while the manager is destroyed: it then reads
// null instead of a dead address.
UpdateManager::~UpdateManager() {
    *alive_ = nullptr;
}

// MARK: - State

void UpdateManager::setState(State state) {
    // Setting an equal state emits nothing, so progress reports with unchanged figures cause no
    // signal.
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    emit stateChanged();
}

// Shares the stateChanged signal with setState, so a listener has to read both values when it
// fires.
void UpdateManager::setLastFailedCheck(std::optional<FailedUpdateCheck> failed) {
    if (failed == lastFailedCheck_) {
        return;
    }
    lastFailedCheck_ = std::move(failed);
    emit stateChanged();
}

namespace {

// An update failure in both interface languages.
BilingualText bothLanguages(const UpdateValidationError& failure) {
    return {failure.localizedDescription(true), failure.localizedDescription(false)};
}

}  // namespace

// Looks at the first two letters only, in either case: "zh-Hans" and "ZH" count as Chinese, "en"
// and an empty text do not.
bool UpdateManager::isChineseUI() const {
    const std::string language = configProvider ? configProvider().language : std::string();
    return language.size() >= 2 && (language[0] == 'z' || language[0] == 'Z') &&
           (language[1] == 'h' || language[1] == 'H');
}

std::string UpdateManager::text(std::string zh, std::string en) const {
    return isChineseUI() ? std::move(zh) : std::move(en);
}

// The callback can be assigned an empty function, and calling one of those throws.
void UpdateManager::log(LogLevel level, std::string message) const {
    if (onLog) {
        onLog(level, std::move(message));
    }
}

void UpdateManager::notice(std::string message) const {
    if (onNotice) {
        onNotice(std::move(message));
    }
}

// Parsed once, on first use, and kept until the program ends, so returning a reference is sound.
// The parse result is dereferenced without a test: the constant has to be an address that
// UpdateURL::parse accepts.
const UpdateURL& UpdateManager::fallbackDownloadPageURL() {
    // Read without the network library, so it stands even where libcurl cannot be opened (a
    // broken install, the very case an update error is about).
    static const UpdateURL page = *UpdateURL::parse(UpdateDefaults::defaultDownloadPageURLString);
    return page;
}

// Tries the manifest's download page, then its home page, then the built-in page. An address that
// does not validate is passed over as if it were not given.
UpdateURL UpdateManager::resolveDownloadPageURL(const std::optional<UpdateManifest>& manifest) {
    if (!manifest) {
        return fallbackDownloadPageURL();
    }
    if (auto page = UpdateSecurityValidator::validateExternalPageURL(manifest->downloadPageURL)) {
        return *page;
    }
    if (auto page = UpdateSecurityValidator::validateExternalPageURL(manifest->homepageURL)) {
        return *page;
    }
    return fallbackDownloadPageURL();
}

// Ends the delayed check, the running check, the download and the installation without touching
// state_. The worker still holds the detached Check, so when its answer arrives handleCheckError
// or handleFetched runs as usual and finishCheck calls the waiters.
void UpdateManager::stop() {
    deferredCheckTask_.reset();
    if (inFlightCheck_) {
        inFlightCheck_->token.cancel();
        inFlightCheck_.reset();
    }
    endDownloadTask();
    installSlot_.cancel();
    installTask_.reset();
}

// MARK: - Checks

void UpdateManager::scheduleDeferredAutomaticCheck() {
    std::weak_ptr<UpdateManager*> weak = alive_;
    deferredCheckTask_ = ports_.scheduler->schedule(deferredCheckDelay, [weak] {
        const auto alive = weak.lock();
        if (!alive || !*alive) {
            return;
        }
        UpdateManager& self = **alive;
        // Read when the delay is over, not when it was scheduled, so settings changed in the
        // meantime count.
        const AppConfig config = self.configProvider();
        if (!UpdateEvaluator::shouldPerformAutomaticCheck(
                config.autoCheckUpdates, config.updateCheckIntervalHours, config.lastUpdateCheckAt,
                self.ports_.scheduler->wallNow())) {
            return;
        }
        self.checkForUpdates(false);
    });
}

// Starts a check or joins the one already running; there is one at a time. The completion is
// called at once when nothing is started, and otherwise from finishCheck, whatever the outcome of
// the check.
void UpdateManager::checkForUpdates(bool userInitiated, std::function<void()> completion) {
    const auto done = [&completion] {
        if (completion) {
            completion();
        }
    };
    if (takesOverChecks(state_)) {
        done();
        return;
    }
    // An automatic check leaves a verified package alone. A request by the user goes on, and the
    // state stays as it is until the answer is evaluated.
    if (!userInitiated && state_.hasVerifiedDownload()) {
        done();
        return;
    }
    if (inFlightCheck_) {
        if (userInitiated) {
            // A user request that joins an automatic check raises the whole check to a user one,
            // so its result is reported with notices and its failure is shown. The flag is not
            // lowered when an automatic request joins.
            inFlightCheckIsUserInitiated_ = true;
        }
        inFlightCheck_->waiters.push_back(std::move(completion));
        return;
    }

    inFlightCheckIsUserInitiated_ = userInitiated;
    auto check = std::make_shared<Check>();
    check->id = ++nextCheckID_;
    check->previousState = state_;
    check->waiters.push_back(std::move(completion));
    // Has to be set before performUpdateCheck: an invalid feed address fails inside that call, and
    // the error handling compares the check with inFlightCheck_.
    inFlightCheck_ = check;
    // An automatic check shows `checking` only from idle or error. From upToDate or available, for
    // example, it runs unseen and the earlier result stays on display until the decision.
    if (!state_.hasVerifiedDownload() &&
        (userInitiated || state_.is<State::idle>() || state_.is<State::error>())) {
        setState(State::checking{});
    }
    performUpdateCheck(check);
}

void UpdateManager::performUpdateCheck(const std::shared_ptr<Check>& check) {
    try {
        check->feedURL =
            UpdateSecurityValidator::validateFeedURL(UpdateDefaults::resolvedFeedURLString(environment_));
    } catch (...) {
        // Goes the same way as a failed request, so the state is restored or set to error and the
        // waiters are called.
        handleCheckError(check, std::current_exception());
        return;
    }
    check->key = check->feedURL->absoluteString;
    const auto* entry = feedCache_.find(check->key);
    check->hadEntry = entry != nullptr;
    fetch(check, entry ? entry->etag : std::nullopt, false);
}

void UpdateManager::fetch(const std::shared_ptr<Check>& check, const std::optional<std::string>& etag,
                          bool retried) {
    // The manager itself is not captured, since it may be gone before the request ends. The shared
    // check keeps the token and the waiters alive meanwhile.
    std::weak_ptr<UpdateManager*> weak = alive_;
    ports_.worker->async([client = feedClient_, scheduler = ports_.scheduler, url = *check->feedURL, etag,
                          token = check->token, weak, check, retried] {
        FetchOutcome outcome;
        try {
            outcome.response = client->fetchManifest(url, etag, token);
        } catch (...) {
            // An exception cannot cross to the other thread by itself; it is carried over and
            // thrown again in handleCheckError.
            outcome.error = std::current_exception();
        }
        scheduler->post([weak, check, retried, outcome] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->handleFetched(check, retried, outcome);
            }
        });
    });
}

// Sorts an answer into failure, cancellation, a new manifest or "not modified". The last falls
// back on the cached manifest, and both kinds that yield a manifest end in evaluateManifest.
void UpdateManager::handleFetched(const std::shared_ptr<Check>& check, bool retried,
                                  const FetchOutcome& outcome) {
    if (outcome.error) {
        handleCheckError(check, outcome.error);
        return;
    }
    // Cancelled while the answer was on its way: it no longer counts.
    if (check->token.isCancelled()) {
        finishCheck(check);
        return;
    }
    const Date now = ports_.scheduler->wallNow();
    if (const auto* modified = outcome.response->as<UpdateFeedResponse::modified>()) {
        // Stored before evaluation, so a manifest that cannot be evaluated is nevertheless cached
        // with its tag.
        feedCache_.store(check->key, modified->etag, modified->manifest, now);
        evaluateManifest(check, modified->manifest);
        return;
    }
    const auto& notModified = *outcome.response->as<UpdateFeedResponse::notModified>();
    // Happens when no tag was sent and the server answers 304 all the same. `retried` limits this
    // to one more request; a second 304 goes on to the lookup below and becomes an HTTP error if
    // there is still no entry.
    if (!check->hadEntry && !retried) {
        log(Level::warning, "Server returned HTTP 304 without cached manifest; retrying uncached request");
        fetch(check, std::nullopt, true);
        return;
    }
    const auto* entry = feedCache_.find(check->key);
    if (!entry) {
        handleCheckError(check, std::make_exception_ptr(UpdateValidationError::httpError(304)));
        return;
    }
    // A copy, because the store below overwrites the entry that the pointer leads to.
    const UpdateManifest manifest = entry->manifest;
    // Storing the same manifest again also renews its updatedAt, which makes it the last to go
    // when the cache is over capacity. Without a tag in the answer, entry and time stay as they
    // are.
    if (notModified.etag) {
        feedCache_.store(check->key, notModified.etag, manifest, now);
    }
    log(Level::info, "Update manifest unchanged (HTTP 304 Not Modified)");
    evaluateManifest(check, manifest);
}

// Turns a manifest into a decision and applies it. Both a fresh manifest and one confirmed by a
// 304 come through here.
void UpdateManager::evaluateManifest(const std::shared_ptr<Check>& check, const UpdateManifest& manifest) {
    const Date now = ports_.scheduler->wallNow();
    // Recorded as soon as a manifest is at hand, even if evaluating it fails below. A failed
    // request does not get here and leaves the time as it was.
    onConfigMutate([now](AppConfig& config) { config.lastUpdateCheckAt = now; });
    setLastFailedCheck(std::nullopt);
    // Read now and not when the check began, since a user request may have joined in between.
    const bool userInitiated = inFlightCheckIsUserInitiated_;
    UpdateCheckDecision decision;
    try {
        const auto running = currentVersionProvider_();
        decision =
            UpdateEvaluator::evaluate(manifest, *check->feedURL, running.versionText, running.build,
                                      SemanticVersion::currentOSVersion(), UpdateArchitectures::current,
                                      configProvider().skippedUpdateVersion, userInitiated);
    } catch (...) {
        handleCheckError(check, std::current_exception());
        return;
    }
    // A download the user started meanwhile owns the state now.
    if (!takesOverChecks(state_)) {
        // The state from before the check is passed along, because state_ may be `checking` by now
        // and no longer name the downloaded file.
        applyUpdateDecision(decision, userInitiated, check->previousState);
    }
    finishCheck(check);
}

// The common end of every failed check. It translates the exception into a message for the
// interface and an English one for the log, decides whether the state may change, and finishes the
// check in each case.
void UpdateManager::handleCheckError(const std::shared_ptr<Check>& check, const std::exception_ptr& error) {
    const bool current = inFlightCheck_ == check;
    // A cancelled token decides, whatever exception arrived: an aborted request can also end in an
    // ordinary error, which should not be shown as a failure.
    bool cancelled = check->token.isCancelled();
    BilingualText message;
    std::string englishMessage;
    try {
        // Handlers are tried from top to bottom, so the specific types have to stand before
        // std::exception, which would otherwise take those derived from it.
        std::rethrow_exception(error);
    } catch (const UpdateCancelled&) {
        cancelled = true;
    } catch (const UpdateValidationError& failure) {
        message = bothLanguages(failure);
        englishMessage = failure.logDescription();
    } catch (const UserFacingError& failure) {
        message = BilingualText{failure.what(), failure.description(false)};
        englishMessage = failure.logDescription();
    } catch (const std::exception& failure) {
        message = failure.what();
        englishMessage = failure.what();
    } catch (...) {
        message = englishMessage = "Unknown error";
    }
    if (cancelled) {
        // Nothing to report; a check that stop() ended leaves what it began from.
        if ((current || !inFlightCheck_) && !takesOverChecks(state_)) {
            // Only when no newer check has begun: either this check is still the current one, or
            // stop() has left none. Otherwise the successor's `checking` would be overwritten.
            setState(check->previousState);
        }
    } else if (takesOverChecks(state_)) {
        // Only logged: the download or installation keeps the state, and lastFailedCheck_ is not
        // set either.
        log(Level::warning, "Update check failed: " + englishMessage);
    } else {
        handleCheckFailure(message, englishMessage, check->previousState);
    }
    finishCheck(check);
}

// The failure is recorded in each case, but shown by circumstance. With a verified package the
// earlier state returns, and the user gets a notice if they asked. An automatic check falls back
// to the earlier state without a notice. Otherwise the error state appears.
void UpdateManager::handleCheckFailure(const BilingualText& message, const std::string& englishMessage,
                                       const State& previousState) {
    log(Level::warning, "Update check failed: " + englishMessage);
    setLastFailedCheck(FailedUpdateCheck{ports_.scheduler->wallNow(), message});
    const bool userInitiated = inFlightCheckIsUserInitiated_;
    if (previousState.hasVerifiedDownload()) {
        setState(previousState);
        if (userInitiated) {
            notice(message.in(isChineseUI()));
        }
        return;
    }
    if (!userInitiated) {
        setState(previousState);
        return;
    }
    // Uses the unvalidated address text, since validation may be the very thing that failed. A
    // cached manifest can offer a more fitting page than the built-in one. The error carries no
    // release, so downloadUpdate() does nothing from this state.
    const auto* entry = feedCache_.find(UpdateDefaults::resolvedFeedURLString(environment_));
    setState(State::error{UpdateErrorStage::check, message, std::nullopt,
                          resolveDownloadPageURL(entry ? std::optional(entry->manifest) : std::nullopt)});
}

// Runs after the state has been set, so waiters see the final result.
void UpdateManager::finishCheck(const std::shared_ptr<Check>& check) {
    // A check detached by stop() also ends here and must not clear a newer one or its user flag.
    if (inFlightCheck_ == check) {
        inFlightCheck_.reset();
        inFlightCheckIsUserInitiated_ = false;
    }
    // The list is taken out before the calls, so each waiter runs once. As inFlightCheck_ is
    // already cleared, a waiter can start another check without joining this one.
    const auto waiters = std::exchange(check->waiters, {});
    for (const auto& waiter : waiters) {
        if (waiter) {
            waiter();
        }
    }
}

// MARK: - Decisions

void UpdateManager::applyUpdateDecision(const UpdateCheckDecision& decision, bool userInitiated,
                                        const State& previousState) {
    using D = UpdateCheckDecision;
    if (const auto* upToDate = decision.as<D::upToDate>()) {
        const SemanticVersion& running = upToDate->currentVersion;
        // Shows the newest version the decision names, or the running one when it names none.
        setState(State::upToDate{upToDate->latestVersion.value_or(running).coreDescription()});
        log(Level::info, "Update check complete: up to date (v" + running.displayStringWithBuild() + ")");
        if (userInitiated) {
            notice(text("当前已是最新版本 v" + running.coreDescription(),
                        "Glimmet v" + running.coreDescription() + " is up to date"));
        }
    } else if (const auto* offer = decision.as<D::updateAvailable>()) {
        const AvailableUpdateInfo& info = offer->info;
        // The digest is compared as well as the version: a package published again under the same
        // version has other contents and must be downloaded anew. A file that was deleted in the
        // meantime also sends the user back to `available`.
        const auto sameRelease = [&info](const AvailableUpdateInfo& earlier,
                                         const std::filesystem::path& file) {
            std::error_code error;
            return earlier.version == info.version && earlier.sha256 == info.sha256 &&
                   std::filesystem::exists(file, error);
        };
        if (const auto* ready = previousState.as<State::readyToInstall>();
            ready && sameRelease(ready->info, ready->downloadedFile)) {
            // Takes the details of the new manifest but keeps the downloaded file, so nothing has
            // to be fetched twice.
            setState(State::readyToInstall{info, ready->downloadedFile});
            if (userInitiated) {
                notice(
                    text("Glimmet v" + info.manifest.version + " 已下载并校验就绪，可直接安装",
                         "Glimmet v" + info.manifest.version + " is already verified and ready to install"));
            }
            return;
        }
        if (const auto* manual = previousState.as<State::manualInstallRequired>();
            manual && sameRelease(manual->info, manual->downloadedFile)) {
            // The reason and page of the earlier attempt are kept, and no notice is given, as
            // nothing has changed for the user.
            setState(State::manualInstallRequired{info, manual->downloadedFile, manual->reason,
                                                  manual->downloadPageURL});
            return;
        }
        setState(State::available{info});
        log(Level::info,
            "Update available: v" + info.version.displayStringWithBuild() + " (" + info.platformKey + ")");
        if (userInitiated) {
            notice(
                text("发现新版本 v" + info.manifest.version, "Update available: v" + info.manifest.version));
        }
    } else if (const auto* soon = decision.as<D::comingSoon>()) {
        // The version may be blank here; the log then says "pending" instead.
        const std::string_view version = unicode::trimWhitespaceAndNewlines(soon->manifest.version);
        setState(
            State::comingSoon{soon->manifest, soon->platformKey, resolveDownloadPageURL(soon->manifest)});
        log(Level::info, "Update feed status is coming_soon (version: " +
                             (version.empty() ? std::string("pending") : std::string(version)) +
                             ", platform: " + soon->platformKey.value_or("none") + ")");
        if (userInitiated) {
            notice(text("新版本安装包正在准备中", "Release package is coming soon"));
        }
    } else if (const auto* skipped = decision.as<D::skipped>()) {
        // Returns to idle with a log line and no notice.
        setState(State::idle{});
        log(Level::info,
            "Update v" + skipped->info.version.displayStringWithBuild() + " was previously skipped by user");
    } else if (const auto* incompatible = decision.as<D::incompatibleOS>()) {
        setState(State::incompatibleOS{incompatible->manifest.version,
                                       incompatible->requiredOS.coreDescription(),
                                       resolveDownloadPageURL(incompatible->manifest)});
        log(Level::warning, "Update v" + incompatible->manifest.version + " requires Linux kernel " +
                                incompatible->requiredOS.coreDescription() +
                                " (current: " + incompatible->currentOS.coreDescription() + ")");
    }
}

// Does nothing for a mandatory release. Otherwise the package is deleted, any running download is
// ended and the version is remembered in the configuration.
void UpdateManager::skipCurrentUpdate() {
    const auto info = availableUpdateInfo();
    if (!info || info->manifest.mandatory) {
        return;
    }
    // Has to come before the change to idle, which drops the path from the state.
    if (const auto file = state_.downloadedFile()) {
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
    }
    endDownloadTask();
    const std::string version = info->version.displayStringWithBuild();
    onConfigMutate([version](AppConfig& config) { config.skippedUpdateVersion = version; });
    setState(State::idle{});
    log(Level::info, "Skipped update version " + version);
    notice(text("已跳过版本 v" + version, "Skipped version v" + version));
}

// Forgets the skipped version and evaluates the cached manifest again, without a request, so the
// release can be offered at once. If no usable manifest is at hand, the state stays as it is until
// the next check.
void UpdateManager::clearSkippedVersion() {
    onConfigMutate([](AppConfig& config) { config.skippedUpdateVersion.reset(); });
    log(Level::info, "Cleared skipped update version");
    // A package at hand or work in progress is not given up for an offer.
    if (state_.is<State::downloading>() || state_.is<State::verifying>() ||
        state_.is<State::readyToInstall>() || state_.is<State::installing>() ||
        state_.is<State::manualInstallRequired>()) {
        return;
    }
    std::optional<UpdateURL> feedURL;
    try {
        feedURL =
            UpdateSecurityValidator::validateFeedURL(UpdateDefaults::resolvedFeedURLString(environment_));
    } catch (const std::exception&) {
        // Ends without an error state, because the clearing itself has been done.
        return;
    }
    const auto* entry = feedCache_.find(feedURL->absoluteString);
    if (!entry) {
        return;
    }
    UpdateCheckDecision decision;
    try {
        const auto running = currentVersionProvider_();
        // Evaluated as a user request with no skipped version. The call below passes false all the
        // same, so the renewed offer appears without a notice.
        decision = UpdateEvaluator::evaluate(entry->manifest, *feedURL, running.versionText, running.build,
                                             SemanticVersion::currentOSVersion(),
                                             UpdateArchitectures::current, std::nullopt, true);
    } catch (const std::exception&) {
        return;
    }
    applyUpdateDecision(decision, false, state_);
}

// MARK: - Download

void UpdateManager::downloadUpdate() {
    // An error state with a release allows another attempt at it; `available` starts the first
    // one. In any other state the call does nothing.
    if (const auto* failed = state_.as<State::error>(); failed && failed->release) {
        downloadUpdate(*failed->release);
    } else if (const auto* offered = state_.as<State::available>()) {
        downloadUpdate(offered->info);
    }
}

void UpdateManager::downloadUpdate(const AvailableUpdateInfo& info) {
    // The earlier attempt is ended first, so its late reports no longer count as current.
    endDownloadTask();
    const UpdateURL page = resolveDownloadPageURL(info.manifest);
    UpdateURL feedURL;
    try {
        feedURL =
            UpdateSecurityValidator::validateFeedURL(UpdateDefaults::resolvedFeedURLString(environment_));
    } catch (const UpdateValidationError& failure) {
        setState(State::error{UpdateErrorStage::download, bothLanguages(failure), info, page});
        log(Level::error, "Blocked update download due to invalid feed URL: " + failure.logDescription());
        return;
    }
    const auto destination = privateFolder();
    // A total of -1 stands for a size the manifest does not give.
    setState(State::downloading{info, 0, 0, info.asset.sizeBytes.value_or(-1)});
    log(Level::info,
        "Starting update download for v" + info.manifest.version + " (" + info.platformKey + ")");

    const TaskSlot::Ticket ticket = downloadSlot_.start();
    // Marks the attempt as running. isCurrentDownload needs both this and the slot's ticket.
    downloadTask_ = ticket;
    const CancellationToken token = ticket.token;
    std::weak_ptr<UpdateManager*> weak = alive_;
    // Brings work from the worker back to the main thread and drops it when the manager is gone.
    const auto onMain = [scheduler = ports_.scheduler, weak](std::function<void(UpdateManager&)> work) {
        scheduler->post([weak, work = std::move(work)] {
            if (const auto alive = weak.lock(); alive && *alive) {
                work(**alive);
            }
        });
    };
    // Reports of a superseded attempt would show its figures in its successor's state.
    const auto onCurrent = [onMain, ticket](std::function<void(UpdateManager&)> work) {
        // The ticket is tested on delivery and not when the report is sent, so reports that were
        // already queued when a download was cancelled are dropped too.
        onMain([ticket, work = std::move(work)](UpdateManager& self) {
            if (self.isCurrentDownload(ticket)) {
                work(self);
            }
        });
    };
    // The task captures copies and no pointer to the manager. Progress and the change to
    // `verifying` go through onCurrent; the end goes through onMain.
    ports_.worker->async(
        [client = feedClient_, info, feedURL, destination, token, ticket, onMain, onCurrent] {
            std::optional<std::filesystem::path> file;
            std::exception_ptr error;
            try {
                file = client->downloadAndVerify(
                    info, feedURL, UpdateDownloadFolder::prepare(destination),
                    [onCurrent](const std::filesystem::path& package) {
                        // Posted before hashing begins, so `verifying` can be shown while the
                        // worker reads the whole file.
                        onCurrent([](UpdateManager& self) {
                            if (const auto* running = self.state_.as<State::downloading>()) {
                                self.setState(State::verifying{running->info});
                            }
                        });
                        return UpdatePackageDigest::streamingSHA256(package);
                    },
                    [onCurrent](const UpdateDownloadProgress& progress) {
                        onCurrent([progress](UpdateManager& self) {
                            // Reports are applied only while the state is `downloading`, so a late
                            // one cannot turn `verifying` back.
                            if (const auto* running = self.state_.as<State::downloading>()) {
                                self.setState(State::downloading{running->info, progress.fractionCompleted,
                                                                 progress.bytesWritten, progress.totalBytes});
                            }
                        });
                    },
                    token);
            } catch (...) {
                error = std::current_exception();
            }
            // Uses onMain rather than onCurrent: an attempt that is no longer current still has
            // its file to remove.
            onMain([ticket, info, file, error, token](UpdateManager& self) {
                // The cancel can come after the file was complete but before this ran, in which
                // case the finished package is thrown away.
                if (token.isCancelled() && file) {
                    // The attempt's own folder with it; nothing of another attempt.
                    std::error_code ignored;
                    std::filesystem::remove(*file, ignored);
                    // Removes the folder only if it is empty; otherwise the call fails and the
                    // error is ignored.
                    std::filesystem::remove(file->parent_path(), ignored);
                }
                // Passes on either a file or an exception. A cancelled attempt that returned
                // normally gets an UpdateCancelled made for it, as downloadFinished throws again
                // whatever comes without a file.
                self.downloadFinished(
                    ticket, info, token.isCancelled() ? std::nullopt : file,
                    token.isCancelled() && !error ? std::make_exception_ptr(UpdateCancelled()) : error);
            });
        });
}

// The slot tells whether the ticket is the latest one, downloadTask_ whether that attempt is still
// running.
bool UpdateManager::isCurrentDownload(const TaskSlot::Ticket& ticket) const {
    return downloadTask_ && downloadSlot_.isCurrent(ticket);
}

// With downloadTask_ empty, no ticket counts as current until the next start.
void UpdateManager::endDownloadTask() {
    downloadSlot_.cancel();
    downloadTask_.reset();
}

void UpdateManager::downloadFinished(const TaskSlot::Ticket& ticket, const AvailableUpdateInfo& info,
                                     const std::optional<std::filesystem::path>& file,
                                     const std::exception_ptr& error) {
    // Has to be read before the reset below, after which no ticket would count as current.
    const bool current = isCurrentDownload(ticket);
    if (current) {
        downloadTask_.reset();
    }
    const UpdateURL page = resolveDownloadPageURL(info.manifest);
    if (file) {
        setState(State::readyToInstall{info, *file});
        log(Level::info, "Update v" + info.manifest.version + " verified via streaming SHA-256");
        notice(text("Glimmet v" + info.manifest.version + " 校验通过，可立即安装",
                    "Glimmet v" + info.manifest.version + " verified and ready to install"));
        return;
    }
    try {
        // The error is not null here, because the caller supplies one whenever there is no file.
        std::rethrow_exception(error);
    } catch (const UpdateCancelled&) {
        if (current) {
            // After cancelDownload the attempt is no longer current and the state is already
            // `available`. This covers a cancellation that reaches an attempt still in place.
            if (const auto info2 = state_.availableUpdateInfo();
                info2 && (state_.is<State::downloading>() || state_.is<State::verifying>())) {
                setState(State::available{*info2});
            }
        }
        log(Level::info, "Update download cancelled by user");
    } catch (const UpdateValidationError& failure) {
        using K = UpdateValidationError::Kind;
        const K kind = failure.kind();
        // Differs from isVerifyStage: a wrong size counts here, while bundle and signature kinds
        // are left to the installation.
        const bool verify =
            kind == K::sha256Mismatch || kind == K::fileSizeMismatch || kind == K::missingOrInvalidSHA256;
        if (current) {
            // The release goes into the error state, which is what lets downloadUpdate() try it
            // again. A superseded attempt is only logged, so that its failure does not replace the
            // state of its successor.
            setState(State::error{verify ? UpdateErrorStage::verify : UpdateErrorStage::download,
                                  bothLanguages(failure), info, page});
        }
        log(Level::error, "Update download/verification failed: " + failure.logDescription());
    } catch (const std::exception& failure) {
        const std::string description = failure.what();
        if (current) {
            setState(State::error{UpdateErrorStage::download, description, info, page});
        }
        log(Level::error, "Update download failed: " + description);
    }
}

// Ending the task first makes queued progress reports stale, so they cannot bring `downloading`
// back after the state has changed. The worker may go on for a while; its final report removes a
// file it completed.
void UpdateManager::cancelDownload() {
    endDownloadTask();
    if (const auto info = state_.availableUpdateInfo();
        info && (state_.is<State::downloading>() || state_.is<State::verifying>())) {
        setState(State::available{*info});
    }
}

// MARK: - Install

std::filesystem::path UpdateManager::privateFolder() const {
    // The user's own cache folder, never a shared temporary one another account could write to.
    return UpdateDownloadFolder::location(environmentValue(environment_, "XDG_CACHE_HOME"),
                                          environmentValue(environment_, "HOME").value_or(""));
}

// None without an install host or when the executable does not run from a bundle folder. It is
// worked out on each call and not stored.
std::optional<UpdateBundleLocation> UpdateManager::bundleLocation() const {
    if (!ports_.installHost) {
        return std::nullopt;
    }
    return UpdateBundleLocation::ofExecutable(ports_.installHost->executablePath());
}

bool UpdateManager::isBundleLocationWritable() const {
    const auto location = bundleLocation();
    // The parent folder counts because the new and previous copies are created there and the names
    // are exchanged in it. A location implies an install host, so the pointer is not tested again.
    return location && ports_.installHost->isWritableFolder(location->root) &&
           ports_.installHost->isWritableFolder(location->root.parent_path());
}

void UpdateManager::revealPackage(const std::filesystem::path& package) const {
    if (ports_.urlOpener) {
        revealInFileManager(*ports_.urlOpener, package);
    }
}

void UpdateManager::requireManualInstall(const AvailableUpdateInfo& info,
                                         const std::filesystem::path& package, ManualInstallReason reason,
                                         const UpdateURL& page) {
    revealPackage(package);
    setState(State::manualInstallRequired{info, package, reason, page});
}

// Works in each state that has a release and a file. If the file has disappeared, the error state
// carries the release, so that it can be downloaded again.
void UpdateManager::revealDownloadedInstallerInFileManager() {
    const auto info = state_.availableUpdateInfo();
    const auto package = state_.downloadedFile();
    if (!info || !package) {
        return;
    }
    std::error_code error;
    if (std::filesystem::is_regular_file(*package, error)) {
        revealPackage(*package);
        return;
    }
    setState(State::error{UpdateErrorStage::install,
                          BilingualText{"已下载的安装包不存在，请重新下载",
                                        "Downloaded update package is missing; please download again."},
                          *info, resolveDownloadPageURL(info->manifest)});
}

// What one installation works with, taken on the main thread.
struct UpdateManager::InstallPlan {
    // The plan holds copies, as the worker uses them while the state moves on or the manager is
    // destroyed.
    AvailableUpdateInfo info;
    std::filesystem::path package;
    UpdateBundleLocation location;
    std::filesystem::path privateFolder;
    UpdateSignatureVerifier::PublicKey key{};
    int processID = 0;
};

// Checks on the main thread whether this copy can be replaced at all, then hands verification,
// unpacking and the swap to the worker. A copy that cannot be replaced ends in
// manualInstallRequired with the package revealed.
void UpdateManager::installAndRelaunch() {
    const auto info = state_.availableUpdateInfo();
    const auto package = state_.downloadedFile();
    // manualInstallRequired is accepted as well, so the user can try again, for example once the
    // folder has become writable.
    if (!info || !package ||
        !(state_.is<State::readyToInstall>() || state_.is<State::manualInstallRequired>())) {
        return;
    }
    const UpdateURL page = resolveDownloadPageURL(info->manifest);
    std::error_code error;
    if (!std::filesystem::is_regular_file(*package, error)) {
        setState(State::error{UpdateErrorStage::install,
                              BilingualText{"已下载的安装包不存在，请重新下载",
                                            "Downloaded update package is missing; please download again."},
                              *info, page});
        return;
    }
    const auto location = bundleLocation();
    // Without a signing key the package's signature could not be checked, so such a build does not
    // replace itself.
    if (!location || !ports_.signingKey) {
        requireManualInstall(*info, *package, ManualInstallReason::notRunningFromAppBundle, page);
        log(Level::info, std::string("Running outside an installed bundle or without an update key; ") +
                             "revealed verified package in the file manager");
        notice(text(
            "当前副本（开发构建、无更新密钥的构建或发行版软件包）需在别处更新，发行版软件包请用其包管理器更新"
            "；"
            "已在文件管理器中显示已校验的安装包",
            "This copy (a development build, a build without an update key or a distribution package) is "
            "updated elsewhere, a distribution package by its package manager — revealed the verified "
            "package in the file manager"));
        return;
    }
    if (!isBundleLocationWritable()) {
        requireManualInstall(*info, *package, ManualInstallReason::directoryNotWritable, page);
        log(Level::warning, "Target bundle/directory is not writable (" +
                                location->root.parent_path().string() +
                                "); revealed package in the file manager");
        notice(text("应用所在目录无写入权限，已在文件管理器中打开安装包供手动替换",
                    "Application directory is not writable — revealed package in the file manager for manual "
                    "replacement"));
        return;
    }

    // From here on checkForUpdates returns at once, and a check still under way leaves the state
    // alone.
    setState(State::installing{*info});
    log(Level::info, "Preparing safe installation of Glimmet v" + info->manifest.version);
    const TaskSlot::Ticket ticket = installSlot_.start();
    installTask_ = ticket;
    const CancellationToken token = ticket.token;
    InstallPlan plan{*info,           *package,           *location,
                     privateFolder(), *ports_.signingKey, ports_.installHost->processID()};
    std::weak_ptr<UpdateManager*> weak = alive_;
    ports_.worker->async([plan = std::move(plan), host = ports_.installHost, scheduler = ports_.scheduler,
                          token, ticket, page, weak] {
        namespace fs = std::filesystem;
        namespace Extractor = UpdatePackageExtractor;
        // These three are declared outside the try block so that the clean-up below can see how
        // far the work got.
        std::exception_ptr failure;
        std::optional<Extractor::Staged> staged;
        std::optional<fs::path> script;
        try {
            const fs::path folder = UpdateDownloadFolder::prepare(plan.privateFolder);
            {
                // One descriptor from the digest to the last unpacked byte.
                const PackageFile file(plan.package);
                // The digest is computed again although the download was verified, because the
                // file has lain on disk since then.
                UpdateSecurityValidator::verifySHA256(UpdatePackageDigest::streamingSHA256(file.fd()),
                                                      plan.info.sha256);
                // Comes before unpacking, so the archive is not extracted until its signature has
                // been accepted. The checks stop the installation by throwing; no result is tested
                // here.
                UpdateSignatureVerifier::verifyPackage(file.fd(), plan.info.asset.signature.value_or(""),
                                                       plan.key);
                const auto compression =
                    Extractor::packageCompression(plan.info.asset.resolvedFormat(), plan.package);
                staged = Extractor::unpack(file.fd(), compression, folder);
            }
            UpdateSecurityValidator::validateExtractedAppBundle(staged->bundle,
                                                                UpdateDefaults::bundleIdentifier);
            requireOfferedVersion(staged->bundle, plan.info);
            // The new release may name its executable differently from the installed one, so the
            // helper is given both names.
            const auto newExecutable = UpdateBundleLocation::executableNameOf(staged->bundle);
            if (!newExecutable) {
                throw UpdateValidationError::invalidExecutable("Missing CFBundleExecutable in bundle.json");
            }
            // The last point at which a cancellation takes effect. Before it the installed copy is
            // untouched; after it the swap and the launch of the helper run to their end.
            if (!token.isCancelled()) {
                script = UpdateSwapScript::write(folder);
                // The private folder also serves as the journal folder, so a swap cut short here
                // can be completed by reportLastInstallResult at the next start.
                const fs::path previous =
                    UpdateBundleSwap::installBeside(staged->bundle, plan.location.root, folder);
                const auto launchFailure = host->launchDetached(UpdateSwapScript::commandLine(
                    {plan.processID, plan.location.root, previous, *newExecutable,
                     plan.location.executableName, UpdateSwapScript::resultFile(folder), *script}));
                if (launchFailure) {
                    // Without the helper nothing would start the new copy or watch over it, so the
                    // old one goes back. The journal is removed after that, because it describes a
                    // swap that no longer stands.
                    UpdateBundleSwap::restore(plan.location.root, previous);
                    UpdateSwapJournal::remove(folder);
                    throw UpdateValidationError::installExtractionFailed("Failed to launch swap helper: " +
                                                                         *launchFailure);
                }
                // The helper needs the script from now on, so it is taken out of the clean-up
                // below.
                script.reset();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs after success and failure alike. The staged folder can go in both cases, since
        // installBeside worked on a copy of it, and errors here are ignored so that they do not
        // hide the real failure.
        std::error_code ignored;
        if (script) {
            fs::remove(*script, ignored);
        }
        if (staged) {
            fs::remove_all(staged->stagingFolder, ignored);
        }
        scheduler->post([weak, ticket, info = plan.info, page, failure] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->installFinished(ticket, info, page, failure);
            }
        });
    });
}

void UpdateManager::installFinished(const TaskSlot::Ticket& ticket, const AvailableUpdateInfo& info,
                                    const UpdateURL& page, const std::exception_ptr& error) {
    // A cancelled or superseded installation changes nothing; its staging is gone already.
    if (!installTask_ || !installSlot_.isCurrent(ticket)) {
        return;
    }
    // On success the state stays `installing` and installTask_ stays set until the process ends,
    // so no check starts in between.
    if (!error) {
        log(Level::info, "Detached updater helper launched; flushing config and terminating to swap bundle");
        onFlushConfig();
        std::weak_ptr<UpdateManager*> weak = alive_;
        // Set before asking the application to quit, so that a quit that does not end the process
        // is followed by a forced exit. The configuration is flushed once more there, as it may
        // have changed during the delay.
        forcedExit_ = ports_.scheduler->schedule(forcedExitDelay, [weak] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->onFlushConfig();
                (*alive)->ports_.installHost->forceExit();
            }
        });
        ports_.installHost->quitApplication();
        return;
    }
    installTask_.reset();
    try {
        std::rethrow_exception(error);
    } catch (const UpdateValidationError& failure) {
        // Carries the release, so the user can download it again from the error state.
        setState(
            State::error{isVerifyStage(failure.kind()) ? UpdateErrorStage::verify : UpdateErrorStage::install,
                         bothLanguages(failure), info, page});
        log(Level::error, "Install aborted by validation: " + failure.logDescription());
    } catch (const std::exception& failure) {
        setState(State::error{UpdateErrorStage::install, failure.what(), info, page});
        log(Level::error, std::string("Install failed: ") + failure.what());
    }
}

// Meant for the start of the program: it completes an interrupted swap, logs that, and then shows
// an error if the helper left a result. Without a result the state is not changed.
void UpdateManager::reportLastInstallResult() {
    // A swap cut short is finished first: the result it leaves is reported below.
    const auto location = bundleLocation();
    // The installed root is passed along if there is one; a copy that is not running from a bundle
    // passes none.
    if (const auto done = UpdateSwapJournal::complete(
            privateFolder(), location ? std::optional(location->root) : std::nullopt)) {
        log(done->refused ? Level::warning : Level::info, done->logLine);
    }
    const auto result = UpdateSwapScript::takeResult(privateFolder());
    if (!result) {
        return;
    }
    const std::string status = std::to_string(result->exitStatus);
    // The restored flag chooses the advice: either the previous version is back in place, or the
    // user has to reinstall. The exit status appears in both texts.
    const std::string english =
        result->restored ? "The new version could not start (exit status " + status +
                               "); the previous version was restored."
                         : "The new version could not start (exit status " + status +
                               ") and the previous version could not be restored; please reinstall Glimmet.";
    log(Level::error, "Update install failed: " + english);
    // No release is known at this point, so the error has none to download again and points to the
    // built-in page.
    setState(State::error{
        UpdateErrorStage::install,
        BilingualText{result->restored ? "新版本无法启动（退出状态 " + status + "），已恢复之前的版本。"
                                       : "新版本无法启动（退出状态 " + status +
                                             "），且之前的版本无法恢复，请重新安装 Glimmet。",
                      english},
        std::nullopt, fallbackDownloadPageURL()});
}

}  // namespace glimmet

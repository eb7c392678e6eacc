#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Scheduler.h"
#include "app/platform/SelfInstallHost.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/TaskSlot.h"
#include "app/platform/URLOpener.h"
#include "app/platform/UserDefaults.h"
#include "app/update/UpdateBundleLocation.h"
#include "app/update/UpdateFeedCache.h"
#include "app/update/UpdateSigningKey.h"
#include "app/update/UpdateState.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"
#include "core/support/CancellationToken.h"
#include "core/update/UpdateCheckDecision.h"
#include "core/update/UpdateFeedClient.h"
#include "core/update/UpdateURL.h"

namespace glimmet {

// The application side of self-update: checks the feed, keeps the feed cache, turns results into
// the one published state and downloads the offered package. Lives on the main thread; the
// blocking feed client runs on the worker queue and reports back through the scheduler. It reaches
// the rest of the program only through its callbacks.
class UpdateManager final : public QObject {
    Q_OBJECT

  public:
    using State = UpdateState;
    using LogLevel = MemoryLogRing::LogLevel;

    // The running program's version as the build states it. The text is evaluated as it is, so a
    // text that does not read refuses the check instead of offering downgrades.
    struct RunningVersion {
        std::string versionText;
        std::optional<std::int64_t> build;
    };

    struct Ports {
        std::shared_ptr<Scheduler> scheduler;
        // Runs the blocking feed requests and downloads, one at a time, off the main thread.
        std::shared_ptr<SerialQueue> worker;
        std::shared_ptr<UserDefaults> userDefaults;
        // Where the program runs from and how it leaves; without it the program never replaces
        // itself.
        std::shared_ptr<SelfInstallHost> installHost = nullptr;
        // Shows the verified package's folder when the user installs by hand.
        std::shared_ptr<URLOpener> urlOpener = nullptr;
        // The publisher's key; a build without one never installs itself.
        std::optional<UpdateSignatureVerifier::PublicKey> signingKey = builtInUpdateSigningKey();
    };

    static constexpr std::chrono::seconds deferredCheckDelay{12};
    // How long the normal quit may take before the process ends anyway.
    static constexpr std::chrono::milliseconds forcedExitDelay{2500};

    // Without a feed client the manager makes its own (the User-Agent naming the running version).
    UpdateManager(std::function<RunningVersion()> currentVersionProvider, Ports ports,
                  std::map<std::string, std::string> environment,
                  std::shared_ptr<const UpdateFeedClient> feedClient = nullptr);
    ~UpdateManager() override;

    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Replaced by the owner after construction; the defaults do nothing (and read the default
    // settings).
    std::function<AppConfig()> configProvider;
    std::function<void(const std::function<void(AppConfig&)>&)> onConfigMutate;
    std::function<void()> onFlushConfig;
    std::function<void(LogLevel, std::string)> onLog;
    std::function<void(std::string)> onNotice;

    const State& state() const { return state_; }
    bool isChecking() const { return state_.isChecking(); }
    bool isBusy() const { return state_.isBusy(); }
    std::optional<AvailableUpdateInfo> availableUpdateInfo() const { return state_.availableUpdateInfo(); }
    bool hasAvailableUpdate() const { return state_.hasAvailableUpdate(); }
    bool hasVerifiedDownloadReady() const { return state_.hasVerifiedDownload(); }
    // Set by a failed check (also one the program started), cleared by a check that answered;
    // stateChanged() tells of both.
    const std::optional<FailedUpdateCheck>& lastFailedCheck() const { return lastFailedCheck_; }

    const UpdateFeedClient& feedClient() const { return *feedClient_; }
    const UpdateFeedCache& feedCache() const { return feedCache_; }

    // The one automatic check, 12 s from now, when the settings ask for it.
    void scheduleDeferredAutomaticCheck();
    // Starts a check, or joins the running one (a user-initiated caller makes it user-initiated).
    // `completion` runs on the main thread once the check started or joined has ended; at once when
    // nothing is checked.
    void checkForUpdates(bool userInitiated, std::function<void()> completion = {});

    void skipCurrentUpdate();
    void clearSkippedVersion();

    // Downloads and verifies the offered package; cancelling returns to `available`.
    void downloadUpdate();
    void downloadUpdate(const AvailableUpdateInfo& info);
    void cancelDownload();

    // Replaces the installed copy with the verified package and starts it; where this copy
    // cannot replace itself, shows the package for a manual installation instead.
    void installAndRelaunch();
    // Shows the verified package in the file manager, or reports it missing.
    void revealDownloadedInstallerInFileManager();
    // Reports what the relaunch helper left behind after a new copy failed to start (once, at start).
    void reportLastInstallResult();

    // The installed bundle this copy runs from, if it runs from one.
    std::optional<UpdateBundleLocation> bundleLocation() const;
    bool isRunningFromAppBundle() const { return bundleLocation().has_value(); }
    // Running from a bundle whose folder and parent folder this user may write.
    bool isBundleLocationWritable() const;
    // The user's private updater folder: downloads, staging, the relaunch helper and its result.
    std::filesystem::path privateFolder() const;

    // Cancels every pending or running task; the state stays as it is.
    void stop();

    // The page offered for a manual download: the manifest's download page, else its homepage
    // (https only), else the maker's page.
    static UpdateURL resolveDownloadPageURL(const std::optional<UpdateManifest>& manifest);
    static const UpdateURL& fallbackDownloadPageURL();

    // Which of the four task slots are taken.
    bool hasDeferredCheckTask() const { return deferredCheckTask_ != nullptr; }
    bool hasInFlightCheckTask() const { return inFlightCheck_ != nullptr; }
    bool hasDownloadTask() const { return downloadTask_.has_value(); }
    bool hasInstallTask() const { return installTask_.has_value(); }
    bool inFlightCheckIsUserInitiated() const { return inFlightCheckIsUserInitiated_; }

  signals:
    void stateChanged();

  private:
    struct Check;
    struct FetchOutcome;

    void setState(State state);
    void setLastFailedCheck(std::optional<FailedUpdateCheck> failed);
    bool isChineseUI() const;
    // The Chinese or the English text, by the interface language read now.
    std::string text(std::string zh, std::string en) const;

    void performUpdateCheck(const std::shared_ptr<Check>& check);
    void fetch(const std::shared_ptr<Check>& check, const std::optional<std::string>& etag, bool retried);
    void handleFetched(const std::shared_ptr<Check>& check, bool retried, const FetchOutcome& outcome);
    void evaluateManifest(const std::shared_ptr<Check>& check, const UpdateManifest& manifest);
    void handleCheckError(const std::shared_ptr<Check>& check, const std::exception_ptr& error);
    void handleCheckFailure(const BilingualText& message, const std::string& englishMessage,
                            const State& previousState);
    void finishCheck(const std::shared_ptr<Check>& check);

    void applyUpdateDecision(const UpdateCheckDecision& decision, bool userInitiated,
                             const State& previousState);
    std::optional<UpdateCheckDecision> evaluate(const UpdateManifest& manifest, const UpdateURL& feedURL,
                                                const std::optional<std::string>& skippedVersion,
                                                bool ignoreSkipped) const;

    bool isCurrentDownload(const TaskSlot::Ticket& ticket) const;
    void endDownloadTask();
    void downloadFinished(const TaskSlot::Ticket& ticket, const AvailableUpdateInfo& info,
                          const std::optional<std::filesystem::path>& file, const std::exception_ptr& error);

    struct InstallPlan;
    void revealPackage(const std::filesystem::path& package) const;
    void requireManualInstall(const AvailableUpdateInfo& info, const std::filesystem::path& package,
                              ManualInstallReason reason, const UpdateURL& page);
    void installFinished(const TaskSlot::Ticket& ticket, const AvailableUpdateInfo& info,
                         const UpdateURL& page, const std::exception_ptr& error);

    void log(LogLevel level, std::string message) const;
    void notice(std::string message) const;

    const std::function<RunningVersion()> currentVersionProvider_;
    const Ports ports_;
    const std::map<std::string, std::string> environment_;
    std::shared_ptr<const UpdateFeedClient> feedClient_;
    UpdateFeedCache feedCache_;

    State state_;
    std::optional<FailedUpdateCheck> lastFailedCheck_;
    std::unique_ptr<ScheduledCall> deferredCheckTask_;
    std::shared_ptr<Check> inFlightCheck_;
    bool inFlightCheckIsUserInitiated_ = false;
    // Only the current attempt of each may change the state, its slot or its files.
    TaskSlot downloadSlot_;
    std::optional<TaskSlot::Ticket> downloadTask_;
    TaskSlot installSlot_;
    std::optional<TaskSlot::Ticket> installTask_;
    std::unique_ptr<ScheduledCall> forcedExit_;
    std::uint64_t nextCheckID_ = 0;

    // Reports of queued work check this before touching the manager.
    std::shared_ptr<UpdateManager*> alive_;
};

}  // namespace glimmet

/*
 * Stands in for the program behind the pages while they are tested. Getters read public fields,
 * and commands append their name to `calls`, some with an argument after a colon, before they
 * change a field and emit the signal for it. Requests with a callback are answered at once, handed
 * to a hook the test has set, or parked in a vector until the test answers them. A field that a
 * test writes directly emits nothing, so the publish methods announce such a change.
 */
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/platform/fake/FakeLocalKeyMonitor.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "core/support/UserFacingError.h"

namespace glimmet::testing_support {

// A control surface whose state tests set and whose commands it records by name.
class FakeControlSurface final : public ControlSurface {
  public:
    // A reference to the field itself, so whoever keeps it sees a test's later writes to
    // `configValue` even before a signal tells of them.
    const AppConfig& config() const override { return configValue; }
    const RuntimeMetrics& metrics() const override { return metricsValue; }
    std::int64_t enabledBuiltInActionCount() const override { return enabledCount; }
    bool accessibilityTrusted() const override { return trusted; }
    bool accessibilityBlockedBySession() const override { return blockedBySession; }
    bool hotkeyTaken() const override { return hotkeyRefused; }
    bool paletteHotkeyTaken() const override { return paletteHotkeyRefused; }
    bool remindersAuthorized() const override { return reminders; }
    const UpdateState& updateState() const override { return update; }
    std::optional<FailedUpdateCheck> lastFailedUpdateCheck() const override { return failedCheck; }
    std::optional<Date> timedPauseResumeDate() const override { return resumeDate; }
    std::optional<std::string> frontmostBundleID() const override { return frontmostID; }
    std::optional<std::string> frontmostAppName() const override { return frontmostName; }
    // Read from a field of its own and not derived from `frontmostID`, so a test can let the two
    // answers differ.
    std::optional<std::string> liveFrontmostBundleID() const override { return liveFrontmostID; }
    bool isFrontmostAppExcluded() const override { return excluded; }
    MainPage selectedPage() const override { return page; }
    std::optional<std::string> noticeMessage() const override { return notice; }
    bool noticeIsWarning() const override { return warningNotice; }
    std::optional<std::string> errorMessage() const override { return error; }
    std::string appVersionString() const override { return "0.3.2"; }
    const UptimeClock& uptimeClock() const override { return clock; }
    bool isPaletteOpen() const override { return paletteOpen; }
    Scheduler& scheduler() const override { return virtualScheduler; }
    bool isEngineActive() const override { return engineActive; }
    const std::vector<MemoryLogRing::LogEntry>& logEntries() const override { return entries; }
    int logCapacity() const override { return ring.capacity(); }

    // The record and the new page are both in place before the signal, so a slot can read either.
    // The signal also comes when `next` is the page already selected.
    void selectPage(MainPage next) override {
        calls.push_back("selectPage:" + std::string(rawValue(next)));
        page = next;
        emit selectedPageChanged();
    }
    void updateConfig(const std::function<void(AppConfig&)>& edit) override {
        calls.push_back("updateConfig");
        // The edit works on the live settings and not on a copy, so one that throws midway leaves
        // its finished changes in place and no signal is sent.
        edit(configValue);
        emit stateChanged();
    }
    void setTriggerMode(TriggerMode mode) override {
        calls.push_back("setTriggerMode:" + std::string(rawValue(mode)));
        configValue.triggerMode = mode;
        emit stateChanged();
    }
    // The toggles only leave a record and turn no setting over. A test that needs the effect
    // changes the field and calls publish().
    void toggleAutoPopup() override { calls.push_back("toggleAutoPopup"); }
    void toggleClipboardProtection() override { calls.push_back("toggleClipboardProtection"); }
    void pauseTemporarily(std::int64_t minutes) override {
        // For 30 minutes the record is "pauseTemporarily:30"; `resumeDate` keeps the value the
        // test gave it.
        calls.push_back("pauseTemporarily:" + std::to_string(minutes));
    }
    void toggleFrontmostAppExclusion() override { calls.push_back("toggleFrontmostAppExclusion"); }
    void requestAccessibilityPrompt() override { calls.push_back("requestAccessibilityPrompt"); }
    // `done` runs before this returns, and no permission field changes, so a test that wants a new
    // answer sets the field first. An empty `done` is accepted.
    void refreshPermissions(std::function<void()> done) override {
        calls.push_back("refreshPermissions");
        if (done) {
            done();
        }
    }
    void showNotice(std::string text) override {
        // The text is recorded before it is moved into `notice`; the other way round the record
        // could lose it.
        calls.push_back("showNotice:" + text);
        notice = std::move(text);
        // Without this reset, a plain notice that follows a warning would still be reported as
        // one.
        warningNotice = false;
        emit noticeChanged();
    }
    void showWarningNotice(std::string text) override {
        calls.push_back("showWarningNotice:" + text);
        notice = std::move(text);
        warningNotice = true;
        emit noticeChanged();
    }
    void clearNotice() override {
        calls.push_back("clearNotice");
        // `warningNotice` keeps its last value, so noticeIsWarning() tells something only while
        // there is a message.
        notice.reset();
        emit noticeChanged();
    }
    void clearError() override {
        calls.push_back("clearError");
        error.reset();
        emit errorChanged();
    }
    void setPopoverVisible(bool visible) override {
        calls.push_back(visible ? "popoverVisible" : "popoverHidden");
    }
    void showMainWindow() override { calls.push_back("showMainWindow"); }
    void openSettings() override {
        calls.push_back("openSettings");
        // The page changes without selectedPageChanged and without a "selectPage" record;
        // publishPage is the way to announce a page.
        page = MainPage::settings;
    }
    void quit() override { calls.push_back("quit"); }
    void beginManualCapture() override { calls.push_back("beginManualCapture"); }
    void closePalette() override { calls.push_back("closePalette"); }
    void beginPaletteCapture() override { calls.push_back("beginPaletteCapture"); }
    bool hasVerifiedDownloadReady() const override { return verifiedDownload; }
    void checkForUpdates() override { calls.push_back("checkForUpdates"); }
    void refreshLogs() override {
        calls.push_back("refreshLogs");
        publishLogs();
    }
    std::string exportLogsText() const override { return ring.formattedExport(); }
    void clearLogs() override {
        calls.push_back("clearLogs");
        ring.clear();
        publishLogs();
    }
    // Publishes the ring, newest first, as the coordinator does.
    void publishLogs() {
        // `entries` is a copy, so lines added to the ring stay out of logEntries() until this
        // runs, while exportLogsText reads the ring itself and has them at once.
        entries = ring.reversedEntries();
        emit logEntriesChanged();
    }

    std::int64_t appBuildNumber() const override { return 42; }
    bool launchAtLoginEnabled() const override { return launchAtLogin; }
    void setLaunchAtLogin(bool enabled) override {
        calls.push_back(std::string("setLaunchAtLogin:") + (enabled ? "on" : "off"));
        // A refusal publishes its text and leaves both flags as they were, while success sets the
        // flag and the setting together so that they agree. stateChanged follows in both cases,
        // which lets a switch that has already moved read the old value again.
        if (launchAtLoginRefusal) {
            error = *launchAtLoginRefusal;
            emit errorChanged();
        } else {
            launchAtLogin = enabled;
            configValue.launchAtLogin = enabled;
        }
        emit stateChanged();
    }
    void setErrorMessage(std::string text) override {
        // The text is left out of the record, unlike that of a notice, so a test reads it from
        // `error`.
        calls.push_back("setErrorMessage");
        error = std::move(text);
        emit errorChanged();
    }
    std::string exportConfigData() const override { return exportedBytes(configValue); }
    ConfigImportReading readConfigImport(std::string_view bytes) const override {
        if (importReader) {
            return importReader(bytes);
        }
        // Without a reader the bytes are not looked at, so even broken input reads back as the
        // present settings.
        return {configValue, {}};
    }
    void readOffMainThread(std::function<std::function<void()>()> work) override {
        // `work` has two stages: calling it does the reading and returns the step that uses the
        // result. A test that sets `offMainThread` has to call both, the second on the thread
        // where the page lives.
        if (offMainThread) {
            offMainThread(std::move(work));
        } else {
            // The first call runs the reading and the second runs the step it returned, both
            // before this method returns.
            work()();
        }
    }
    void importConfigData(std::string_view bytes) override {
        calls.push_back("importConfigData");
        // The import changes no setting by itself. The hook may edit `configValue`, and because it
        // runs before the signal, slots see its edits. The bytes are only a view, so a hook that
        // keeps them must copy them.
        if (importHook) {
            importHook(bytes);
        }
        emit stateChanged();
    }
    void resetConfigToDefaults() override {
        calls.push_back("resetConfigToDefaults");
        // `launchAtLogin` is a separate field and is not reset here, so it can differ from the
        // setting afterwards.
        configValue = AppConfig::defaultConfig();
        emit stateChanged();
    }
    void downloadUpdate(const AvailableUpdateInfo& info) override {
        // Only the version is recorded, as in "downloadUpdate:1.2.0". The update state stays put
        // until a test sets `update` and publishes it.
        calls.push_back("downloadUpdate:" + info.manifest.version);
    }
    void cancelDownload() override { calls.push_back("cancelDownload"); }
    void skipCurrentUpdate() override { calls.push_back("skipCurrentUpdate"); }
    void clearSkippedVersion() override { calls.push_back("clearSkippedVersion"); }
    void installAndRelaunch() override { calls.push_back("installAndRelaunch"); }
    void revealDownloadedInstaller() override { calls.push_back("revealDownloadedInstaller"); }
    UpdateLocation updateLocation() const override { return location; }
    void openExternalPage(const std::string& address) override {
        calls.push_back("openExternalPage:" + address);
    }

    // The settings page's trigger section and the rules page.
    void updateHotkey(const HotkeyConfig& hotkey) override {
        calls.push_back("updateHotkey:" + hotkey.displayLabel);
        configValue.hotkey = hotkey;
        emit stateChanged();
        // The settings take the hotkey even when it is refused; `hotkeyRefused` only picks the
        // notice. showNotice adds a record of its own, so the label Ctrl+K leaves
        // "updateHotkey:Ctrl+K" and then "showNotice:updated:Ctrl+K".
        showNotice((hotkeyRefused ? "refused:" : "updated:") + hotkey.displayLabel);
    }
    void updatePaletteHotkey(const HotkeyConfig& hotkey) override {
        calls.push_back("updatePaletteHotkey:" + hotkey.displayLabel);
        configValue.paletteHotkey = hotkey;
        emit stateChanged();
        showNotice((hotkeyRefused ? "palette refused:" : "palette updated:") + hotkey.displayLabel);
    }
    void recordAnotherHotkey(bool palette) override {
        calls.push_back(palette ? "recordAnotherHotkey:palette" : "recordAnotherHotkey:main");
        // The request is stored before the signal, so a slot can take it at once and a page
        // created later still finds it. True stands for the palette's hotkey, false for the main
        // one, and a second request replaces one that nobody took.
        recordingRequest = palette;
        emit hotkeyRecordingRequested();
    }
    // Taking empties the field, so one request starts a single recording and the next take gets
    // nothing.
    std::optional<bool> takeHotkeyRecordingRequest() override { return std::exchange(recordingRequest, {}); }
    FileChooser* fileChooser() const override { return desktopFileChooser; }
    LocalKeyMonitor& localKeyMonitor() const override {
        // `realKeys` is borrowed, so its owner must keep it alive as long as pages use it.
        return realKeys != nullptr ? *realKeys : static_cast<LocalKeyMonitor&>(keyMonitor);
    }
    std::vector<ApplicationDirectory::RunningApp> runningApplications() override {
        // Counted whichever source answers, and kept out of `calls`, so tests can check how often
        // the list is read without upsetting their expected records.
        ++runningListings;
        return runningSource ? runningSource() : running;
    }
    std::optional<ApplicationDirectory::RunningApp> installedApplication(
        const std::string& identity) override {
        // A source that is set replaces the map entirely: when it finds nothing, `installed` is
        // not asked.
        if (installedSource) {
            return installedSource(identity);
        }
        const auto found = installed.find(identity);
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> applicationFileIdentity(const std::string& path) override {
        const auto found = applicationFiles.find(path);
        // A path that is not in the map and a path stored with an empty identity give the caller
        // the same empty answer.
        return found == applicationFiles.end() ? std::nullopt : found->second;
    }
    // Held until the test answers, as the catalogue's reading on its queue would be.
    void listInstalledApplications(std::function<void(std::vector<InstalledApplication>)> done) override {
        pendingListings.push_back(std::move(done));
    }
    // Answers every listing asked for with installedList; false when none was waiting.
    bool answerListings() {
        // The waiting list is emptied before the answers go out. A callback that asks again is
        // then put in the new list for the next answerListings, instead of growing the vector this
        // loop walks over.
        auto pending = std::exchange(pendingListings, {});
        for (auto& done : pending) {
            done(installedList);
        }
        return !pending.empty();
    }
    // The actions page's option drawers.
    bool isTerminalInstalled(TerminalApp app) override {
        calls.push_back("isTerminalInstalled:" + std::string(rawValue(app)));
        return installedTerminals.contains(app);
    }
    std::optional<std::string> terminalProgramName(TerminalApp app) override {
        // The former default is looked up as `terminal`, so having `terminal` in the set is enough
        // for it to get the name "XTerm". isTerminalInstalled makes no such swap and looks for the
        // exact value.
        const TerminalApp runs = app == TerminalApp::formerDefault ? TerminalApp::terminal : app;
        if (!installedTerminals.contains(runs)) {
            return std::nullopt;
        }
        return runs == TerminalApp::terminal ? "XTerm" : std::string(displayName(runs, false));
    }
    void checkRuvoInstalled(std::function<void(bool installed)> answer) override {
        calls.push_back("checkRuvoInstalled");
        if (ruvoInstalled) {
            ruvoInstalled(std::move(answer));
        } else {
            answer(false);
        }
    }
    bool isDesktopAppInstalled(const std::string& bundleIdentifier, const std::string& appPath) override {
        calls.push_back("isDesktopAppInstalled:" + bundleIdentifier + "|" + appPath);
        // One set holds identifiers and paths alike, and a match on either is enough. The record
        // joins both with a bar, as in "isDesktopAppInstalled:demo|/opt/demo".
        return installedDesktopApps.contains(bundleIdentifier) || installedDesktopApps.contains(appPath);
    }
    ActionAvailability actionAvailability() const override { return availability; }
    bool isRemindersServiceAvailable() const override { return remindersService; }
    // What a test set, else the service flag: found or not.
    RemindersServiceState remindersServiceState() const override {
        // `remindersState` changes this answer alone. isRemindersServiceAvailable and the list
        // names still go by `remindersService`, so a test that overrides the state may have to set
        // both.
        return remindersState.value_or(remindersService ? RemindersServiceState::available
                                                        : RemindersServiceState::notFound);
    }
    DictionaryServiceState dictionaryServiceState() const override { return dictionaryService; }
    // The recheck is only counted; the state stays until the test changes `dictionaryService`.
    void recheckDictionaryService() override { ++dictionaryRechecks; }
    // Answers at once; a service that is found missing on this ask turns unavailable first.
    void loadReminderListNames(std::function<void(std::vector<std::string>)> done) override {
        calls.push_back("loadReminderListNames");
        // The fields are read when the answer runs, not when it is asked for, so changes made
        // while it is held still count. Names come only with both the service and the permission;
        // otherwise the list is empty. The answer keeps `this`, so it must not outlive the fake.
        auto answer = [this, done = std::move(done)] {
            if (remindersServiceAfterAsk) {
                remindersService = *remindersServiceAfterAsk;
            }
            done(remindersService && reminders ? reminderLists : std::vector<std::string>{});
        };
        if (holdReminderLists) {
            heldReminderLists.push_back(std::move(answer));
        } else {
            answer();
        }
    }
    void releaseReminderLists() {
        // Taken out before they run, so a callback that asks again is not added to the list being
        // walked. `holdReminderLists` stays on, and such a new request waits for the next release.
        auto held = std::move(heldReminderLists);
        heldReminderLists.clear();
        for (auto& answer : held) {
            answer();
        }
    }
    // The answer waits until a test calls `answerRemindersRequest`.
    void requestRemindersAccess(std::function<void(bool granted)> done) override {
        calls.push_back("requestRemindersAccess");
        pendingRemindersRequests.push_back(std::move(done));
    }
    void answerRemindersRequest(bool granted) {
        auto pending = std::move(pendingRemindersRequests);
        pendingRemindersRequests.clear();
        // The permission is set and announced before the callbacks, so `done` already finds
        // remindersAuthorized() true. Granting without a service still passes true to `done` but
        // leaves the permission off, and a refusal does not take back an earlier grant.
        if (granted && remindersService) {
            reminders = true;
            emit stateChanged();
        }
        for (auto& done : pending) {
            done(granted);
        }
    }
    // The translate page.
    void clearTranslationCache() override {
        calls.push_back("clearTranslationCache");
        if (onClearTranslationCache) {
            onClearTranslationCache();
        }
    }
    void warmupTranslationConnection(const TranslateConfig& translate) override {
        // Kept apart from `calls`: every shown translate page warms up.
        warmups.push_back(translate.openAIBaseURL);
    }
    std::pair<std::string, std::string> resolveTranslationLanguages(
        const std::string&, const TranslateConfig& translate) const override {
        // The text plays no part: the source language is what the test put in `detectedSource`,
        // "en" at first, and the target is the one in the given settings.
        return {detectedSource, translate.targetLanguage};
    }
    // One unanswered translation with what a test needs to play it out: it can send partial texts,
    // finish with `done`, and look at the cancellation. The settings are a copy, so later edits on
    // the page do not reach it.
    struct PendingTranslation {
        std::string text;
        TranslateConfig config;
        TranslationPartialHandler onPartial;
        std::function<void(TranslationResult)> done;
        CancellationToken cancellation;
    };
    void translateForTest(const std::string& text, const TranslateConfig& translate,
                          TranslationPartialHandler onPartial, std::function<void(TranslationResult)> done,
                          const CancellationToken& cancellation) override {
        calls.push_back("translateForTest");
        // A translator takes the call over completely and nothing is added to `translations`.
        // Without one, the call stays unanswered until the test uses the stored callbacks.
        if (translator) {
            translator(text, translate, std::move(onPartial), std::move(done), cancellation);
            return;
        }
        translations.push_back({text, translate, std::move(onPartial), std::move(done), cancellation});
    }
    void logTranslationDiagnostics(const TranslationOutput& output, std::int64_t charCount,
                                   std::optional<std::int64_t> ttftMs, double totalMs,
                                   bool streamed) override {
        calls.push_back("logTranslationDiagnostics");
        // Stored before the hook runs, so the hook can already find this entry at the end of
        // `diagnostics`.
        diagnostics.push_back({output, charCount, ttftMs, totalMs, streamed});
        if (onDiagnostics) {
            onDiagnostics(output, charCount, ttftMs, totalMs, streamed);
        }
    }

    std::optional<std::string> onDeviceTranslationUnavailableReason() const override {
        return onDeviceUnavailable;
    }
    void loadLanguagePacks(
        const std::string& target,
        std::function<void(std::vector<OnDeviceTranslation::LanguagePack>)> done) override {
        calls.push_back("loadLanguagePacks:" + target);
        const auto found = languagePacks.find(target);
        // Answered before this returns. A target that is not in the map gives an empty list, just
        // like one stored without packs.
        done(found == languagePacks.end() ? std::vector<OnDeviceTranslation::LanguagePack>{} : found->second);
    }

    // The AI page, the AI section of the settings page and their endpoint editor.
    KeyLocation apiKeyLocation(KeyAccount account) const override {
        const auto found = storedKeys.find(account);
        // Having an entry is what counts, even one with an empty key. Stored accounts share one
        // location, so changing `keyLocationWhenStored` moves them together.
        return found == storedKeys.end() ? KeyLocation::none : keyLocationWhenStored;
    }
    bool keyringUsable() const override { return keyLocationWhenStored == KeyLocation::keyring; }
    std::optional<std::string> apiKeyHeldForOtherAddress(KeyAccount account) const override {
        const auto found = heldAddresses.find(account);
        return found == heldAddresses.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void confirmAPIKeyAddress(KeyAccount account,
                              std::function<void(const KeyOperationOutcome&)> report) override {
        calls.push_back("confirmAPIKeyAddress");
        // Confirming pays no heed to `keyFailure` or `holdKeyAnswers`: it succeeds at once, even
        // if no address was held. The key itself is untouched, so the reported location is `none`
        // when the account has no key.
        heldAddresses.erase(account);
        if (report) {
            report({KeyOperationOutcome::Kind::done, apiKeyLocation(account), {}, {}});
        }
    }
    // Answers at once, unless a test holds the answers back.
    void saveAPIKey(std::string_view key, KeyAccount account,
                    std::function<void(const KeyOperationOutcome&)> report) override {
        calls.push_back("saveAPIKey:" + std::string(rawValue(account)));
        // The view may point into a buffer that is gone by the time a held answer runs, so the
        // answer carries its own copy. The record names the account and leaves the key out.
        std::string value(key);
        answerKeyOperation(
            std::move(report), [this, account, value] { storedKeys[account] = value; }, account);
    }
    void removeAPIKey(KeyAccount account, std::function<void(const KeyOperationOutcome&)> report) override {
        calls.push_back("removeAPIKey:" + std::string(rawValue(account)));
        answerKeyOperation(
            std::move(report), [this, account] { storedKeys.erase(account); }, account);
    }
    // The common path of saving and removing. Both the change and the look at `keyFailure` happen
    // when the answer runs, so a held request leaves `storedKeys` as it was, and the test can
    // still decide whether it succeeds.
    void answerKeyOperation(std::function<void(const KeyOperationOutcome&)> report,
                            std::function<void()> apply, KeyAccount account) {
        auto answer = [this, report = std::move(report), apply = std::move(apply), account] {
            KeyOperationOutcome outcome;
            if (keyFailure) {
                try {
                    // Throwing the stored exception again is how its message is reached. An
                    // exception not derived from std::exception would pass this handler and reach
                    // whoever ran the answer.
                    std::rethrow_exception(keyFailure);
                } catch (const std::exception& error) {
                    outcome = {KeyOperationOutcome::Kind::failed, KeyLocation::none, error.what(),
                               std::current_exception()};
                }
            } else {
                // The change has to come before the outcome, because apiKeyLocation looks in
                // `storedKeys`: after a save it gives `keyLocationWhenStored`, after a removal
                // `none`. A failure skips this and leaves the keys alone.
                apply();
                outcome = {KeyOperationOutcome::Kind::done, apiKeyLocation(account), {}, {}};
            }
            if (report) {
                report(outcome);
            }
        };
        if (holdKeyAnswers) {
            // No method here releases these answers, so the test calls them and clears the vector
            // itself.
            heldKeyAnswers.push_back(std::move(answer));
        } else {
            answer();
        }
    }
    ResolvedAIConfig resolveAIConfig(const AIModelConfig& ai,
                                     const TranslateConfig& translate) const override {
        if (resolveHook) {
            return resolveHook(ai, translate);
        }
        // Without a hook only the address and the model are carried over. The other fields keep
        // their defaults, and the translation settings are not used.
        ResolvedAIConfig resolved;
        resolved.baseURL = ai.baseURL;
        resolved.model = ai.model;
        return resolved;
    }
    // Each test operation is kept until the test answers it (or a hook answers at once).
    void fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                std::function<void(ModelListResult)> done) override {
        calls.push_back("fetchAvailableAIModels");
        // `done` is copied here and moved only afterwards, so the stored entry stays callable even
        // if the hook has answered. A test that uses both would answer the page twice.
        modelFetches.push_back({overrideModelConfig, done});
        if (fetchHook) {
            fetchHook(overrideModelConfig, std::move(done));
        }
    }
    void testAIConnection(std::function<void(ConnectionTestResult)> done) override {
        calls.push_back("testAIConnection");
        // Stored as a copy before the hook gets the original, so the callback is still here after
        // the hook took its own.
        connectionTests.push_back(done);
        if (connectionHook) {
            connectionHook(std::move(done));
        }
    }
    void testPolishStreaming(const std::string& text, PolishStyle style,
                             TextPolishExecutor::PartialHandler onPartial,
                             std::function<void(TextPolishExecutor::PolishResult)> done,
                             const CancellationToken& cancellation) override {
        calls.push_back("testPolishStreaming");
        // The hook is not given the token, so it is stored first and the hook can find it at the
        // end of the vector. Without a hook both callbacks are dropped and the test run on the
        // page never ends.
        polishCancellations.push_back(cancellation);
        if (polishHook) {
            polishHook(text, style, std::move(onPartial), std::move(done));
        }
    }
    // Kept apart from `calls`: every shown AI page warms up.
    void warmupAIConnection() override { ++aiWarmups; }
    void testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                       std::function<void(TranslationResult)> done) override {
        calls.push_back("testTranslate");
        // Without a hook `done` is dropped, so no answer can be given later.
        if (translateHook) {
            translateHook(text, targetLanguage, std::move(done));
        }
    }
    // The AI page's ask-AI targets.
    std::optional<DesktopEntry> desktopEntryAtFile(const std::string& path) override {
        // Lookups by file are recorded, while desktopEntryFor leaves no record of the identities
        // it is asked for.
        calls.push_back("desktopEntryAtFile:" + path);
        const auto found = desktopFiles.find(path);
        return found == desktopFiles.end() ? std::nullopt : std::optional<DesktopEntry>(found->second);
    }
    std::map<std::string, DesktopEntry> desktopFiles;
    std::optional<DesktopEntry> desktopEntryFor(const std::string& identity) override {
        const auto found = desktopEntries.find(identity);
        return found == desktopEntries.end() ? std::nullopt : std::optional<DesktopEntry>(found->second);
    }
    // By identity.
    std::map<std::string, DesktopEntry> desktopEntries;

    void publish() { emit stateChanged(); }
    // The publish methods play a change that comes from the program and not from the page, so they
    // leave no record. `warningNotice` is not touched; a test that wants a warning sets it first.
    void publishNotice(std::optional<std::string> text) {
        notice = std::move(text);
        emit noticeChanged();
    }
    void publishError(std::optional<std::string> text) {
        error = std::move(text);
        emit errorChanged();
    }
    void publishPage(MainPage next) {
        page = next;
        emit selectedPageChanged();
    }

    AppConfig configValue = AppConfig::defaultConfig();
    RuntimeMetrics metricsValue;
    std::int64_t enabledCount = 7;
    bool trusted = true;
    bool blockedBySession = false;
    bool reminders = false;
    UpdateState update;
    std::optional<FailedUpdateCheck> failedCheck;
    DictionaryServiceState dictionaryService = DictionaryServiceState::running;
    int dictionaryRechecks = 0;
    std::optional<RemindersServiceState> remindersState;
    std::optional<Date> resumeDate;
    std::optional<std::string> frontmostID;
    std::optional<std::string> frontmostName;
    std::optional<std::string> liveFrontmostID;
    bool excluded = false;
    MainPage page = MainPage::overview;
    std::optional<std::string> notice;
    bool warningNotice = false;
    std::optional<std::string> error;
    UptimeClock clock{"00:12:34"};
    // Mutable because a const getter hands it out for callers to change, as it does with
    // `keyMonitor`.
    mutable VirtualScheduler virtualScheduler;
    bool paletteOpen = false;
    bool verifiedDownload = false;
    bool engineActive = true;
    // Holds 300 entries, which is also what logCapacity() reports. The clock stands still, so
    // entries carry the same time and the exported text is the same in each run.
    MemoryLogRing ring{300, [] { return Date::fromUnixSeconds(1'700'000'000.0); }};
    std::vector<MemoryLogRing::LogEntry> entries;
    bool launchAtLogin = false;
    std::optional<std::string> launchAtLoginRefusal;
    std::function<void(std::string_view)> importHook;
    // What an import would bring; none: the settings as they are.
    std::function<ConfigImportReading(std::string_view)> importReader;
    // Takes the work meant for another thread; none: done at once.
    std::function<void(std::function<std::function<void()>()>)> offMainThread;
    // How the fake writes a settings file: the program's own encoding.
    std::function<std::string(const AppConfig&)> exportedBytes = [](const AppConfig&) {
        return std::string("{}");
    };
    UpdateLocation location;
    bool hotkeyRefused = false;
    bool paletteHotkeyRefused = false;
    // Empty means that no recording is waiting, which a plain bool could not tell from a request
    // for the main hotkey.
    std::optional<bool> recordingRequest;
    mutable FakeLocalKeyMonitor keyMonitor;
    std::vector<ApplicationDirectory::RunningApp> running;
    int runningListings = 0;
    std::map<std::string, ApplicationDirectory::RunningApp> installed;
    std::map<std::string, std::optional<std::string>> applicationFiles;
    std::vector<InstalledApplication> installedList;
    std::vector<std::function<void(std::vector<InstalledApplication>)>> pendingListings;
    // The desktop tests answer from real ports instead.
    LocalKeyMonitor* realKeys = nullptr;
    // The desktop's file dialog the pages ask; none: Qt's.
    FileChooser* desktopFileChooser = nullptr;
    std::function<std::vector<ApplicationDirectory::RunningApp>()> runningSource;
    std::function<std::optional<ApplicationDirectory::RunningApp>(const std::string&)> installedSource;
    std::set<TerminalApp> installedTerminals;
    // Answers the Ruvo check (at once or later); absent: not installed, at once.
    std::function<void(std::function<void(bool)>)> ruvoInstalled;
    std::set<std::string> installedDesktopApps;
    bool remindersService = false;
    std::vector<std::string> reminderLists;
    // Empty leaves the service as it is. A value is applied again at each answer, so false also
    // undoes a test's later change to `remindersService`, and no signal tells of it.
    std::optional<bool> remindersServiceAfterAsk;
    bool holdReminderLists = false;
    std::vector<std::function<void()>> heldReminderLists;
    ActionAvailability availability;
    std::vector<std::function<void(bool)>> pendingRemindersRequests;
    // Records stand in the order of the calls and are never cleared here, so a test that checks
    // only its last step empties the vector first.
    std::vector<std::string> calls;

    // The translate page.
    std::string detectedSource = "en";
    std::optional<std::string> onDeviceUnavailable;
    std::map<std::string, std::vector<OnDeviceTranslation::LanguagePack>> languagePacks;
    std::vector<std::string> warmups;
    std::function<void()> onClearTranslationCache;
    std::function<void(const std::string&, const TranslateConfig&, TranslationPartialHandler,
                       std::function<void(TranslationResult)>, const CancellationToken&)>
        translator;
    std::vector<PendingTranslation> translations;
    struct Diagnostics {
        TranslationOutput output;
        std::int64_t charCount = 0;
        std::optional<std::int64_t> ttftMs;
        double totalMs = 0;
        bool streamed = false;
    };
    std::vector<Diagnostics> diagnostics;
    std::function<void(const TranslationOutput&, std::int64_t, std::optional<std::int64_t>, double, bool)>
        onDiagnostics;
    // The AI page, the AI section of the settings page and their endpoint editor.
    std::map<KeyAccount, std::string> storedKeys;
    // The address a stored key belongs to, where the settings now give its account another.
    std::map<KeyAccount, std::string> heldAddresses;
    // A value other than `keyring` also makes keyringUsable() false, even while no key is stored.
    KeyLocation keyLocationWhenStored = KeyLocation::keyring;
    // Null lets saves and removals succeed. Once set, it fails those answered from then on, until
    // the test resets it.
    std::exception_ptr keyFailure;
    // Saves and removals wait here for the test to answer them (a keyring that is slow to answer).
    bool holdKeyAnswers = false;
    std::vector<std::function<void()>> heldKeyAnswers;
    std::function<ResolvedAIConfig(const AIModelConfig&, const TranslateConfig&)> resolveHook;
    struct ModelFetch {
        std::optional<AIModelConfig> overrideModelConfig;
        std::function<void(ModelListResult)> done;
    };
    std::vector<ModelFetch> modelFetches;
    std::vector<std::function<void(ConnectionTestResult)>> connectionTests;
    std::function<void(const std::optional<AIModelConfig>&, std::function<void(ModelListResult)>)> fetchHook;
    std::function<void(std::function<void(ConnectionTestResult)>)> connectionHook;
    std::function<void(const std::string&, PolishStyle, TextPolishExecutor::PartialHandler,
                       std::function<void(TextPolishExecutor::PolishResult)>)>
        polishHook;
    // The cancellation of every polish test asked for, in order.
    std::vector<CancellationToken> polishCancellations;
    std::function<void(const std::string&, const std::optional<std::string>&,
                       std::function<void(TranslationResult)>)>
        translateHook;
    // The AI page.
    int aiWarmups = 0;
};

}  // namespace glimmet::testing_support

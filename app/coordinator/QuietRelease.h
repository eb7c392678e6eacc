#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/Scheduler.h"
#include "core/net/NetworkHelper.h"

namespace glimmet {

// What a quiet while hands back: the floating windows let go 20 s after the last one hid, the pages
// that can be read again from their files dropped 2 minutes after it once nothing shows or runs,
// the start-up's own releases, and once the main window closed, what it ran and the network
// helper. Owns the calls that wait for those moments and what holds them back (a press, a floating
// window, the last action's connections, the update check). AppCoordinator makes it, tells it of
// presses, floating windows, actions, the main window and the update check, and answers its
// questions through Hooks.
class QuietRelease final {
  public:
    struct Hooks {
        // Between the coordinator's start and its stop.
        std::function<bool()> started;
        std::function<bool()> mainWindowVisible;
        std::function<bool()> popoverVisible;
        // A floating window shows, an action runs or a dialog the bubble opened is up.
        std::function<bool()> floatingWindowsBusy;
        std::function<bool()> executing;
        // The update check or fetch runs.
        std::function<bool()> updateBusy;
        std::function<bool()> autoCheckUpdates;
        // A write of the settings is due or runs. None: never.
        std::function<bool()> settingsWritePending;
        // The palette's and the bubble's drawings go; the next press draws them again.
        std::function<void()> letFloatingWindowsGo;
        // The pages went: the capsule's drawing reads its own back at the next press.
        std::function<void()> pagesReleased;
        // The platform's releases; none: that is not released.
        std::function<void()> releaseMemory;
        std::function<void()> releaseCleanPages;
        // The same with the program's own code. None: releaseCleanPages.
        std::function<void()> releaseAllCleanPages;
        std::function<void()> endNetworkHelper;
    };

    // From the last floating window hidden (or the first press) to letting the palette and the
    // bubble go; never while one shows or an action runs.
    static constexpr std::chrono::seconds floatingWindowsQuietWhile{20};
    // From the same moment to handing back the pages the gestures read from files: someone reading
    // what they selected for a minute or two finds the next gesture as fast as the last, where
    // reading the pages back costs it 250 faults and about 2 ms; their memory is handed back after.
    static constexpr std::chrono::seconds usedPagesQuietWhile{120};
    // From the start to handing back what the start-up ran: the capsule is drawn ahead by then, the
    // last of the start's own work on the main thread.
    static constexpr std::chrono::seconds startupQuietWhile{3};
    // From the start to handing back, once more, what the start's work at a low priority beside the
    // main thread read back after that (slow on a busy machine), when no press came since.
    static constexpr std::chrono::seconds startupEndQuietWhile{32};
    // Brings that second release forward to the automatic update check's answer (the check runs
    // 12 s after the start): once the settings' write of its time is done, looked for every
    // `updateCheckWriteLook`, and this long after the answer at the latest. Until then the program
    // holds the check's code on top of its rest.
    static constexpr std::chrono::seconds updateCheckQuietWhile{1};
    static constexpr std::chrono::milliseconds updateCheckWriteLook{50};
    // As long as the network helper keeps a request's connections once nothing is asked of it: an
    // action's connections stay that long after it ran, whatever the pages asked meanwhile.
    static constexpr std::chrono::seconds actionConnectionsKeptWarm{NetworkHelper::defaultIdleExit};

    QuietRelease(Scheduler& scheduler, Hooks hooks);
    ~QuietRelease();

    QuietRelease(const QuietRelease&) = delete;
    QuietRelease& operator=(const QuietRelease&) = delete;

    // At the coordinator's start: nothing held since it yet.
    void start();
    // At the end of the start: the start-up's first release is counted from now.
    void scheduleStartupRelease();
    // Every waiting release is called off.
    void stop();

    // A press came: the floating windows are held and their quiet while counted from now.
    void holdFloatingWindows();
    // The floating windows' visibility changed (counted from the last change: a panel reports its
    // hiding before it is hidden, and the release looks again later while one shows).
    void noteFloatingWindows(bool visible);
    // An action's request ran until now: its connections are kept their while from here.
    void noteActionRan();
    // The update manager's state changed.
    void updateCheckStateChanged();
    // The main window shows: its network release is called off.
    void mainWindowShown();

    // Hands back the pages that can be read again from their files, unless a window shows, an
    // action runs or an update is checked or fetched; whether it did.
    bool releaseCleanPagesIfQuiet(bool withProgramCode);
    // See AppCoordinator::releaseClosedWindowPages and releaseNetworkAfterMainWindow.
    void releaseClosedWindowPages();
    void releaseNetworkAfterMainWindow();

  private:
    void scheduleFloatingWindowsRelease();
    // The first is followed by the second, at the start-up's end or after the update check's answer.
    void scheduleStartupPagesRelease(std::chrono::seconds delay, bool first);
    void startupPagesReleaseDue(bool first);
    // After the check's answer: the second release once its settings' write is done, or at `latest`.
    void releaseAfterCheckDue(Scheduler::TimePoint latest);
    void releaseQuietFloatingWindows();
    // Hands the pages back now or, while something holds them, a quiet while later into `retry`,
    // until done, the main window shows or a press comes.
    void releasePagesOnceQuiet(std::unique_ptr<ScheduledCall> QuietRelease::*retry, bool withProgramCode);
    // The same after a wait, in `call`, unless a press comes first.
    void releasePagesAfter(Scheduler::Duration wait, std::unique_ptr<ScheduledCall> QuietRelease::*call,
                           bool withProgramCode);
    void networkReleaseDue();

    Scheduler& scheduler_;
    Hooks hooks_;
    // The palette or the bubble may be built since they were last let go.
    bool floatingWindowsHeld_ = false;
    std::unique_ptr<ScheduledCall> floatingWindowsRelease_;
    std::unique_ptr<ScheduledCall> startupPagesRelease_;
    // A press or a floating window since the start: from then on the floating windows' releases hand
    // the pages back, and keep the code the gestures run.
    bool heldSinceStart_ = false;
    // After the start-up's first release: the second comes once the automatic update check answered.
    enum class UpdateCheckRelease { none, awaitingCheck, awaitingAnswer };
    UpdateCheckRelease updateCheckRelease_ = UpdateCheckRelease::none;
    std::optional<Scheduler::TimePoint> lastActionAt_;
    std::unique_ptr<ScheduledCall> networkRelease_;
    std::unique_ptr<ScheduledCall> closedWindowPagesRelease_;
};

}  // namespace glimmet

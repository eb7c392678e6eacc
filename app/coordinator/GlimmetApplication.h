#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/coordinator/ActionsPageServices.h"
#include "app/models/CompositorMonitor.h"
#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/ApplicationDirectory.h"
#include "app/platform/CompositorWatch.h"
#include "app/platform/FileChooser.h"
#include "app/platform/LocalKeyMonitor.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SingleInstanceChannel.h"
#include "app/platform/SingleInstanceLock.h"
#include "app/platform/SystemAppearance.h"
#include "app/platform/TrayIcon.h"
#include "core/config/HotkeyConfig.h"

namespace glimmet {

class AppCoordinator;
class CoordinatorControlSurface;
class GlimmetAppearanceBinding;
class GlimmetWindowChrome;
class MainWindow;
class QtStandardTranslations;
class SystemAppearanceMonitor;
class TrayPopover;
class WheelFocusGuard;

// The program's life: one instance per user, the tray, the main window that closing only hides,
// the hand-over of URLs and the orderly shutdown. Owns the coordinator for the whole run.
class GlimmetApplication final : public QObject {
    Q_OBJECT

  public:
    static constexpr std::string_view autostartArgument = "--autostart";
    static constexpr std::chrono::milliseconds firstWindowDelay{150};
    // From the main window's page going at its close to handing back once more what the toolkit
    // freed since (its caches of what the pages drew let go of their last users a while later).
    static constexpr std::chrono::seconds closedWindowQuietWhile{20};

    struct LaunchOptions {
        // Started at login: no window unless asked for.
        bool autostart = false;
        // URLs of the program's own scheme, in the order given.
        std::vector<std::string> urls;
    };
    // Reads "--autostart" (exactly) and "glimmet:" URLs; everything else is ignored.
    static LaunchOptions parseArguments(const QStringList& arguments);

    struct Ports {
        // Decides whether this process is the running instance.
        std::unique_ptr<SingleInstanceLock> lock;
        std::shared_ptr<Scheduler> scheduler;
        std::unique_ptr<SingleInstanceChannel> channel;
        std::unique_ptr<TrayIcon> tray;
        // The desktop's colour scheme and motion setting; without one the windows stay light.
        std::unique_ptr<SystemAppearance> appearance;
        // Builds the coordinator once this process knows it is the only instance; its floating
        // panels follow the given desktop appearance (none: they keep the look they start with).
        std::function<std::unique_ptr<AppCoordinator>(const SystemAppearanceMonitor*)> makeCoordinator;
        // The installed applications, for the popover's icon of the frontmost one; none: no icons.
        std::shared_ptr<ApplicationCatalogue> applications = nullptr;
        // The running applications for the rules page, and the key-downs of the program's
        // windows for the hotkey recorders; none: nothing listed, nothing recorded.
        std::shared_ptr<ApplicationDirectory> applicationDirectory = nullptr;
        std::shared_ptr<LocalKeyMonitor> localKeys = nullptr;
        // The desktop's own file dialog for the pages' exports and imports; none: Qt's.
        std::shared_ptr<FileChooser> fileChooser = nullptr;
        // Where the application pickers' list of installed applications is read from the disk;
        // none: on the main thread.
        std::shared_ptr<SerialQueue> applicationListing = nullptr;
        // The installed checks and the reminders store of the actions page.
        ActionsPageServices actionsPage = {};
        // Whether the screen has a compositor, which the popover's rounded corners need; none:
        // taken to have one.
        std::unique_ptr<CompositorWatch> compositor = nullptr;
    };

    GlimmetApplication(LaunchOptions options, Ports ports);
    ~GlimmetApplication() override;

    enum class Launch {
        // This is the running instance now.
        started,
        // Another instance runs: it was told, and this process should exit.
        handedOver,
        // Another instance holds the lock but did not answer: this process should fail.
        instanceUnreachable,
        // The lock's name holds no plain file, so it cannot tell whether another instance runs.
        lockRefused,
    };
    Launch finishLaunching();
    // What standard error says about a launch that did not start, or absent.
    std::optional<std::string> launchFailure(Launch launch) const;

    void showMainWindow();
    // At an ordinary start: the window, when something needs the user.
    void showMainWindowIfNeeded();
    // A plain click on the tray: opens the popover beside the icon, or closes an open one.
    void toggleTrayPopover();
    void refreshMainWindowVisibility();
    // Hands each URL, in order, to the coordinator.
    void openURLs(const std::vector<std::string>& urls);
    // Stops the coordinator, then releases the lock. Runs once; later calls do nothing.
    void tearDown();

    // Asks the event loop to end; the shutdown follows through tearDown().
    std::function<void()> requestQuit;
    // Hands the allocator's free pages back to the system, after a window let go of what it held.
    std::function<void()> releaseFreeMemory;

    AppCoordinator* coordinator() const { return coordinator_.get(); }
    MainWindow* mainWindow() const;
    TrayPopover* trayPopover() const { return popover_.get(); }
    CoordinatorControlSurface* controlSurface() const { return controlSurface_.get(); }
    TrayIcon* tray() const { return ports_.tray.get(); }
    const SingleInstanceLock& lock() const { return *ports_.lock; }

    // A command of the tray menu. Its shortcut (the recorded hotkey for the capture and the
    // palette) works while a window of the program is active, as a menu key equivalent does.
    struct Command {
        std::string title;
        QKeySequence shortcut = {};
        // What the menu shows beside the title.
        std::string shortcutText = {};
        std::function<void()> action;
        bool separatorBefore = false;
    };

  private:
    std::vector<Command> commands();
    void installTrayMenu();
    // The commands' shortcuts on one window of the program, replacing those it had.
    void installShortcuts(QWidget& window);
    // After a change of the hotkeys or of whether the desktop bound them.
    void refreshCommands();

    const LaunchOptions options_;
    Ports ports_;
    // Before the coordinator: its panels listen to it until they go.
    std::unique_ptr<SystemAppearanceMonitor> appearanceMonitor_;
    // Qt's own texts in the interface language, as long as any window may show them.
    std::unique_ptr<QtStandardTranslations> qtTranslations_;
    std::unique_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<CoordinatorControlSurface> controlSurface_;
    // Before the popover, which follows it.
    std::unique_ptr<CompositorMonitor> compositorMonitor_;
    std::unique_ptr<TrayPopover> popover_;
    std::unique_ptr<GlimmetAppearanceBinding> popoverAppearance_;
    std::unique_ptr<GlimmetWindowChrome> windowChrome_;
    std::unique_ptr<WheelFocusGuard> wheelGuard_;
    std::unique_ptr<MainWindow> ownedWindow_;
    QPointer<MainWindow> mainWindow_;
    std::unique_ptr<GlimmetAppearanceBinding> windowAppearance_;
    std::unique_ptr<ScheduledCall> firstShow_;
    std::unique_ptr<ScheduledCall> closedWindowRelease_;
    // The hotkeys the menu and the shortcuts were made for.
    std::optional<std::pair<HotkeyConfig, HotkeyConfig>> commandHotkeys_;
    bool tornDown_ = false;
};

}  // namespace glimmet

/*
 * Starts the desktop program, keeps its windows and tray menu in step with the coordinator and
 * takes it all down again. finishLaunching() lets the lock decide whether this process runs at
 * all, then builds and wires the coordinator before starting it; the main window and the popover
 * are built when first shown. commands() feeds both the tray menu and the window shortcuts, and
 * refreshCommands() rebuilds them together. Callbacks given to the ports and the windows hold the
 * application through a QPointer, and tornDown_ keeps windows from being shown once tearDown() has
 * begun.
 */
#include "app/coordinator/GlimmetApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/HotkeyKeySequence.h"
#include "app/localization/Localization.h"
#include "app/models/PopoverPlacement.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/pages/MainWindow.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/QtStandardTranslations.h"
#include "app/ui/TrayPopover.h"
#include "app/ui/WheelFocusGuard.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {

GlimmetApplication::LaunchOptions GlimmetApplication::parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Compared in full and with case, unlike the link scheme below, where GLIMMET:x counts as
        // well. Arguments that are neither are passed over.
        if (argument ==
            QLatin1String(autostartArgument.data(), static_cast<qsizetype>(autostartArgument.size()))) {
            options.autostart = true;
        } else if (argument.startsWith(QLatin1String("glimmet:"), Qt::CaseInsensitive)) {
            options.urls.push_back(argument.toStdString());
        }
    }
    return options;
}

GlimmetApplication::GlimmetApplication(LaunchOptions options, Ports ports)
    : options_(std::move(options)), ports_(std::move(ports)) {
    // Without an appearance port the monitor stays null, and the windows are then built with no
    // appearance binding.
    if (ports_.appearance) {
        appearanceMonitor_ = std::make_unique<SystemAppearanceMonitor>(*ports_.appearance);
    }
    if (ports_.scheduler) {
        windowChrome_ = std::make_unique<GlimmetWindowChrome>(*ports_.scheduler);
    }
    // Every window of the program: the pages, their drawers and the palette.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        wheelGuard_ = std::make_unique<WheelFocusGuard>();
        // A filter on the application object sees events before the widgets they are meant for, so
        // windows built later need no filter of their own.
        application->installEventFilter(wheelGuard_.get());
    }
}

GlimmetApplication::~GlimmetApplication() {
    // Does nothing when the teardown was already asked for, so an explicit call and this one can
    // both happen.
    tearDown();
}

GlimmetApplication::Launch GlimmetApplication::finishLaunching() {
    // The lock decides; a lock that cannot be taken here at all leaves the program unprotected
    // rather than unable to start.
    const SingleInstanceLock::Result lock = ports_.lock->acquire();
    if (lock == SingleInstanceLock::Result::refused) {
        return Launch::lockRefused;
    }
    if (lock == SingleInstanceLock::Result::heldElsewhere) {
        // Hand our URLs over; without any, ask the running instance to come forward.
        return ports_.channel->forward(options_.urls) ? Launch::handedOver : Launch::instanceUnreachable;
    }

    // Built only once the lock is settled, so a process that merely hands its links over never
    // makes a coordinator.
    coordinator_ = ports_.makeCoordinator(appearanceMonitor_.get());
    controlSurface_ = std::make_unique<CoordinatorControlSurface>(*coordinator_, *ports_.scheduler);
    controlSurface_->setDesktopPorts(ports_.applicationDirectory, ports_.applications, ports_.localKeys);
    controlSurface_->setActionsPageServices(ports_.actionsPage);
    controlSurface_->setFileChooser(ports_.fileChooser);
    controlSurface_->setApplicationListing(std::move(ports_.applicationListing));
    // requestQuit is read when the person quits, not now, so it may be set after the launch; while
    // it is unset, quitting from here does nothing.
    controlSurface_->onQuit = [self = QPointer<GlimmetApplication>(this)] {
        if (self && self->requestQuit) {
            self->requestQuit();
        }
    };
    coordinator_->onRequestShowMainWindow = [self = QPointer<GlimmetApplication>(this)] {
        if (self) {
            self->showMainWindow();
        }
    };
    coordinator_->onDesktopNotification = [self =
                                               QPointer<GlimmetApplication>(this)](const std::string& text) {
        if (self) {
            self->ports_.tray->showMessage(L("Glimmet"), text);
        }
    };
    // The receiving end of forward() above: a later process that finds the lock held reaches this
    // one through these handlers.
    ports_.channel->listen(SingleInstanceChannel::Handlers{
        .activate =
            [self = QPointer<GlimmetApplication>(this)] {
                if (self) {
                    self->showMainWindow();
                }
            },
        .openURLs =
            [self = QPointer<GlimmetApplication>(this)](std::vector<std::string> urls) {
                if (self) {
                    self->openURLs(urls);
                }
            },
    });
    installTrayMenu();
    connect(&coordinator_->appearanceState(), &AppearanceState::languageChanged, this,
            &GlimmetApplication::refreshCommands);
    connect(coordinator_.get(), &AppCoordinator::configChanged, this, [this] {
        // The pair is the one the menu was last built from, so a change of settings that leaves
        // both hotkeys alone rebuilds nothing.
        if (coordinator_ && commandHotkeys_ != std::pair(coordinator_->config().hotkey,
                                                         coordinator_->config().paletteHotkey)) {
            refreshCommands();
        }
    });
    connect(coordinator_.get(), &AppCoordinator::hotkeyRegistrationChanged, this,
            &GlimmetApplication::refreshCommands);
    // The standard dialogs and menus speak the interface language too.
    qtTranslations_ = std::make_unique<QtStandardTranslations>();
    // Applied once by hand, because languageChanged tells only of later changes.
    qtTranslations_->apply(coordinator_->appearanceState().language());
    connect(&coordinator_->appearanceState(), &AppearanceState::languageChanged, this,
            [this] { qtTranslations_->apply(coordinator_->appearanceState().language()); });
    ports_.tray->show();

    // Started after the wiring above, so that whatever is signalled during the start already finds
    // its receivers.
    coordinator_->start();
    // With a startup warning the window comes even at a login, so the tray message is left out
    // then.
    if (const auto taken = coordinator_->takenHotkeysNotice();
        taken && options_.autostart && !coordinator_->startupWarning()) {
        // Without a window the start notice has nowhere to show.
        ports_.tray->showMessage(L("Glimmet"), *taken);
    }
    // Links from the command line wait until the coordinator has been started.
    openURLs(options_.urls);

    // An ordinary start brings the window only when something needs the user: settings reset or
    // moved aside, a hotkey another program holds, or the accessibility trust missing. Settings the
    // program could not use bring it at a login too: its notice names them.
    if (!options_.autostart || coordinator_->startupWarning()) {
        // Kept in firstShow_ so that tearDown() can drop the call before its time. Whether the
        // window is needed is worked out only when the call runs.
        firstShow_ =
            ports_.scheduler->schedule(firstWindowDelay, [self = QPointer<GlimmetApplication>(this)] {
                if (self) {
                    self->showMainWindowIfNeeded();
                }
            });
    }
    return Launch::started;
}

void GlimmetApplication::showMainWindowIfNeeded() {
    if (!coordinator_) {
        return;
    }
    if (coordinator_->startupWarning() || coordinator_->takenHotkeysNotice()) {
        showMainWindow();
        return;
    }
    // The trust may not be known yet, so the answer comes by callback. One that arrives after the
    // teardown does no harm, because showMainWindow() turns it away.
    coordinator_->whenAccessibilityKnown([self = QPointer<GlimmetApplication>(this)](bool trusted) {
        if (self && !trusted) {
            self->showMainWindow();
        }
    });
}

// A text is given only for the two launches that end without a working program; a hand-over has
// done its job and stays silent. Each text names the lock's location, which the person needs for
// the remedy, and ends with a line break.
std::optional<std::string> GlimmetApplication::launchFailure(Launch launch) const {
    switch (launch) {
        case Launch::started:
        case Launch::handedOver:
            return std::nullopt;
        case Launch::instanceUnreachable:
            return "glimmet: another Glimmet holds " + ports_.lock->location() +
                   " but does not answer on the session bus; quit it (or end its process) and start Glimmet "
                   "again.\n";
        case Launch::lockRefused:
            return "glimmet: " + ports_.lock->location() +
                   " is not a plain file (a symbolic link or a folder?), so Glimmet cannot tell whether it "
                   "already runs; remove it and start Glimmet again.\n";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new one is not handled.
    return std::nullopt;
}

// Builds the list afresh from the settings, the language and the taken hotkeys as they stand at
// the call, so it must be asked again after any of them changes. The coordinator must exist, as it
// is read straight away.
std::vector<GlimmetApplication::Command> GlimmetApplication::commands() {
    const QPointer<GlimmetApplication> self(this);
    // Looks for the application and the coordinator when the command is used and not when it is
    // built, because the menu that holds the action may outlive both.
    auto withCoordinator = [self](auto action) {
        return [self, action] {
            if (self && self->coordinator_) {
                action(*self->coordinator_);
            }
        };
    };
    const AppConfig& config = coordinator_->config();
    const bool chinese = coordinator_->isChineseUI();
    // A hotkey another program holds says so, and the next entry offers to record another.
    const auto hotkeyText = [chinese](const HotkeyConfig& hotkey, bool taken) {
        const std::string label = hotkeyLinuxLabel(hotkey);
        return taken ? label + (chinese ? "（已被其他程序占用）" : " (taken by another program)") : label;
    };
    // The surroundings are taken by reference because this helper is used only within the call.
    // The action it returns lives longer and therefore copies self and palette.
    const auto recordAnother = [&](bool palette) {
        return Command{.title = chinese ? (palette ? "录制新的命令面板快捷键…" : "录制新的唤出快捷键…")
                                        : (palette ? "Record Another Palette Hotkey…"
                                                   : "Record Another Trigger Hotkey…"),
                       .action = [self, palette] {
                           if (self && self->controlSurface_) {
                               self->controlSurface_->recordAnotherHotkey(palette);
                           }
                       }};
    };
    // The Command key of the original shortcuts is Control here, Option is Alt.
    std::vector<Command> list;
    list.push_back({.title = L("显示主窗口"),
                    .shortcut = QKeySequence(Qt::CTRL | Qt::Key_0),
                    .shortcutText = "Ctrl+0",
                    .action = [self] {
                        if (self) {
                            self->showMainWindow();
                        }
                    }});
    // Only the text tells of a taken hotkey; the key sequence stays the same either way.
    list.push_back({.title = L("立即手动唤出"),
                    .shortcut = hotkeyKeySequence(config.hotkey),
                    .shortcutText = hotkeyText(config.hotkey, coordinator_->hotkeyTaken()),
                    .action = withCoordinator([](AppCoordinator& c) { c.triggerManualPopup(); })});
    if (coordinator_->hotkeyTaken()) {
        list.push_back(recordAnother(false));
    }
    // A palette hotkey equal to the main one is not bound: that key captures.
    const bool paletteShared = config.paletteHotkey.keyCode == config.hotkey.keyCode &&
                               config.paletteHotkey.modifiers == config.hotkey.modifiers;
    // With a shared key the entry keeps its label but gets an empty sequence, which
    // installShortcuts() skips. Two shortcuts on one key in the same window are ambiguous to Qt,
    // which then does not emit activated for them.
    list.push_back({.title = L("打开命令面板"),
                    .shortcut = paletteShared ? QKeySequence() : hotkeyKeySequence(config.paletteHotkey),
                    .shortcutText = hotkeyText(config.paletteHotkey, coordinator_->paletteHotkeyTaken()),
                    .action = withCoordinator([](AppCoordinator& c) { c.triggerCommandPalette(); })});
    if (coordinator_->paletteHotkeyTaken()) {
        list.push_back(recordAnother(true));
    }
    list.push_back(
        {.title = L("设置…"),
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Comma),
         .shortcutText = "Ctrl+,",
         .action = withCoordinator([](AppCoordinator& c) { c.openMainWindow(MainPage::settings); }),
         .separatorBefore = true});
    // It has no key sequence, so it is offered in the tray menu only.
    list.push_back({.title = L("检查更新…"),
                    .action = withCoordinator([](AppCoordinator& c) { c.checkForUpdatesFromUI(true); })});
    list.push_back({.title = L("退出 Glimmet"),
                    .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Q),
                    .shortcutText = "Ctrl+Q",
                    .action =
                        [self] {
                            if (self && self->requestQuit) {
                                self->requestQuit();
                            }
                        },
                    .separatorBefore = true});
    return list;
}

void GlimmetApplication::installTrayMenu() {
    if (!coordinator_) {
        return;
    }
    // Noted together with the menu, so that the configChanged handler can tell whether the menu is
    // out of date.
    commandHotkeys_ = std::pair(coordinator_->config().hotkey, coordinator_->config().paletteHotkey);
    // Titles follow the stored interface language, as menu titles do.
    std::vector<TrayIcon::MenuItem> items;
    for (auto& command : commands()) {
        // The key sequence is left behind here: the menu shows the shortcut as text, and the
        // windows bind the keys.
        items.push_back({.title = std::move(command.title),
                         .shortcutText = std::move(command.shortcutText),
                         .action = std::move(command.action),
                         .separatorBefore = command.separatorBefore});
    }
    ports_.tray->setMenu(std::move(items));
    ports_.tray->setToolTip("Glimmet");
    const QPointer<GlimmetApplication> self(this);
    ports_.tray->setOnActivated([self] {
        if (self) {
            self->toggleTrayPopover();
        }
    });
}

// Until the main window and the popover are first shown there is only the menu to rebuild; each
// gets its shortcuts when it is built.
void GlimmetApplication::refreshCommands() {
    installTrayMenu();
    if (mainWindow_) {
        installShortcuts(*mainWindow_);
    }
    if (popover_) {
        installShortcuts(*popover_);
    }
}

void GlimmetApplication::installShortcuts(QWidget& window) {
    // The tray menu cannot bind keys: each window of the program carries the shortcuts while it
    // is the active one (one window each, so no key is claimed twice).
    // The old ones go later: one of them may be the shortcut whose press led here.
    for (QShortcut* old : window.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Emptied at once, because deleteLater() waits for the event loop and until then the old
        // key would clash with its replacement. Only direct children are touched, so shortcuts
        // that belong to widgets deeper in the window stay.
        old->setKey(QKeySequence());
        old->deleteLater();
    }
    for (auto& command : commands()) {
        if (command.shortcut.isEmpty()) {
            continue;
        }
        // The window owns the shortcut as its Qt parent, hence the release().
        auto* shortcut = std::make_unique<QShortcut>(command.shortcut, &window).release();
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(command.action));
    }
}

MainWindow* GlimmetApplication::mainWindow() const {
    return mainWindow_.data();
}

void GlimmetApplication::showMainWindow() {
    // The coordinator still exists after tearDown(), so tornDown_ is asked too; otherwise a late
    // activation would bring the window back.
    if (!coordinator_ || tornDown_) {
        return;
    }
    if (!mainWindow_) {
        // Built at the first showing, so a start that needs no window does not pay for one; later
        // calls use the same window again.
        ownedWindow_ = std::make_unique<MainWindow>(*controlSurface_);
        mainWindow_ = ownedWindow_.get();
        const QPointer<GlimmetApplication> self(this);
        mainWindow_->onVisibilityChanged = [self] {
            if (self) {
                self->refreshMainWindowVisibility();
            }
        };
        mainWindow_->onCloseRequested = [self] {
            if (self && self->coordinator_) {
                self->coordinator_->setMainWindowVisible(false);
                self->coordinator_->releaseNetworkAfterMainWindow();
            }
        };
        // Memory is given back twice: at once when a page is released, and again after
        // closedWindowQuietWhile if the window is hidden by then. Another release in the meantime
        // replaces the pending call, so the wait starts anew.
        mainWindow_->onPageReleased = [self] {
            if (!self || !self->releaseFreeMemory) {
                return;
            }
            self->releaseFreeMemory();
            if (!self->ports_.scheduler) {
                return;
            }
            self->closedWindowRelease_ = self->ports_.scheduler->schedule(closedWindowQuietWhile, [self] {
                // A window shown again in the meantime is in use, so nothing more is released
                // under it.
                if (self && self->mainWindow_ && !self->mainWindow_->isVisible() && self->releaseFreeMemory) {
                    self->releaseFreeMemory();
                    if (self->coordinator_) {
                        // The window's own code does not run again until it is shown.
                        self->coordinator_->releaseClosedWindowPages();
                    }
                }
            });
        };
        installShortcuts(*mainWindow_);
        if (appearanceMonitor_) {
            windowAppearance_ = std::make_unique<GlimmetAppearanceBinding>(
                *mainWindow_, coordinator_->appearanceState(), *appearanceMonitor_, standardUserDefaults(),
                windowChrome_.get());
        }
    }
    if (mainWindow_->isMinimized()) {
        // Clears just the minimized bit, so a maximized window comes back maximized; show() alone
        // would leave it minimized.
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    }
    mainWindow_->show();
    // Before the activation: the window manager's answer comes later, and the window then gives
    // the keyboard to its focus widget, or else to the first in the tab order (the sidebar's
    // "划词弹出" switch, which the next Space would turn off).
    mainWindow_->focusPageContent();
    // Needed for a window that is already open behind others, where show() changes nothing: one
    // call asks for the top place, the other for the keyboard.
    mainWindow_->raise();
    mainWindow_->activateWindow();
    // Said here directly, without waiting for onVisibilityChanged to ask the window.
    coordinator_->setMainWindowVisible(true);
}

void GlimmetApplication::toggleTrayPopover() {
    if (!controlSurface_ || tornDown_) {
        return;
    }
    // A second click on the tray icon closes the popover instead of building it again.
    if (popover_ && popover_->isVisible()) {
        popover_->dismiss();
        return;
    }
    if (!popover_) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        // The pixel ratio is read once, when the popover is built, and is 1.0 when there is no
        // screen to ask.
        popover_ = std::make_unique<TrayPopover>(
            *controlSurface_, *ports_.scheduler,
            cachedApplicationIcons(ports_.applications,
                                   primary != nullptr ? primary->devicePixelRatio() : 1.0));
        installShortcuts(*popover_);
        if (ports_.compositor) {
            if (!compositorMonitor_) {
                compositorMonitor_ = std::make_unique<CompositorMonitor>(*ports_.compositor);
            }
            popover_->followCompositor(*compositorMonitor_);
        }
        if (appearanceMonitor_) {
            popoverAppearance_ = std::make_unique<GlimmetAppearanceBinding>(
                *popover_, coordinator_->appearanceState(), *appearanceMonitor_, standardUserDefaults());
        }
    }
    std::optional<QRect> iconRect;
    // The tray may not know where its icon is. The pointer then stands in for it when the screen
    // is chosen, and the placing gets no icon rectangle.
    if (const auto geometry = ports_.tray->iconGeometry()) {
        iconRect = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    }
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(iconRect ? iconRect->center() : pointer);
    // screenAt() returns null for a point that lies on no screen.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // The content is rebuilt and sized first, because the origin below is worked out from
    // bodySize(), which would otherwise be that of the previous showing.
    popover_->rebuildNow();
    popover_->adjustSize();
    // The available area leaves out panels and docks where the desktop reports them. With no
    // screen at all a fixed area stands in, so that the placing still has bounds.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    popover_->popUp(popoverOrigin(iconRect, pointer, popover_->bodySize(), area));
}

void GlimmetApplication::refreshMainWindowVisibility() {
    if (!coordinator_) {
        return;
    }
    // A main window that was never built counts as not visible.
    coordinator_->setMainWindowVisible(mainWindow_ && mainWindow_->countsAsVisible());
}

void GlimmetApplication::openURLs(const std::vector<std::string>& urls) {
    // Links that come before there is a coordinator are dropped, not kept for later.
    if (!coordinator_) {
        return;
    }
    coordinator_->handleIncomingURLs(urls);
}

void GlimmetApplication::tearDown() {
    if (tornDown_) {
        return;
    }
    // Set before anything is taken down, so a callback that arrives meanwhile can neither show a
    // window nor begin the teardown again.
    tornDown_ = true;
    // Both pending calls would reach for the window or the coordinator, so they go before either
    // is touched.
    firstShow_.reset();
    closedWindowRelease_.reset();
    // The binding was built on the popover, so it goes before the popover does.
    popoverAppearance_.reset();
    popover_.reset();
    // Null when the launch ended at the lock; such a process is torn down as well.
    if (coordinator_) {
        coordinator_->stop();
    }
    if (ports_.tray) {
        ports_.tray->hide();
    }
    if (mainWindow_) {
        // Hidden and not destroyed: ownedWindow_ still holds the window after this.
        mainWindow_->hide();
    }
    if (coordinator_) {
        // Waits a moment for the manager, with nothing of the program left on screen.
        coordinator_->handOverClipboard();
    }
    // Given up last, so that a new instance cannot start while this one is still handing the
    // clipboard over.
    if (ports_.lock) {
        ports_.lock->release();
    }
}

}  // namespace glimmet

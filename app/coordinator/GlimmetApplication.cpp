#include "app/coordinator/GlimmetApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/models/PopoverPlacement.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/Localization.h"
#include "app/ui/MainWindow.h"
#include "app/ui/TrayPopover.h"

namespace glimmet {

GlimmetApplication::LaunchOptions GlimmetApplication::parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    // The first argument is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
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
    if (ports_.appearance) {
        appearanceMonitor_ = std::make_unique<SystemAppearanceMonitor>(*ports_.appearance);
    }
    if (ports_.scheduler) {
        windowChrome_ = std::make_unique<GlimmetWindowChrome>(*ports_.scheduler);
    }
}

GlimmetApplication::~GlimmetApplication() {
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

    coordinator_ = ports_.makeCoordinator(appearanceMonitor_.get());
    controlSurface_ = std::make_unique<CoordinatorControlSurface>(*coordinator_, *ports_.scheduler);
    controlSurface_->setDesktopPorts(ports_.applicationDirectory, ports_.applications, ports_.localKeys);
    controlSurface_->setActionsPageServices(ports_.actionsPage);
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
            &GlimmetApplication::installTrayMenu);
    ports_.tray->show();

    coordinator_->start();
    if (const auto& warning = coordinator_->startupWarning()) {
        ports_.tray->showMessage(L("Glimmet"), *warning);
    }
    openURLs(options_.urls);

    // Nothing grants the accessibility bus yet, so every ordinary start shows the window.
    if (!options_.autostart) {
        firstShow_ =
            ports_.scheduler->schedule(firstWindowDelay, [self = QPointer<GlimmetApplication>(this)] {
                if (self) {
                    self->showMainWindow();
                }
            });
    }
    return Launch::started;
}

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
    return std::nullopt;
}

std::vector<GlimmetApplication::Command> GlimmetApplication::commands() {
    const QPointer<GlimmetApplication> self(this);
    auto withCoordinator = [self](auto action) {
        return [self, action] {
            if (self && self->coordinator_) {
                action(*self->coordinator_);
            }
        };
    };
    // The Command key of the original shortcuts is Control here, Option is Alt.
    return {
        {.titleKey = "显示主窗口",
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_0),
         .action =
             [self] {
                 if (self) {
                     self->showMainWindow();
                 }
             }},
        {.titleKey = "立即手动唤出",
         .shortcut = QKeySequence(Qt::ALT | Qt::Key_Space),
         .action = withCoordinator([](AppCoordinator& c) { c.triggerManualPopup(); })},
        {.titleKey = "打开命令面板",
         .shortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
         .action = withCoordinator([](AppCoordinator& c) { c.triggerCommandPalette(); })},
        {.titleKey = "设置…",
         .shortcut = QKeySequence(Qt::CTRL | Qt::Key_Comma),
         .action = withCoordinator([](AppCoordinator& c) { c.openMainWindow(MainPage::settings); }),
         .separatorBefore = true},
        {.titleKey = "检查更新…",
         .shortcut = QKeySequence(),
         .action = withCoordinator([](AppCoordinator& c) { c.checkForUpdatesFromUI(true); })},
        {.titleKey = "退出 Glimmet",
         .shortcut = QKeySequence(),
         .action =
             [self] {
                 if (self && self->requestQuit) {
                     self->requestQuit();
                 }
             },
         .separatorBefore = true},
    };
}

void GlimmetApplication::installTrayMenu() {
    if (!coordinator_) {
        return;
    }
    // Titles follow the stored interface language, as menu titles do.
    std::vector<TrayIcon::MenuItem> items;
    for (auto& command : commands()) {
        items.push_back({.title = L(command.titleKey),
                         .shortcutText = command.shortcut.toString(QKeySequence::PortableText).toStdString(),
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

void GlimmetApplication::installShortcuts(QWidget& window) {
    // The tray menu cannot bind keys: the window carries the shortcuts for the whole program.
    for (auto& command : commands()) {
        if (command.shortcut.isEmpty()) {
            continue;
        }
        auto* shortcut = new QShortcut(command.shortcut, &window);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(command.action));
    }
}

MainWindow* GlimmetApplication::mainWindow() const {
    return mainWindow_.data();
}

void GlimmetApplication::showMainWindow() {
    if (!coordinator_ || tornDown_) {
        return;
    }
    if (!mainWindow_) {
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
            }
        };
        installShortcuts(*mainWindow_);
        if (appearanceMonitor_) {
            windowAppearance_ = std::make_unique<GlimmetAppearanceBinding>(
                *mainWindow_, coordinator_->appearanceState(), *appearanceMonitor_, UserDefaults::standard(),
                windowChrome_.get());
        }
    }
    if (mainWindow_->isMinimized()) {
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    }
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    coordinator_->setMainWindowVisible(true);
}

void GlimmetApplication::toggleTrayPopover() {
    if (!controlSurface_ || tornDown_) {
        return;
    }
    if (popover_ && popover_->isVisible()) {
        popover_->dismiss();
        return;
    }
    if (!popover_) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        popover_ = std::make_unique<TrayPopover>(
            *controlSurface_, *ports_.scheduler,
            cachedApplicationIcons(ports_.applications,
                                   primary != nullptr ? primary->devicePixelRatio() : 1.0));
        if (appearanceMonitor_) {
            popoverAppearance_ = std::make_unique<GlimmetAppearanceBinding>(
                *popover_, coordinator_->appearanceState(), *appearanceMonitor_, UserDefaults::standard());
        }
    }
    std::optional<QRect> iconRect;
    if (const auto geometry = ports_.tray->iconGeometry()) {
        iconRect = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    }
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(iconRect ? iconRect->center() : pointer);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    popover_->rebuildNow();
    popover_->adjustSize();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    popover_->popUp(popoverOrigin(iconRect, pointer, popover_->size(), area));
}

void GlimmetApplication::refreshMainWindowVisibility() {
    if (!coordinator_) {
        return;
    }
    coordinator_->setMainWindowVisible(mainWindow_ && mainWindow_->countsAsVisible());
}

void GlimmetApplication::openURLs(const std::vector<std::string>& urls) {
    if (!coordinator_) {
        return;
    }
    coordinator_->handleIncomingURLs(urls);
}

void GlimmetApplication::tearDown() {
    if (tornDown_) {
        return;
    }
    tornDown_ = true;
    firstShow_.reset();
    popoverAppearance_.reset();
    popover_.reset();
    if (coordinator_) {
        coordinator_->stop();
    }
    if (ports_.tray) {
        ports_.tray->hide();
    }
    if (mainWindow_) {
        mainWindow_->hide();
    }
    if (coordinator_) {
        // Waits a moment for the manager, with nothing of the program left on screen.
        coordinator_->handOverClipboard();
    }
    if (ports_.lock) {
        ports_.lock->release();
    }
}

}  // namespace glimmet

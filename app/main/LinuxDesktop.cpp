/*
 * Holds the Linux ports, queues and helpers behind selection capture and the executors, and makes
 * from them the capture, the capsule window, the palette and the selection replacer. A capture
 * reads through the clipboards, the accessibility tree and the workspace on its queues and reports
 * through callbacks; the executors then act with the same clipboard, key and paste objects. These
 * parts share the cached screen height, the program's scheme and the clipboard snapshotter. What
 * is made here refers back to the desktop and must go before it, and the desktop ends its queues
 * before the objects their jobs use.
 */
#include "app/main/LinuxDesktop.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/capture/SelectionCoordinator.h"
#include "app/coordinator/OriginalSelectionReplacer.h"
#include "app/executors/ClipboardExecutor.h"
#include "app/executors/CustomActionExecutor.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/executors/InlineUtilityExecutor.h"
#include "app/executors/OpenLinkExecutor.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/RemindersExecutor.h"
#include "app/executors/RevealFileExecutor.h"
#include "app/executors/SearchExecutor.h"
#include "app/executors/SelectionKeyDestination.h"
#include "app/executors/SpellingExecutor.h"
#include "app/executors/TerminalExecutor.h"
#include "app/panels/CapsulePanel.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/PrivateRuntimeFile.h"

namespace glimmet {
namespace {

// The capture coordinator on the desktop's shared services; only the coordinator and its
// callbacks belong to it.
class DesktopSelectionCapture final : public SelectionCapture {
  public:
    // The snapshotter and the hotkey manager are picked out of `services` before it is moved into
    // the coordinator. Members are initialised in order of declaration, so coordinator_ has to
    // stay the last of them.
    DesktopSelectionCapture(SelectionCoordinator::Services services,
                            std::function<AppConfig()> configProvider, MemoryLogRing& logRing,
                            ApplicationCatalogue& catalogue)
        : snapshotter_(services.snapshotter),
          hotkeys_(services.hotkeyManager),
          catalogue_(catalogue),
          coordinator_(std::move(services), std::move(configProvider), logRing) {
        // The ring belongs to the coordinator that owns this capture: the hook goes with it.
        snapshotter_.onLog = [&logRing](MemoryLogRing::LogLevel level, std::string line) {
            // The snapshotter chooses the level of each line itself; the category is fixed here.
            logRing.append(level, MemoryLogRing::LogCategory::clipboard, std::move(line));
        };
        // The catalogue passes plain text without a level, so its lines are all entered as
        // warnings of the engine category.
        catalogue_.setLog([&logRing](std::string line) {
            logRing.append(MemoryLogRing::LogLevel::warning, MemoryLogRing::LogCategory::engine,
                           std::move(line));
        });
    }
    // The hotkey manager, the snapshotter and the catalogue belong to the desktop and live on
    // after this capture. Their hooks refer to the log ring or to the owner's callbacks, so they
    // are cleared here; the handlers stored in the coordinator go with it.
    ~DesktopSelectionCapture() override {
        hotkeys_.onPaletteHotkeyDown = nullptr;
        snapshotter_.onLog = nullptr;
        catalogue_.setLog(nullptr);
    }
    DesktopSelectionCapture(const DesktopSelectionCapture&) = delete;
    DesktopSelectionCapture& operator=(const DesktopSelectionCapture&) = delete;

    // Moves each handler to the object that will call it: one goes to the hotkey manager, the rest
    // to the coordinator. A second call replaces the whole set, and a handler left empty in it
    // clears the earlier one. A new hook placed on a shared object instead of the coordinator also
    // needs clearing in the destructor.
    void setCallbacks(Callbacks callbacks) override {
        coordinator_.onSelectionCaptured = std::move(callbacks.onSelectionCaptured);
        coordinator_.onPaletteSelectionCaptured = std::move(callbacks.onPaletteSelectionCaptured);
        coordinator_.onContextEnriched = std::move(callbacks.onContextEnriched);
        coordinator_.onSelectionWithdrawn = std::move(callbacks.onSelectionWithdrawn);
        coordinator_.onPaletteHotkey = std::move(callbacks.onPaletteHotkey);
        hotkeys_.onPaletteHotkeyDown = std::move(callbacks.onPaletteHotkeyDown);
        coordinator_.onDismissRequested = std::move(callbacks.onDismissRequested);
        coordinator_.onAnotherApplicationInFront = std::move(callbacks.onAnotherApplicationInFront);
        // Whether the program is a terminal is asked of the desktop's entries right after the
        // release: they are read while the gesture goes on.
        coordinator_.onGestureBegan = [&catalogue = catalogue_, began = std::move(callbacks.onGestureBegan)] {
            catalogue.prepare();
            // The wrapper is set even when the owner gave no handler, so the coordinator can't see
            // that it is missing; calling an empty std::function would throw.
            if (began) {
                began();
            }
        };
        coordinator_.onClipboardRestoreRecorded = std::move(callbacks.onClipboardRestoreRecorded);
        coordinator_.onNotice = std::move(callbacks.onNotice);
        coordinator_.onFrontmostAppChanged = std::move(callbacks.onFrontmostAppChanged);
        coordinator_.setPanelVisibleProvider(std::move(callbacks.isPanelVisible));
        coordinator_.setPointInsidePanelProvider(std::move(callbacks.isPointInsidePanel));
    }
    void start() override { coordinator_.start(); }
    void stop() override { coordinator_.stop(); }
    void applyConfig(const AppConfig& config) override { coordinator_.applyConfig(config); }
    void triggerManualCapture() override { coordinator_.triggerManualCapture(); }
    void triggerPaletteCapture() override { coordinator_.triggerPaletteCapture(); }
    void setFloatingPanelVisible(bool visible) override { coordinator_.setFloatingPanelVisible(visible); }
    bool hotkeyRefused() const override { return coordinator_.hotkeyRefused(); }
    bool paletteHotkeyRefused() const override { return coordinator_.paletteHotkeyRefused(); }

  private:
    ClipboardSnapshotter& snapshotter_;
    HotkeyManager& hotkeys_;
    ApplicationCatalogue& catalogue_;
    SelectionCoordinator coordinator_;
};

}  // namespace

// Members are initialised in the order of the header, and many take earlier ones by reference:
// keys_ needs the keyboard and the workspace, snapshotter_ needs keys_, transientPaste_ needs
// both. Moving a declaration up can hand out an object that is not built yet. With a null
// catalogue the desktop makes its own; otherwise it shares the one given. The body then adds the
// executors and, once the ports they need exist, builds the AI services.
LinuxDesktop::LinuxDesktop(const LinuxPlatform& platform, const SystemAppearanceMonitor* appearance,
                           std::shared_ptr<ApplicationCatalogue> catalogue)
    : clipboard_(platform.makeClipboard()),
      primary_(platform.makePrimaryClipboard()),
      haptic_(platform.makeHapticPerformer()),
      screens_(platform.makeScreenList()),
      windowSupport_(platform.makeFloatingWindowSupport()),
      compositorWatch_(platform.makeCompositorWatch()),
      compositor_(*compositorWatch_),
      keyboard_(platform.makeKeyboardPoster()),
      tap_(platform.makeInputEventTap()),
      globalHotkeys_(platform.makeGlobalHotkeys()),
      workspace_(platform.makeWorkspace()),
      accessibility_(platform.makeAccessibility()),
      catalogue_(catalogue ? std::move(catalogue) : platform.makeApplicationCatalogue()),
      spellChecker_(platform.makeSpellChecker()),
      dictionary_(platform.makeDictionaryLookup()),
      urlOpener_(platform.makeURLOpener()),
      primaryOwner_(platform.makePrimaryOwnerProbe()),
      pointerWindow_(platform.makePointerWindowProbe()),
      processFacts_(platform.makeProcessFactsProbe()),
      clipboardManagerProbe_(platform.makeClipboardManagerProbe()),
      captureQueue_(platform.makeInputQueue("app.harbisle.glimmet.capture")),
      enrichmentQueue_(platform.makeSerialQueue("app.harbisle.glimmet.enrichment")),
      domainQueue_(platform.makeSerialQueue("app.harbisle.glimmet.browserdomain.ax")),
      pasteboardQueue_(platform.makeInputQueue("app.harbisle.glimmet.pasteboard")),
      primaryQueue_(platform.makeInputQueue("app.harbisle.glimmet.pasteboard.primary")),
      writeQueue_(platform.makeSerialQueue("app.harbisle.glimmet.accessibility-write")),
      clipboardManagerQueue_(platform.makeInputQueue("app.harbisle.glimmet.clipboard-managers")),
      scheduler_(*platform.scheduler()),
      programScheme_(appearance),
      screenHeight_(&LinuxPlatform::primaryScreenHeight),
      keys_(*keyboard_, workspace_.get()),
      pasteboardReader_(*pasteboardQueue_, scheduler_),
      primaryReader_(*primaryQueue_, scheduler_),
      snapshotter_(*clipboard_, keys_, scheduler_, pasteboardReader_),
      clipboardManagers_(*clipboardManagerProbe_, *clipboardManagerQueue_, scheduler_),
      transientPaste_(*clipboard_, snapshotter_, keys_, scheduler_, &clipboardManagers_),
      monitor_(*tap_, scheduler_, *clipboard_, *primary_, screenHeight_),
      hotkeys_(*globalHotkeys_, scheduler_),
      reader_(*accessibility_, *workspace_, screenHeight_, scheduler_),
      selectionWriter_(reader_, *writeQueue_, scheduler_),
      domains_(*accessibility_, scheduler_, *domainQueue_, workspace_->selfPID()),
      environment_(
          reader_, domains_, *accessibility_, *catalogue_,
          DesktopCaptureEnvironment::WindowSide{
              .primaryOwnerPID = [this] { return primaryOwner_(); },
              .ownWindows = &LinuxDesktop::ownWindows,
              .mouseLocation = [this] { return mouseLocation(); },
              .pointerWindowIdentity = [this](std::optional<ScreenPoint> at) { return pointerWindow_(at); },
              .processFacts = [this](std::int32_t pid) { return processFacts_(pid); },
          }),
      keyTargets_(environment_, *captureQueue_, scheduler_),
      processRunner_(platform.makeProcessRunner()),
      remindersStore_(platform.makeRemindersStore()),
      fileManager_(platform.makeFileManagerService()),
      programLauncher_(platform.makeProgramLauncher()),
      runningPrograms_(platform.makeRunningPrograms()),
      dictionaryQueue_(platform.makeSerialQueue("app.harbisle.glimmet.dictionary")),
      remindersQueue_(platform.makeSerialQueue("app.harbisle.glimmet.reminders")),
      primaryPaste_(*primary_, snapshotter_, keys_, scheduler_),
      executors_(std::make_shared<ExecutorTable>()) {
    watchScreens();
    monitor_.isOwnWindowKeyProvider = [this](std::uint32_t serverTime) {
        return ownKeys_.wentToOwnWindow(serverTime);
    };
    // In the order the executors are listed for the program; a kind belongs to the first claim.
    const ReplaceFocusedSelection replaceSelection = selectionWriter_.function();
    // The order of these add() calls matters: moving one can change which executor runs a kind
    // that two of them claim. `replaceSelection` is given here and to the spelling executor, so
    // both write into the focused field through the one selectionWriter_.
    executors_->add(std::make_unique<ClipboardExecutor>(
        ClipboardExecutor::Ports{*clipboard_, snapshotter_, keys_, transientPaste_, *workspace_, scheduler_,
                                 *haptic_, replaceSelection}));
    executors_->add(
        std::make_unique<CustomActionExecutor>(*processRunner_, *urlOpener_, *clipboard_, *haptic_));
    // Lookups share their queue with askDictionaryServer(), so a question about the server waits
    // for a lookup already running there.
    executors_->add(std::make_unique<DictionaryExecutor>(DictionaryExecutor::Ports{
        *dictionary_, *dictionaryQueue_, scheduler_, *urlOpener_, *clipboard_, *haptic_}));
    executors_->add(
        std::make_unique<InlineUtilityExecutor>(*clipboard_, *haptic_, QDir::homePath().toStdString()));
    executors_->add(std::make_unique<OpenLinkExecutor>(*urlOpener_, *clipboard_, *haptic_));
    executors_->add(std::make_unique<RemindersExecutor>(
        RemindersExecutor::Ports{*remindersStore_, *haptic_, *remindersQueue_, scheduler_}));
    executors_->add(
        std::make_unique<RevealFileExecutor>(*fileManager_, *urlOpener_, *programLauncher_, *haptic_));
    executors_->add(std::make_unique<SearchExecutor>(*urlOpener_, *haptic_));
    // Works on the enrichment queue, which the capture is given together with the same spell
    // checker, so the checks that both put there run one at a time.
    executors_->add(std::make_unique<SpellingExecutor>(SpellingExecutor::Ports{
        *spellChecker_, *enrichmentQueue_, scheduler_, transientPaste_, *haptic_, replaceSelection}));
    // This executor alone receives both ways of pasting, through the clipboard and through the
    // primary selection. The configuration reader and the file writer are passed as functions, so
    // the executor does not name them itself.
    executors_->add(std::make_unique<TerminalExecutor>(TerminalExecutor::Dependencies{
        *programLauncher_, *runningPrograms_, *workspace_, keys_, transientPaste_, primaryPaste_,
        *processRunner_, scheduler_, *haptic_, *catalogue_,
        CustomActionExecutor::ScriptHost::current().processEnvironment,
        &TerminalExecutor::readKittyConfiguration, &PrivateRuntimeFile::write}));

    // Translation, polish and ask-AI: the executors and the coordinator's streamed runs share them.
    platformScheduler_ = platform.scheduler();
    // Has to be set before the next statement, which dereferences it for the hand-off ports.
    appLauncher_ = platform.makeDesktopAppLauncher();
    // The AI services keep these ports as references and plain pointers into this desktop, so they
    // can't be used once its members are gone.
    ai_ = std::make_unique<DesktopAIServices>(
        platform, DesktopAIServices::Ports{
                      scheduler_, *clipboard_, *haptic_, *urlOpener_, *screens_, windowSupport_.get(),
                      &programScheme_, &compositor_,
                      DesktopAIHandOff::Ports{*catalogue_, *appLauncher_, *workspace_, keys_, *clipboard_,
                                              transientPaste_, scheduler_, *haptic_, keyTargets_}});
    // Registered after the others, so a kind that one of the executors above also claims stays
    // with that one.
    ai_->registerExecutors(*executors_);
}

// A queue added to the class whose jobs touch other members needs a reset here too, since the
// order of declaration alone would let those members go first. The AI services hold their queues
// themselves.
LinuxDesktop::~LinuxDesktop() {
    // A read may still run on a queue when the program quits: it uses the readers and ports
    // declared after the queues, so each queue ends (finishing the job it runs) before they go.
    captureQueue_.reset();
    enrichmentQueue_.reset();
    domainQueue_.reset();
    pasteboardQueue_.reset();
    primaryQueue_.reset();
    writeQueue_.reset();
    clipboardManagerQueue_.reset();
    dictionaryQueue_.reset();
    remindersQueue_.reset();
}

// The server is asked on the dictionary queue, so a slow reply does not hold up the caller, and
// the answer is posted through the scheduler instead of being called on that queue. The job refers
// to the dictionary and the scheduler directly; that holds because the destructor ends this queue
// before the dictionary goes.
void LinuxDesktop::askDictionaryServer(std::function<void(DictionaryLookup::ServerState)> answer) {
    dictionaryQueue_->async(
        [&dictionary = *dictionary_, &scheduler = scheduler_, answer = std::move(answer)] {
            const DictionaryLookup::ServerState state = dictionary.serverState();
            // `answer` is copied into the posted job, not moved: the outer lambda is not mutable,
            // so its captures are const.
            scheduler.post([answer, state] { answer(state); });
        });
}

// Drops the cached height whenever a screen changes its geometry, is added or removed, or another
// one becomes primary. The desktop is the receiver of these connections, so they end with it.
void LinuxDesktop::watchScreens() {
    // The cached height converts every coordinate of the capture: it must follow the screens.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { screenHeight_.invalidate(); });
    };
    // Covers the screens that exist now; the screenAdded handler below does the same for later
    // ones.
    for (QScreen* screen : QGuiApplication::screens()) {
        watch(screen);
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Null when there is no application object or it is not a GUI one; there are then no screen
    // signals to connect to.
    if (application == nullptr) {
        return;
    }
    // `watch` is captured by value because the local is long gone when a screen is added. The
    // height is dropped at once as well, without waiting for the new screen to change its
    // geometry.
    connect(application, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screenHeight_.invalidate();
    });
    connect(application, &QGuiApplication::screenRemoved, this, [this] { screenHeight_.invalidate(); });
    connect(application, &QGuiApplication::primaryScreenChanged, this,
            [this] { screenHeight_.invalidate(); });
}

// The services are references and pointers into this desktop, so the capture has to be destroyed
// before it, and `logRing` must outlive the capture. Keep one capture at a time: a second takes
// over the log hooks of the snapshotter and the catalogue, and whichever goes first clears them
// for both.
std::unique_ptr<SelectionCapture> LinuxDesktop::makeSelectionCapture(
    std::function<AppConfig()> configProvider, MemoryLogRing& logRing) {
    return std::make_unique<DesktopSelectionCapture>(
        SelectionCoordinator::Services{monitor_, hotkeys_, *workspace_, *clipboard_, *primary_, snapshotter_,
                                       pasteboardReader_, environment_, *spellChecker_, *dictionary_,
                                       scheduler_, *captureQueue_, *enrichmentQueue_, screenHeight_,
                                       QDir::homePath().toStdString(), &primaryReader_, &clipboardManagers_},
        std::move(configProvider), logRing, *catalogue_);
}

void LinuxDesktop::prepareCaptureAhead() {
    primary_->prepareReading();
    clipboard_->prepareReading();
    // The empty job has each queue run once ahead of time, so whatever a queue sets up for its
    // first job is done before a real read arrives. These are the queues of the capture itself and
    // of its two clipboard readers.
    for (SerialQueue* queue : {captureQueue_.get(), primaryQueue_.get(), pasteboardQueue_.get()}) {
        queue->async([] {});
    }
}

// The returned function can be kept and called again; each call makes a new panel on the
// scheduler, screens and window support of this desktop, so neither the function nor its panels
// may outlive it.
FloatingActionPanelController::PanelFactory LinuxDesktop::capsuleWindowFactory() {
    return [this](ActionCapsuleViewModel& model, CapsuleViewCallbacks callbacks) {
        auto panel = std::make_unique<CapsulePanel>(model, scheduler_, *screens_, windowSupport_.get(),
                                                    std::move(callbacks));
        panel->followAppearance(programScheme_);
        panel->followCompositor(compositor_);
        return panel;
    };
}

std::unique_ptr<QuickPalettePresenting> LinuxDesktop::makeCommandPalette() {
    auto palette = std::make_unique<QuickPalettePanel>(QuickPalettePanel::Services{
        .workspace = *workspace_,
        .screens = *screens_,
        .scheduler = scheduler_,
        .windowSupport = windowSupport_.get(),
        .homeDirectory = QDir::homePath().toStdString(),
        .fileExists =
            [](const std::string& path) {
                // With an error code the test does not throw: a path that can't be examined, for
                // instance inside a folder without permission, counts as not existing.
                std::error_code error;
                return std::filesystem::exists(path, error);
            },
        .mouseLocation = [this]() -> std::optional<PalettePoint> {
            // mouseLocation() has an answer each time, so the optional is never empty here.
            const ScreenPoint pointer = mouseLocation();
            return PalettePoint{pointer.x, pointer.y};
        },
    });
    // The program's scheme, as the result bubble and the pages take it.
    palette->followAppearance(programScheme_);
    palette->followCompositor(compositor_);
    return palette;
}

std::unique_ptr<ResultBubblePresenter> LinuxDesktop::makeResultBubble() {
    return ai_->makeResultBubble();
}

std::unique_ptr<StreamedActionRunner> LinuxDesktop::makeStreamedActions() {
    return ai_->makeStreamedActions();
}

// Gives the replacer functions in place of the objects behind them: four that look at the running
// programs and bring one to the front, and three that deliver the text, by an accessibility write,
// by a paste that restores the clipboard, or by a plain copy. They use members of this desktop, so
// the replacer must not outlive it.
std::unique_ptr<SelectionReplacer> LinuxDesktop::makeSelectionReplacer() {
    FocusReturn::Workspace workspace;
    workspace.ownProcessIdentifier = workspace_->selfPID();
    workspace.frontmostProcessIdentifier = [this]() -> std::optional<std::int32_t> {
        // No application in front is passed on as an empty optional, not as a process number of
        // zero.
        const auto front = workspace_->frontmostApplication();
        return front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
    };
    // The programs with a window: only those can take the focus back.
    workspace.runningApplications = [this] {
        std::vector<FocusReturn::RunningApplication> running;
        std::set<std::int32_t> seen;
        // A window list that can't be had is treated as an empty one, so no program is reported as
        // running.
        for (const auto& window : workspace_->windowList().value_or(std::vector<WindowDescription>{})) {
            // A program may own several windows, and insert() reports false for an owner already
            // seen. Windows owned by 10, 10 and 20 give one entry for 10 and one for 20, in the
            // order of the window list.
            if (!seen.insert(window.ownerPID).second) {
                continue;
            }
            // An owner the workspace has no application for is left out.
            if (const auto app = workspace_->runningApplication(window.ownerPID)) {
                running.push_back({app->pid, app->bundleID, false});
            }
        }
        return running;
    };
    workspace.activate = [this](std::int32_t pid) {
        workspace_->activate(pid, std::chrono::milliseconds(0));
    };
    OriginalSelectionReplacer::Ports ports{
        .scheduler = platformScheduler_,
        .workspace = std::move(workspace),
        .writeThroughAccessibility = selectionWriter_.function(),
        .pasteAndRestore =
            [this](const std::string& text, const SelectionContext& context,
                   std::function<void(OriginalSelectionReplacer::PasteAnswer)> done) {
                transientPaste_.paste(
                    text, keyDestinationOf(context), SyntheticKeyProfile{}, false,
                    [done = std::move(done)](TransientPaste::Outcome outcome) {
                        using Answer = OriginalSelectionReplacer::PasteAnswer;
                        // Three outcomes have an answer of their own, for example noKey becomes
                        // notInFront, and whatever else TransientPaste reports counts as pasted. A
                        // new outcome that means failure needs its own branch here, or the
                        // replacer would take it for success.
                        done(outcome == TransientPaste::Outcome::notWritten    ? Answer::clipboardRefused
                             : outcome == TransientPaste::Outcome::noKey       ? Answer::notInFront
                             : outcome == TransientPaste::Outcome::managerRuns ? Answer::clipboardManagerRuns
                                                                               : Answer::pasted);
                    });
            },
        .copyToClipboard = [this](const std::string& text) { return writePlainText(*clipboard_, text); },
    };
    return std::make_unique<OriginalSelectionReplacer>(std::move(ports));
}

// Qt counts the pointer's position from the top left, while the capture works from the bottom
// left. On a primary screen 1080 high, a pointer 100 below the top edge is 980 above the bottom
// one, so a stale cached height would shift the result.
ScreenPoint LinuxDesktop::mouseLocation() {
    const QPoint pointer = QCursor::pos();
    return screenHeight_.toBottomLeft(
        ScreenPoint{static_cast<double>(pointer.x()), static_cast<double>(pointer.y())});
}

// Sorts the program's visible top-level windows into two groups: those that let input through are
// listed by window number, the others by their frame. Hidden windows appear in neither.
OwnWindows LinuxDesktop::ownWindows() {
    OwnWindows own;
    // A window that has just closed (the palette dismissed a moment ago) stays the toolkit's focus
    // window until the server tells where the focus went: it holds no keyboard any more.
    const QWindow* const focus = QGuiApplication::focusWindow();
    own.hasKeyWindow = focus != nullptr && focus->isVisible();
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) {
            continue;
        }
        // A click on such a window lands on whatever lies beneath it, so its frame is not counted
        // as ground the program covers.
        if (window->flags().testFlag(Qt::WindowTransparentForInput)) {
            // winId() creates the native window if there is none yet, which is one more reason to
            // pass over hidden windows first.
            own.ignoredWindowNumbers.insert(static_cast<std::int64_t>(window->winId()));
            continue;
        }
        // The frame includes the title bar and borders that the window manager adds. It stays in
        // Qt's coordinates, counted from the top left, unlike what mouseLocation() returns, so the
        // two can't be compared without a conversion.
        const QRect frame = window->frameGeometry();
        own.visibleFramesAX.push_back(
            AtSpiRect{static_cast<double>(frame.x()), static_cast<double>(frame.y()),
                      static_cast<double>(frame.width()), static_cast<double>(frame.height())});
    }
    return own;
}

}  // namespace glimmet

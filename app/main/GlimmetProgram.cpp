/*
 * Connects the application to the Linux platform by filling its ports, among them a factory that
 * later builds the desktop services, the settings test engines and the coordinator, in that order.
 * The desktop and the engines are stored in the program, and the coordinator's callbacks refer to
 * them, so the program has to outlive the application. Work that would slow a first use, such as
 * opening the network library, resolving fonts and building the text analysis tables, is put on
 * queues. Two static functions give unused memory back to the system.
 */
#include "app/main/GlimmetProgram.h"

#include <malloc.h>

#include <QFont>
#include <QPixmapCache>
#include <QStringList>
#include <string>
#include <vector>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/ConfigStoreAdapter.h"
#include "app/coordinator/LazyCommandPalette.h"
#include "app/coordinator/LazyResultBubble.h"
#include "app/platform/linux/DrawnFontStyles.h"
#include "app/platform/linux/ThreadCpuTime.h"
#include "core/net/HttpSession.h"
#include "core/net/NetworkHelper.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {

// Stores its arguments and nothing more: the platform is first asked for something in ports(), and
// is held by reference, so it must outlive this object.
GlimmetProgram::GlimmetProgram(LinuxPlatform& platform, std::filesystem::path configFile,
                               std::map<std::string, std::string> environment)
    : platform_(platform), configFile_(std::move(configFile)), environment_(std::move(environment)) {}

// Members go in reverse order of declaration: font resolution, the warm-up queue and the page
// release, then the settings engines, then the desktop whose services they were given, and after
// it the catalogue the desktop uses.
GlimmetProgram::~GlimmetProgram() = default;

// The cache is emptied before the trim so that the blocks it frees are among those malloc_trim can
// return; the argument 0 asks it to keep no extra room at the top of the heap. To be called on the
// main thread, where QPixmapCache may be used.
void GlimmetProgram::releaseFreeMemory() {
    QPixmapCache::clear();
    malloc_trim(0);
}

// The font engines are dropped first, so that the trim at the end of releaseFreeMemory() also
// covers what they held.
void GlimmetProgram::releaseClosedWindowMemory() {
    QFont::cleanup();
    releaseFreeMemory();
}

namespace {

// The program's own code stays: the capture runs through it, and reading it back from the file
// made the first capsule after a quiet while slower.
std::vector<std::string> keptFilePages() {
    // The link names the running binary whatever the working directory or the command line says.
    // The overload with an error code does not throw: if the link can't be read, the list is empty
    // and no file is exempted, otherwise it holds that one path.
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::vector<std::string>{} : std::vector<std::string>{program.string()};
}

}  // namespace

// Call it once for an application: another call replaces the page release object that the
// callbacks of the earlier ports refer to. The catalogue, in contrast, is made at the first call
// and then reused, so the capture and the pages share one.
GlimmetApplication::Ports GlimmetProgram::ports(const QIcon& trayIcon) {
    LinuxPlatform& platform = platform_;
    if (!catalogue_) {
        catalogue_ = platform.makeApplicationCatalogue();
    }
    // emplace builds the object inside the member and returns a reference to it. The program can't
    // be copied, so that address holds and the factory below may capture it.
    CleanFilePageRelease& cleanPages =
        cleanPages_.emplace(platform.makeBackgroundQueue("app.harbisle.glimmet.memory"), platform.scheduler(),
                            keptFilePages(), &GlimmetProgram::releaseFreeMemory);
    // The other ports are made right here, the instance lock and the channel included;
    // makeCoordinator is just a function that the application calls later.
    return GlimmetApplication::Ports{
        .lock = platform.makeInstanceLock(),
        .scheduler = platform.scheduler(),
        .channel = platform.makeSingleInstanceChannel(),
        .tray = platform.makeTrayIcon(trayIcon),
        .appearance = platform.makeSystemAppearance(),
        .makeCoordinator =
            [this, &platform, &cleanPages](const SystemAppearanceMonitor* appearance) {
                // The desktop comes first because the engines take its clipboard, haptic performer
                // and AI services. `desktopServices` is itself a reference, so lambdas that
                // capture it by reference reach the desktop in the member and can run after this
                // function has returned.
                LinuxDesktop& desktopServices = desktop_.emplace(platform, appearance, catalogue_);
                const SettingsTestEngines& engines = settingsEngines_.emplace(
                    platform, desktopServices.clipboard(), desktopServices.haptic(),
                    SettingsTestEngines::Shared{desktopServices.aiServices().keys(),
                                                desktopServices.aiServices().languageDetector(),
                                                desktopServices.aiServices().translationCache()});
                auto coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Services{
                    .configStore = std::make_shared<ConfigStoreAdapter>(configFile_),
                    .scheduler = platform.scheduler(),
                    .configIOQueue = platform.makeSerialQueue("app.harbisle.glimmet.config-io"),
                    .userDefaults = platform.userDefaults(),
                    .updateQueue = platform.makeBackgroundQueue("app.harbisle.glimmet.updater"),
                    .environment = environment_,
                    .updateInstallHost = platform.makeSelfInstallHost(),
                    .updateURLOpener = platform.makeURLOpener(),
                    .permissions = {platform.makeAccessibilityTrust(), platform.makeRemindersAccess(),
                                    platform.makeLoginItemService(), platform.makeSystemSettingsPanes()},
                    .makeSelectionCapture =
                        [&desktopServices](std::function<AppConfig()> configProvider,
                                           MemoryLogRing& logRing) {
                            return desktopServices.makeSelectionCapture(std::move(configProvider), logRing);
                        },
                    .screens = desktopServices.screens(),
                    .makeCapsuleWindow = desktopServices.capsuleWindowFactory(),
                    // Built when first drawn: the tray at rest holds neither window.
                    .resultBubble = std::make_unique<LazyResultBubble>(
                        [&desktopServices] { return desktopServices.makeResultBubble(); }),
                    .commandPalette = std::make_unique<LazyCommandPalette>(
                        [&desktopServices] { return desktopServices.makeCommandPalette(); }),
                    .executors = desktopServices.executors(),
                    .streamedActions = desktopServices.makeStreamedActions(),
                    .selectionReplacer = desktopServices.makeSelectionReplacer(),
                    .clipboard = desktopServices.clipboard(),
                    .haptic = desktopServices.haptic(),
                    .mouseLocation = [&desktopServices] { return desktopServices.mouseLocation(); },
                    .settingsTests = engines.services(),
                    .warmupTranslation =
                        [&desktopServices](const TranslateConfig& translate) {
                            desktopServices.aiServices().warmupTranslation(translate);
                        },
                    .warmupAI =
                        [&desktopServices](const AppConfig& config) {
                            desktopServices.aiServices().warmupAI(config);
                        },
                    .cancelHandOffs = [&desktopServices] { desktopServices.aiServices().cancelHandOffs(); },
                    .prepareNetwork =
                        [queue = platform.makeBackgroundQueue("app.harbisle.glimmet.network-library")] {
                            // Queued, so the caller does not wait for the library to open. The
                            // lambda owns its queue, which therefore lives as long as the callback
                            // does.
                            queue->async([] { HttpSession::openLibrary(); });
                        },
                    .prepareCapture = [&desktopServices] { desktopServices.prepareCaptureAhead(); },
                    // At its own thread's normal priority: the first gesture may come soon.
                    .resolveFonts =
                        [this, &platform](std::function<void()> resolved) {
                            // Built at the first call, when the queue for it is also made; later
                            // calls start the same object again, each with its own `resolved`.
                            if (!fontResolution_) {
                                fontResolution_.emplace(
                                    platform.makeSerialQueue("app.harbisle.glimmet.fonts"),
                                    platform.scheduler(), [](const QStringList& families) {
                                        // The styles take standard strings; toStdString() converts
                                        // to UTF-8, so family names outside ASCII keep their
                                        // letters.
                                        std::vector<std::string> kept;
                                        for (const QString& family : families) {
                                            kept.push_back(family.toStdString());
                                        }
                                        DrawnFontStyles::useForProcess(kept);
                                    });
                            }
                            fontResolution_->start(std::move(resolved));
                        },
                    .keys = engines.keys(),
                    .translateExecutor = engines.translateExecutor(),
                    .languageDetector = engines.languageDetector(),
                    .onDeviceTranslation = engines.onDeviceTranslation(),
                    .threadCpuTime = &currentThreadCpuTime,
                    .capabilities = &platform,
                    .askDictionaryServer =
                        [&desktopServices](std::function<void(DictionaryLookup::ServerState)> answer) {
                            desktopServices.askDictionaryServer(std::move(answer));
                        },
                    .releaseMemory = &GlimmetProgram::releaseFreeMemory,
                    .releaseCleanPages = [&cleanPages] { cleanPages.handBack(); },
                    .releaseAllCleanPages = [&cleanPages] { cleanPages.handBack(true); },
                    .endNetworkHelper = &NetworkHelper::letGo,
                });
                // The result bubble takes the program's scheme, as the pages do.
                ProgramColorScheme& scheme = desktopServices.programColorScheme();
                const AppearanceState& appearanceState = coordinator->appearanceState();
                // Set once by hand because schemeChanged tells of later changes only; without this
                // the scheme would miss the value the coordinator already has.
                scheme.setScheme(appearanceState.scheme());
                // The scheme is the receiver, so the connection ends when either object is
                // destroyed and the handler can't run on a reference that is gone.
                QObject::connect(&appearanceState, &AppearanceState::schemeChanged, &scheme,
                                 [&scheme, &appearanceState] { scheme.setScheme(appearanceState.scheme()); });
                // There is no receiver here, so the handler runs in the thread that emits the
                // signal and stays connected until the coordinator goes. onLog is looked at for
                // each entry: it may be set after the coordinator was built, and while it is empty
                // the entries are dropped here.
                QObject::connect(coordinator.get(), &AppCoordinator::logAppended,
                                 [this](const MemoryLogRing::LogEntry& entry) {
                                     if (onLog) {
                                         onLog(entry);
                                     }
                                 });
                // The analysis compiles its patterns and builds its tables on their first use:
                // that is done now, off the main thread, so that no first selection of a kind
                // waits for it.
                analysisWarmup_ = platform.makeBackgroundQueue("app.harbisle.glimmet.analysis-warmup");
                // The queue is a member because a local one would go at the end of this function,
                // with the job perhaps still waiting.
                analysisWarmup_->async([] {
                    // Each sample is text of another kind: addresses, paths, shell commands,
                    // colours, a sum and a French sentence. A new kind of analysis with tables of
                    // its own needs a sample here, or its first selection pays for building them.
                    for (const char* sample :
                         {"https://example.com/a/b?c=d www.example.org me@example.com 127.0.0.1:8080",
                          "~/Documents/notes.txt /usr/share/doc", "FOO=1 ls --all -la | grep x && rm -rf ./y",
                          "#ff8800 rgb(255, 136, 0)",
                          "(12 + 30) * 2 =", "Ceci est une phrase en français."}) {
                        // The result is dropped, since the call is made for what the first
                        // analysis leaves built behind it.
                        TextContextDetector::analyzeWithoutFiles(sample);
                    }
                });
                return coordinator;
            },
        .applications = catalogue_,
        .applicationDirectory = platform.makeApplicationDirectory(),
        .localKeys = platform.makeLocalKeyMonitor(),
        .fileChooser = platform.makeFileChooser(),
        .applicationListing = platform.makeSerialQueue("app.harbisle.glimmet.applications"),
        .actionsPage = {.programs = platform.makeProgramLauncher(),
                        .urls = platform.makeURLOpener(),
                        .catalogue = catalogue_,
                        .desktopApps = platform.makeDesktopAppLauncher(),
                        .reminders = platform.makeRemindersStore()},
        .compositor = platform.makeCompositorWatch(),
    };
}

}  // namespace glimmet

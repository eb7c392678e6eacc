// How long the command palette takes to open over xterm on a real X server with openbox, the palette
// as the program builds it, opened by its hotkey (xdotool's press and release; the hotkey acts at
// the release). Run through scripts/palette-open-measure; prints medians of these figures:
// - outside: from starting xdotool's key press to the palette painted with the keyboard in its
//   search field; includes xdotool's own start, so an upper bound;
// - inside, from the hotkey's release reaching this process: the palette shown (its picture drawn
//   and the map asked for), its window exposed (the window manager mapped it; the picture it was
//   shown with is on the display from the map on: its first frame), the toolkit's first paint and
//   the search field's focus, with the main thread's CPU time to the first frame;
// - the X server's side as a second client reads it (see WindowEventWatch.h): the window manager's
//   reparenting, its frame's map, the window's map and exposure (the picture on the display, a turn
//   of this program earlier than its own "exposed"), the focus, WM_STATE and the configures.
// The rounds alternate no selection and a word selected (the context as the capture delivers it,
// analysed beforehand); an argument sets the rounds of each (default 30).
//   GLIMMET_MEASURE_LOAD=busy    one CPU-bound process per core at normal priority during the run
//                                (a number starts that many), in a session of their own
//                                (GLIMMET_MEASURE_LOAD_SESSION=shared: the measure's; see CpuLoad.h)
//   GLIMMET_MEASURE_QUIET_SECONDS a quiet while before every other round (a word selected in all):
//                                the quiet rounds and the warm ones right after them reported apart,
//                                with their ratio, under the same load. A palette not drawn for the
//                                program's quiet while (20 s) is drawn ahead at the key's press, as
//                                the program does.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/HotkeyManager.h"
#include "app/models/CompositorMonitor.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/ThreadLatency.h"
#include "app/platform/linux/X11CompositorWatch.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XGrabHotkeys.h"
#include "bench/desktop/CpuLoad.h"
#include "bench/desktop/MeasureEvents.h"
#include "bench/desktop/WindowEventWatch.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {
namespace {

bool openSpinUntil(const std::function<bool()>& condition, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

using MeasureClock = std::chrono::steady_clock;

double threadCpuMs() {
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) * 1e3 + static_cast<double>(spec.tv_nsec) / 1e6;
}

double msBetween(MeasureClock::time_point from, MeasureClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Counts the root view's paints and stamps the first one once armed (at the window's exposure).
class PaintCounter final : public QObject {
  public:
    int paints = 0;
    bool armed = false;
    std::optional<MeasureClock::time_point> firstPaint;
    double cpuAtFirstPaint = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (!armed) {
                return false;
            }
            armed = false;
            // Stamped on the next turn of the loop: by then the window's frame is drawn and sent.
            QTimer::singleShot(0, this, [this] {
                firstPaint = MeasureClock::now();
                cpuAtFirstPaint = threadCpuMs();
            });
        }
        return false;
    }
};

// Stamps the search field's first focus after each hotkey.
class FocusStamp final : public QObject {
  public:
    std::optional<MeasureClock::time_point> focused;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && !focused) {
            focused = MeasureClock::now();
        }
        return false;
    }
};

// Stamps the native window's first exposure after each hotkey (the window manager mapped it) and
// arms the paint counter: the toolkit's paint after the map is what follows.
class ExposeStamp final : public QObject {
  public:
    explicit ExposeStamp(PaintCounter& counter) : counter_(counter) {}

    std::optional<MeasureClock::time_point> exposed;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !exposed && static_cast<QWindow*>(watched)->isExposed()) {
            exposed = MeasureClock::now();
            counter_.armed = true;
        }
        return false;
    }

  private:
    PaintCounter& counter_;
};

double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int loadProcesses() {
    const QByteArray wanted = qgetenv("GLIMMET_MEASURE_LOAD");
    if (wanted == "busy") {
        return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    }
    return std::max(0, wanted.toInt());
}

struct Series {
    std::vector<double> millis;
    std::vector<double> showMillis;
    std::vector<double> exposeMillis;
    std::vector<double> paintMillis;
    std::vector<double> frameMillis;
    std::vector<double> focusMillis;
    std::vector<double> cpuMillis;
    // The X server's side, read by a second client: the window manager's reparenting, its frame's
    // map, the window's map, exposure and focus, WM_STATE, and the configures sent.
    std::vector<double> reparentMillis;
    std::vector<double> frameMapMillis;
    std::vector<double> xMapMillis;
    std::vector<double> xExposeMillis;
    std::vector<double> xFocusMillis;
    std::vector<double> wmStateMillis;
    std::vector<double> configures;
    int missed = 0;
};

double minOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maxOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void report(const char* what, const Series& s, int rounds) {
    std::printf(
        "%s: palette opening over %zu runs: median %.1f ms, min %.1f ms, max %.1f ms; %d of %d not "
        "focused by the toolkit\n",
        what, s.millis.size(), medianOf(s.millis), minOf(s.millis), maxOf(s.millis), s.missed, rounds);
    std::printf(
        "  inside, from the hotkey's release reaching the program (medians): shown %.1f ms, exposed (mapped) "
        "%.1f ms, the toolkit's paint after the map %.1f ms, first frame %.1f ms (max %.1f; the map where it "
        "shows the picture drawn before it, else that paint), search field focused %.1f ms; main thread CPU "
        "to that paint %.1f ms\n",
        medianOf(s.showMillis), medianOf(s.exposeMillis), medianOf(s.paintMillis), medianOf(s.frameMillis),
        maxOf(s.frameMillis), medianOf(s.focusMillis), medianOf(s.cpuMillis));
    const auto seen = [](const std::vector<double>& values) {
        return values.empty() ? std::string("-") : std::to_string(medianOf(values)).substr(0, 5);
    };
    std::printf(
        "  the X server's events (medians from the same release, as a second client read them): WM_STATE "
        "%s ms, reparented %s, a frame mapped %s, the window mapped %s, exposed %s, focused %s; %s "
        "configures\n",
        seen(s.wmStateMillis).c_str(), seen(s.reparentMillis).c_str(), seen(s.frameMapMillis).c_str(),
        seen(s.xMapMillis).c_str(), seen(s.xExposeMillis).c_str(), seen(s.xFocusMillis).c_str(),
        seen(s.configures).c_str());
}

int measurePaletteOpening(int rounds, std::size_t loadProcesses) {
    const std::string loadBefore = measuring::loadAverage();
    QProcess xterm;
    xterm.start("xterm", {"-geometry", "60x6+40+40", "-e", "sh", "-c", "exec sleep 300"});
    if (!xterm.waitForStarted(10000)) {
        std::fprintf(stderr, "xterm did not start\n");
        return 1;
    }
    // Time for xterm to map and take the focus.
    openSpinUntil([] { return false; }, 1000);

    QtScheduler scheduler;
    QtScreenList screens;
    EwmhWorkspace workspace;
    X11FloatingWindowSupport windowSupport;
    XGrabHotkeys grabs;
    HotkeyManager hotkeys(grabs, scheduler);
    QuickPalettePanel palette(
        {workspace, screens, scheduler, &windowSupport, "/tmp", [](const std::string&) { return false; }});
    // Cut to its shape or see-through, as the program has it for the screen's compositor.
    X11CompositorWatch compositorWatch;
    CompositorMonitor compositor(compositorWatch);
    palette.followCompositor(compositor);
    // As the program does after the first press of a session.
    palette.prewarm(AppConfig::defaultConfig(), false);
    auto drawnAt = MeasureClock::now();
    PaintCounter counter;
    palette.window().rootView().installEventFilter(&counter);
    FocusStamp focus;
    palette.window().rootView().searchField().installEventFilter(&focus);
    ExposeStamp exposure(counter);
    palette.window().windowHandle()->installEventFilter(&exposure);
    // Follows the native window: it is made again when the compositor's state changes.
    auto watchedWindow = static_cast<std::uint32_t>(palette.window().winId());
    auto events = std::make_unique<WindowEventWatch>(watchedWindow);
    std::optional<MeasureClock::time_point> arrived;
    std::optional<MeasureClock::time_point> shown;
    double cpuAtArrival = 0;
    // A word selected in xterm, as the capture hands it over.
    SelectionContext word;
    word.text = "serendipity";
    word.selectionRect = SelectionRect{60, 900, 80, 16};
    word.analysis = TextContextDetector::analyzeWithoutFiles(word.text);
    bool withWord = false;
    bool pictureAtMap = false;
    // The program draws a palette not drawn for its quiet while ahead at the key's press.
    hotkeys.onPaletteHotkeyDown = [&] {
        if (MeasureClock::now() - drawnAt >= std::chrono::seconds(20) && !palette.isVisible()) {
            palette.prewarm(AppConfig::defaultConfig(), false);
            drawnAt = MeasureClock::now();
        }
    };
    hotkeys.onPaletteHotkeyTriggered = [&](std::uint32_t pressTime) {
        arrived = MeasureClock::now();
        cpuAtArrival = threadCpuMs();
        counter.armed = false;
        counter.firstPaint.reset();
        focus.focused.reset();
        exposure.exposed.reset();
        events->reset();
        palette.setActivationTime(pressTime);
        palette.show(withWord ? std::optional(word) : std::nullopt, AppConfig::defaultConfig(), false,
                     workspace.frontmostApplication(), {}, {});
        shown = MeasureClock::now();
        drawnAt = *shown;
        // Its map shows the picture it was shown with (this build draws it before the map).
        pictureAtMap = palette.window().showsPictureAtMap();
    };
    if (!hotkeys.registerPalette(HotkeyManager::formatHotkey(5, 0x80000 | 0x100000))) {
        std::fprintf(stderr, "Ctrl+Alt+G is taken\n");
        return 1;
    }
    const auto selfPID = static_cast<std::int32_t>(getpid());
    const int quietSeconds = qEnvironmentVariableIntValue("GLIMMET_MEASURE_QUIET_SECONDS");
    // Without a quiet while: no selection, a word; with one: quiet, warm (a word selected in both).
    std::array<Series, 2> series;
    for (int i = 0; i < 2 * rounds; ++i) {
        const bool second = i % 2 == 1;
        withWord = quietSeconds > 0 || second;
        Series& s = series[second ? 1 : 0];
        if (quietSeconds > 0 && !second) {
            openSpinUntil([] { return false; }, quietSeconds * 1000);
        }
        const int paintsBefore = counter.paints;
        QElapsedTimer timer;
        timer.start();
        QProcess key;
        key.start("xdotool", {"key", "ctrl+alt+g"});
        arrived.reset();
        // The toolkit's active window has the focus from the server (the window manager does not
        // see a window it does not manage as active).
        const bool opened = openSpinUntil(
            [&] {
                return palette.isVisible() && counter.paints > paintsBefore && counter.firstPaint &&
                       exposure.exposed && palette.window().isActiveWindow() &&
                       QApplication::focusWidget() == &palette.window().rootView().searchField();
            },
            5000);
        key.waitForFinished(5000);
        if (opened && arrived && shown && counter.firstPaint && focus.focused && exposure.exposed) {
            s.millis.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            s.showMillis.push_back(msBetween(*arrived, *shown));
            s.exposeMillis.push_back(msBetween(*arrived, *exposure.exposed));
            s.paintMillis.push_back(msBetween(*arrived, *counter.firstPaint));
            s.frameMillis.push_back(
                msBetween(*arrived, pictureAtMap ? *exposure.exposed : *counter.firstPaint));
            s.focusMillis.push_back(msBetween(*arrived, *focus.focused));
            s.cpuMillis.push_back(counter.cpuAtFirstPaint - cpuAtArrival);
            // Read once the toolkit has the focus: the server told the second client no later.
            const WindowEventWatch::Stamps x = events->stamps();
            const auto add = [&](std::vector<double>& values, const auto& at) {
                if (at) {
                    values.push_back(msBetween(*arrived, *at));
                }
            };
            add(s.reparentMillis, x.reparented);
            add(s.frameMapMillis, x.frameMapped);
            add(s.xMapMillis, x.mapped);
            add(s.xExposeMillis, x.exposed);
            add(s.xFocusMillis, x.focused);
            add(s.wmStateMillis, x.wmState);
            s.configures.push_back(x.configures);
            if (const auto now = static_cast<std::uint32_t>(palette.window().winId()); now != watchedWindow) {
                watchedWindow = now;
                events = std::make_unique<WindowEventWatch>(watchedWindow);
            }
        }
        if (!opened) {
            // Shown and focused by the window manager, but the toolkit missed the focus: counted apart.
            ++s.missed;
        }
        palette.dismiss(true);
        openSpinUntil(
            [&] {
                const auto front = workspace.frontmostApplication();
                return front && front->pid != selfPID;
            },
            5000);
        openSpinUntil([] { return false; }, 600);
    }
    for (std::size_t k = 0; k < series.size(); ++k) {
        if (series[k].millis.empty()) {
            std::fprintf(stderr, "no opening completed\n");
            return 1;
        }
    }
    std::printf("%s\n",
                loadProcesses == 0
                    ? "no added load"
                    : (std::to_string(loadProcesses) + " CPU-bound processes beside it, in " +
                       (CpuLoad::sessionFromEnvironment() == CpuLoad::Session::own ? "a session of their own"
                                                                                   : "the measure's session"))
                          .c_str());
    if (quietSeconds > 0) {
        const std::string quiet = "a word selected, after " + std::to_string(quietSeconds) + " s without use";
        report(quiet.c_str(), series[0], rounds);
        report("a word selected, warm (right after a round)", series[1], rounds);
        std::printf("  quiet / warm (medians): mapped %.2f, first frame %.2f\n",
                    medianOf(series[0].exposeMillis) / medianOf(series[1].exposeMillis),
                    medianOf(series[0].frameMillis) / medianOf(series[1].frameMillis));
        if (!series[0].xExposeMillis.empty() && !series[1].xExposeMillis.empty()) {
            std::printf("  quiet / warm, exposed by the X server: %.2f\n",
                        medianOf(series[0].xExposeMillis) / medianOf(series[1].xExposeMillis));
        }
    } else {
        report("no selection", series[0], rounds);
        report("a word selected", series[1], rounds);
    }
    std::printf("load average before %s, after %s\n", loadBefore.c_str(), measuring::loadAverage().c_str());
    hotkeys.unregisterAll();
    xterm.kill();
    xterm.waitForFinished(5000);
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    // Before any thread: the children only spin.
    const CpuLoad load(glimmet::loadProcesses());
    QApplication application(argc, argv);
    // As the program does: the main thread and the toolkit's own ask to run as soon as they wake.
    glimmet::ThreadLatency::askForAllThreads();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    return glimmet::measurePaletteOpening(rounds, load.size());
}

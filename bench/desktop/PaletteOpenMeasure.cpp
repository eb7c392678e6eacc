// How long the command palette takes to open, 30 openings over xterm on a real X server with
// openbox, alternately with no selection and with a word selected (the context as the capture
// delivers it, analysed beforehand). Run through scripts/palette-open-measure; prints medians of
// two figures for each:
// - outside: from starting xdotool's key press to the palette painted with the keyboard in its
//   search field; includes xdotool's own start, so an upper bound;
// - inside: from the hotkey reaching this process to the first paint and to the search field's
//   focus, with the main thread's CPU time over the same span (what the load of other programs
//   does not stretch).
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/capture/HotkeyManager.h"
#include "app/models/CompositorMonitor.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11CompositorWatch.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XGrabHotkeys.h"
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

// Counts the root view's paints and stamps the first one after each hotkey.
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

double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int measurePaletteOpening() {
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
    PaintCounter counter;
    palette.window().rootView().installEventFilter(&counter);
    FocusStamp focus;
    palette.window().rootView().searchField().installEventFilter(&focus);
    std::optional<MeasureClock::time_point> arrived;
    std::optional<MeasureClock::time_point> shown;
    double cpuAtArrival = 0;
    // A word selected in xterm, as the capture hands it over.
    SelectionContext word;
    word.text = "serendipity";
    word.selectionRect = SelectionRect{60, 900, 80, 16};
    word.analysis = TextContextDetector::analyzeWithoutFiles(word.text);
    bool withWord = false;
    hotkeys.onPaletteHotkeyTriggered = [&](std::uint32_t pressTime) {
        arrived = MeasureClock::now();
        cpuAtArrival = threadCpuMs();
        counter.armed = true;
        counter.firstPaint.reset();
        focus.focused.reset();
        palette.setActivationTime(pressTime);
        palette.show(withWord ? std::optional(word) : std::nullopt, AppConfig::defaultConfig(), false,
                     workspace.frontmostApplication(), {}, {});
        shown = MeasureClock::now();
    };
    if (!hotkeys.registerPalette(HotkeyManager::formatHotkey(5, 0x80000 | 0x100000))) {
        std::fprintf(stderr, "Ctrl+Alt+G is taken\n");
        return 1;
    }
    const auto selfPID = static_cast<std::int32_t>(getpid());
    struct Series {
        std::vector<double> millis;
        std::vector<double> showMillis;
        std::vector<double> paintMillis;
        std::vector<double> focusMillis;
        std::vector<double> cpuMillis;
        int missed = 0;
    };
    std::array<Series, 2> series;
    for (int i = 0; i < 60; ++i) {
        withWord = i % 2 == 1;
        Series& s = series[withWord ? 1 : 0];
        const int paintsBefore = counter.paints;
        QElapsedTimer timer;
        timer.start();
        QProcess key;
        key.start("xdotool", {"key", "ctrl+alt+g"});
        arrived.reset();
        const bool opened = openSpinUntil(
            [&] {
                const auto front = workspace.frontmostApplication();
                return palette.isVisible() && counter.paints > paintsBefore && counter.firstPaint && front &&
                       front->pid == selfPID &&
                       QApplication::focusWidget() == &palette.window().rootView().searchField();
            },
            5000);
        key.waitForFinished(5000);
        if (opened && arrived && shown && counter.firstPaint && focus.focused) {
            s.millis.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            s.showMillis.push_back(msBetween(*arrived, *shown));
            s.paintMillis.push_back(msBetween(*arrived, *counter.firstPaint));
            s.focusMillis.push_back(msBetween(*arrived, *focus.focused));
            s.cpuMillis.push_back(counter.cpuAtFirstPaint - cpuAtArrival);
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
        const Series& s = series[k];
        const char* what = k == 0 ? "no selection" : "a word selected";
        if (s.millis.empty()) {
            std::fprintf(stderr, "%s: no opening completed\n", what);
            return 1;
        }
        std::printf(
            "%s: palette opening over %zu runs: median %.1f ms, min %.1f ms, max %.1f ms; %d of 30 not "
            "focused by the toolkit\n",
            what, s.millis.size(), medianOf(s.millis), *std::min_element(s.millis.begin(), s.millis.end()),
            *std::max_element(s.millis.begin(), s.millis.end()), s.missed);
        std::printf(
            "  inside, from the hotkey reaching the program (medians): shown %.1f ms, first frame %.1f ms "
            "(min %.1f), search field focused %.1f ms; main thread CPU to the first frame %.1f ms\n",
            medianOf(s.showMillis), medianOf(s.paintMillis),
            *std::min_element(s.paintMillis.begin(), s.paintMillis.end()), medianOf(s.focusMillis),
            medianOf(s.cpuMillis));
    }
    std::FILE* load = std::fopen("/proc/loadavg", "r");
    char loadLine[128] = {};
    if (load != nullptr) {
        if (std::fgets(loadLine, sizeof loadLine, load) != nullptr) {
            std::printf("load: %s", loadLine);
        }
        std::fclose(load);
    }
    hotkeys.unregisterAll();
    xterm.kill();
    xterm.waitForFinished(5000);
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return glimmet::measurePaletteOpening();
}

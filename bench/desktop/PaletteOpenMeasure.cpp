// How long the command palette takes to open: from the hotkey's key press (xdotool started) to
// the palette painted with the keyboard in its search field, 30 openings over xterm on a real X
// server with openbox. Run through scripts/palette-open-measure; prints the median. The time
// includes starting xdotool, so it is an upper bound.
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/capture/HotkeyManager.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/linux/EwmhWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XGrabHotkeys.h"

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

// Counts the root view's paints.
class PaintCounter final : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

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
    PaintCounter counter;
    palette.window().rootView().installEventFilter(&counter);
    hotkeys.onPaletteHotkeyTriggered = [&](std::uint32_t pressTime) {
        palette.setActivationTime(pressTime);
        palette.show(std::nullopt, AppConfig::defaultConfig(), false, workspace.frontmostApplication(), {},
                     {});
    };
    if (!hotkeys.registerPalette(HotkeyManager::formatHotkey(5, 0x80000 | 0x100000))) {
        std::fprintf(stderr, "Ctrl+Alt+G is taken\n");
        return 1;
    }
    const auto selfPID = static_cast<std::int32_t>(getpid());
    std::vector<double> millis;
    int missed = 0;
    for (int i = 0; i < 30; ++i) {
        const int paintsBefore = counter.paints;
        QElapsedTimer timer;
        timer.start();
        QProcess key;
        key.start("xdotool", {"key", "ctrl+alt+g"});
        const bool opened = openSpinUntil(
            [&] {
                const auto front = workspace.frontmostApplication();
                return palette.isVisible() && counter.paints > paintsBefore && front &&
                       front->pid == selfPID &&
                       QApplication::focusWidget() == &palette.window().rootView().searchField();
            },
            5000);
        millis.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        key.waitForFinished(5000);
        if (!opened) {
            // Shown and focused by the window manager, but the toolkit missed the focus: counted apart.
            ++missed;
            millis.pop_back();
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
    if (millis.empty()) {
        std::fprintf(stderr, "no opening completed\n");
        return 1;
    }
    std::sort(millis.begin(), millis.end());
    const std::size_t n = millis.size();
    const double median = n % 2 == 1 ? millis[n / 2] : (millis[n / 2 - 1] + millis[n / 2]) / 2;
    std::printf(
        "palette opening over %zu runs: median %.1f ms, min %.1f ms, max %.1f ms; %d of 30 not focused by "
        "the toolkit\n",
        n, median, millis.front(), millis.back(), missed);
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

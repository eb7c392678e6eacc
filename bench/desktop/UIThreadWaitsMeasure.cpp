// Measures three waits the main thread could meet, each on the program's own parts (LinuxDesktop as
// main() builds it) under run-under-xvfb (scripts/wait-measure runs each in a session of its own):
//   accessibility  building the desktop while the session's accessibility bus takes the address
//                  call and never answers: the build's time on the main thread, and the longest
//                  stall of a 1 ms timer in the 2.5 s after it;
//   spelling       the first capture of an editable word (a misspelt word typed into the GTK text
//                  view): the longest stall of the 1 ms timer from the capture's trigger until the
//                  spelling suggestions arrive;
//   dictionaries   what the checker's first answer costs by itself, the first in its process;
//   clipboard      writing the clipboard: the main thread's time per write, median and longest of
//                  200 writes, with the X server idle and with another client keeping it busy.
// Prints one line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/capture/SelectionCapture.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/X11Pasteboard.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/HeldAccessibilityBus.h"

// Xlib last: its macros break Qt headers that follow them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace glimmet {
namespace {

// The longest gap between two ticks of a 1 ms timer while `until` is false, at most `limitMs`.
template <typename Until>
qint64 longestStall(Until until, qint64 limitMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start(1);
    while (!until() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::max(longest, clock.elapsed() - last);
}

int accessibility(LinuxPlatform& platform) {
    rig::HeldAccessibilityBus peer;
    if (!peer.ready()) {
        std::fputs("wait measure: org.a11y.Bus is owned already (run in a session of its own)\n", stderr);
        return 1;
    }
    QElapsedTimer build;
    build.start();
    LinuxDesktop desktop(platform, nullptr);
    const qint64 buildMs = build.elapsed();
    const qint64 after = longestStall([] { return false; }, 2500);
    std::printf(
        "accessibility bus that never answers: building the desktop took %lld ms on the main thread; "
        "longest main-thread stall in the 2.5 s after: %lld ms\n",
        static_cast<long long>(buildMs), static_cast<long long>(after));
    return 0;
}

int spelling(LinuxPlatform& platform) {
    LinuxDesktop desktop(platform, nullptr);
    MemoryLogRing ring(200);
    AppConfig config = AppConfig::defaultConfig();
    auto capture = desktop.makeSelectionCapture([&config] { return config; }, ring);
    std::optional<SelectionContext> captured;
    std::optional<SelectionContext> enriched;
    SelectionCapture::Callbacks callbacks;
    callbacks.onSelectionCaptured = [&](const SelectionContext& context) { captured = context; };
    callbacks.onContextEnriched = [&](const SelectionContext& context) { enriched = context; };
    callbacks.isPanelVisible = [] { return false; };
    callbacks.isPointInsidePanel = [](ScreenPoint) { return false; };
    capture->setCallbacks(std::move(callbacks));
    capture->applyConfig(config);
    capture->start();

    rig::Programs programs;
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    if (window.isEmpty()) {
        std::fputs("wait measure: the GTK text view did not start\n", stderr);
        return 1;
    }
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home")});
    rig::xdotool({QStringLiteral("type"), QStringLiteral("recieve ")});
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("ctrl+shift+Right")});
    rig::spin(500);  // the keyboard selection's own capture, if any, is over
    captured.reset();
    enriched.reset();
    capture->triggerManualCapture();
    const qint64 stall = longestStall([&] { return enriched.has_value(); }, 10000);
    std::printf(
        "first editable capture (\"%s\", editable %d): longest main-thread stall until the suggestions "
        "arrived: %lld ms (suggestions: %zu)\n",
        captured ? std::to_string(captured->text.size()).append(" bytes").c_str() : "none",
        captured && captured->isEditable ? 1 : 0, static_cast<long long>(stall),
        enriched ? enriched->spellingSuggestions.size() : 0u);
    capture->stop();
    return enriched && !enriched->spellingSuggestions.empty() ? 0 : 1;
}

// What the checker's first answer costs by itself, the first in its process: the dictionaries load.
int dictionaries() {
    EnchantSpellChecker fresh({QLocale::system().name().toStdString(), "en_US"});
    QElapsedTimer first;
    first.start();
    const auto guesses = fresh.suggestions("recieve");
    std::printf("the spell checker's first answer by itself (dictionaries %zu): %lld ms\n",
                fresh.languages().size(), static_cast<long long>(first.elapsed()));
    return guesses.empty() ? 1 : 0;
}

// The median and the longest of the main thread's time for one clipboard write, in microseconds.
std::pair<qint64, qint64> clipboardWrites(X11Pasteboard& clipboard) {
    std::vector<qint64> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer write;
        write.start();
        clipboard.write({{{"text/plain;charset=utf-8", "measured " + std::to_string(i)}}});
        times.push_back(write.nsecsElapsed() / 1000);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

int clipboard() {
    X11Pasteboard pasteboard(X11Pasteboard::Selection::clipboard);
    if (!pasteboard.isAvailable()) {
        std::fputs("wait measure: no X display\n", stderr);
        return 1;
    }
    const auto idle = clipboardWrites(pasteboard);
    // Another client keeps the server busy: whole-screen images, one after the other.
    std::atomic<bool> busy{true};
    std::thread load([&busy] {
        Display* display = XOpenDisplay(nullptr);
        const ::Window root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        while (busy) {
            if (XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
                XDestroyImage(image);
            }
        }
        XCloseDisplay(display);
    });
    const auto loaded = clipboardWrites(pasteboard);
    busy = false;
    load.join();
    std::printf(
        "clipboard write, main thread: idle server median %lld us, longest %lld us; busy server "
        "median %lld us, longest %lld us\n",
        static_cast<long long>(idle.first), static_cast<long long>(idle.second),
        static_cast<long long>(loaded.first), static_cast<long long>(loaded.second));
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication application(argc, argv);
    const std::string what = argc > 1 ? argv[1] : "";
    QTemporaryDir folder;
    LinuxPlatform platform(folder.path().toStdString());
    UserDefaults::setStandard(platform.userDefaults());
    int result = 2;
    if (what == "accessibility") {
        result = accessibility(platform);
    } else if (what == "spelling") {
        result = spelling(platform);
    } else if (what == "dictionaries") {
        result = dictionaries();
    } else if (what == "clipboard") {
        result = clipboard();
    } else {
        std::fputs(
            "usage: glimmet_wait_measure accessibility|spelling|dictionaries|clipboard (under "
            "run-under-xvfb)\n",
            stderr);
    }
    UserDefaults::setStandard(nullptr);
    return result;
}

// From the mouse-up of a selection gesture in another program to the capsule's window mapped, and
// from the palette's hotkey to the palette's window mapped, with the program itself running (its
// own wiring: platform, capture, coordinator, panels). Needs an X server with a window manager and
// the accessibility bus: scripts/bench runs it under Xvfb. Each repetition is one gesture, posted
// through XTest; the median aggregate is the figure. Afterwards it prints the split: the gesture's
// wait (debounce), the capture pipeline (its own timing line), and the rest (plan, show and map),
// with the plan alone timed here on the same text; and the program's own figure from its timing
// lines: from the capture's start (the capsule) or the request (the palette) to the first frame,
// with the main thread's CPU time from the delivered selection (the capsule) or the request (the
// palette) to that frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "bench/desktop/MeasureEvents.h"
#include "core/actions/ActionRegistry.h"
#include "core/config/AppConfig.h"
#include "core/text/TextContextDetector.h"

// Last: Xlib's macros (Bool, Status) break the Qt headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "bench/desktop/WindowOfProcess.h"
#include "tests/desktop/ProcessSignals.h"
// clang-format on

namespace glimmet {
namespace {

using measuring::spinEvents;

using BenchClock = std::chrono::steady_clock;

struct Split {
    std::vector<double> total;
    std::vector<double> capture;
    std::vector<std::string> timingLines;
    std::vector<double> inside;
    std::vector<double> insideCpu;
};

class ProgramUnderTest {
  public:
    ProgramUnderTest() {
        display_ = XOpenDisplay(nullptr);
        netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder_.path());
        // Nothing listens there: the automatic update check stays on this machine.
        env.insert("GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json");
        glimmet_.setProcessEnvironment(env);
        // Another build of the program may be compared against this one's.
        glimmet_.start(qEnvironmentVariable("GLIMMET_BENCH_BINARY", GLIMMET_BINARY), {"--autostart"});
        glimmet_.waitForStarted(5000);
        const QDeadlineTimer deadline(10000);
        while (!log_.contains("Selection coordinator started") && !deadline.hasExpired()) {
            spinEvents(20);
            log_ += glimmet_.readAllStandardError();
        }
        spinEvents(500);
    }
    ~ProgramUnderTest() {
        glimmet::rig::signalProcess(glimmet_, SIGTERM);
        glimmet_.waitForFinished(5000);
        XCloseDisplay(display_);
    }

    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    // The palette's default hotkey, Ctrl+Alt+C; it fires when C goes up.
    void paletteHotkey() {
        key(XK_Control_L, true);
        key(XK_Alt_L, true);
        key(XK_c, true);
        key(XK_c, false);
        key(XK_Alt_L, false);
        key(XK_Control_L, false);
    }

    // Runs one gesture, whose last event is the mouse-up, and waits for the capsule's window to be
    // mapped; the milliseconds from the mouse-up, or nothing when no capsule came.
    std::optional<double> measure(const std::function<void()>& gesture, Split& split, bool palette = false) {
        drainXEvents();
        gesture();
        const auto mouseUp = BenchClock::now();
        const QDeadlineTimer deadline(2000);
        std::optional<double> elapsed;
        while (!elapsed && !deadline.hasExpired()) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // Timed on arrival: the ownership check's requests queue behind the window manager's
                // work on the frame it has just mapped, which takes several milliseconds.
                const auto arrived = BenchClock::now();
                if (event.type == MapNotify && belongsToGlimmet(event.xmap.window, 2)) {
                    elapsed = std::chrono::duration<double, std::milli>(arrived - mouseUp).count();
                    break;
                }
            }
            if (!elapsed) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        }
        spinEvents(50);
        log_ += glimmet_.readAllStandardError();
        const QRegularExpression timing("Capture timings[^\n]*totalMs=([0-9.]+)");
        QRegularExpressionMatch last;
        for (auto it = timing.globalMatch(log_); it.hasNext();) {
            last = it.next();
        }
        const QRegularExpression shown(QString(palette ? "Palette" : "Capsule") +
                                       " timings[^\n]*totalMs=([0-9.]+) mainCpuMs=([0-9.]+)");
        QRegularExpressionMatch lastShown;
        for (auto it = shown.globalMatch(log_); it.hasNext();) {
            lastShown = it.next();
        }
        if (elapsed && lastShown.hasMatch()) {
            split.inside.push_back(lastShown.captured(1).toDouble());
            split.insideCpu.push_back(lastShown.captured(2).toDouble());
        }
        if (elapsed) {
            split.total.push_back(*elapsed);
            if (last.hasMatch()) {
                split.capture.push_back(last.captured(1).toDouble());
                split.timingLines.push_back(last.captured(0).toStdString());
            }
        }
        if (!elapsed && qEnvironmentVariableIsSet("GLIMMET_BENCH_LOG")) {
            std::cerr << log_.toStdString() << "\n";
        }
        log_.clear();
        if (palette) {
            key(XK_Escape, true);
            key(XK_Escape, false);
        } else {
            // A click on the empty desktop closes the capsule.
            QProcess::execute("xdotool", {"mousemove", "1200", "1000", "click", "1"});
        }
        return elapsed;
    }

  private:
    void drainXEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    bool belongsToGlimmet(::Window window, int depth) {
        return windowBelongsToProcess(display_, netWmPid_, window, static_cast<long>(glimmet_.processId()),
                                      depth);
    }

    QTemporaryDir folder_;
    QProcess glimmet_;
    QByteArray log_;
    Display* display_ = nullptr;
    Atom netWmPid_ = None;
};

ProgramUnderTest& program() {
    static ProgramUnderTest instance;
    return instance;
}

struct WindowPlace {
    int x = 0;
    int y = 0;
    QString id;
};

// Starts a program and waits for its window; where the window is.
std::optional<WindowPlace> launch(QProcess& process, const QString& name, const QStringList& arguments) {
    process.start(name, arguments);
    if (!process.waitForStarted(5000)) {
        return std::nullopt;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())});
        search.waitForFinished(5000);
        const QString window =
            QString::fromUtf8(search.readAllStandardOutput()).trimmed().section('\n', 0, 0);
        if (!window.isEmpty()) {
            QProcess::execute("xdotool", {"windowactivate", "--sync", window});
            spinEvents(800);
            QProcess geometry;
            geometry.start("xdotool", {"getwindowgeometry", "--shell", window});
            geometry.waitForFinished(5000);
            WindowPlace found;
            found.id = window;
            for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n')) {
                if (line.startsWith("X=")) {
                    found.x = line.mid(2).toInt();
                } else if (line.startsWith("Y=")) {
                    found.y = line.mid(2).toInt();
                }
            }
            return found;
        }
        spinEvents(50);
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double planMilliseconds(const std::string& text) {
    SelectionContext context;
    context.text = text;
    context.analysis = TextContextDetector::analyzeWithoutFiles(text);
    const AppConfig config = AppConfig::defaultConfig();
    const auto start = BenchClock::now();
    for (int i = 0; i < 100; ++i) {
        benchmark::DoNotOptimize(ActionRegistry::buildPlan(context, config, true));
    }
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count() / 100;
}

void report(const char* name, const Split& split, double waitMs, const std::string& text) {
    const double total = median(split.total);
    const double capture = median(split.capture);
    std::cout << name << ": " << split.total.size() << " runs, median " << total
              << " ms from the gesture's last event to the window mapped = gesture wait " << waitMs
              << " ms + capture " << capture << " ms (median of the timing lines) + plan, show and map "
              << std::max(total - waitMs - capture, 0.0) << " ms";
    if (!text.empty()) {
        std::cout << " (the plan alone " << planMilliseconds(text) << " ms)";
    }
    std::cout << "\n";
    if (!split.timingLines.empty()) {
        std::cout << "  e.g. " << split.timingLines[split.timingLines.size() / 2] << "\n";
    }
    if (!split.inside.empty()) {
        std::cout << "  inside the program (its timing lines): to the first frame, median "
                  << median(split.inside) << " ms; main thread CPU over that span, median "
                  << median(split.insideCpu) << " ms\n";
    }
}

void runGestures(benchmark::State& state, const std::function<void(ProgramUnderTest&)>& gesture,
                 Split& split) {
    ProgramUnderTest& p = program();
    for (auto _ : state) {
        // PRIMARY's change now and then reaches the program after the trigger: such a round is
        // silent, and the gesture is made again.
        std::optional<double> elapsed;
        for (int attempt = 0; attempt < 5 && !elapsed; ++attempt) {
            elapsed = p.measure([&] { gesture(p); }, split);
            state.PauseTiming();
            spinEvents(600);  // past the double-click interval
            state.ResumeTiming();
        }
        if (!elapsed) {
            state.SkipWithError("no capsule within 2 s, five times");
            break;
        }
        state.SetIterationTime(*elapsed / 1000.0);
    }
}

Split xtermSplit;
Split gtkSplit;
Split paletteSplit;

void BM_DoubleClickInXterm(benchmark::State& state) {
    program();
    static QProcess xterm;
    static const auto window =
        launch(xterm, "xterm",
               {"-geometry", "60x6+200+300", "-e", "sh", "-c", "echo 'selectme selectme'; exec sleep 3000"});
    if (!window) {
        state.SkipWithError("no xterm");
        return;
    }
    runGestures(
        state,
        [&](ProgramUnderTest& p) {
            // xdotool places the pointer and presses; the last release is ours, timed here.
            QProcess::execute("xdotool", {"mousemove", "--window", window->id, "20", "8", "click", "1",
                                          "sleep", "0.08", "mousedown", "1"});
            p.button(false);
        },
        xtermSplit);
}
BENCHMARK(BM_DoubleClickInXterm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(55)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_DragInGtkTextView(benchmark::State& state) {
    program();
    static QTemporaryDir folder;
    static QProcess zenity;
    static const auto window = [] {
        QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.freedesktop.DBus.Properties", "Set");
        set << QString("org.a11y.Status") << QString("IsEnabled")
            << QVariant::fromValue(QDBusVariant(QVariant(true)));
        QDBusConnection::sessionBus().call(set);
        QFile out(folder.filePath("text.txt"));
        if (!out.open(QIODevice::WriteOnly)) {
            return std::optional<WindowPlace>();
        }
        out.write("Glimmet reads this line and shows its capsule");
        out.close();
        return launch(zenity, "zenity",
                      {"--text-info", "--editable", "--filename=" + folder.filePath("text.txt"), "--width",
                       "600", "--height", "300"});
    }();
    if (!window) {
        state.SkipWithError("no GTK text view");
        return;
    }
    runGestures(
        state,
        [&](ProgramUnderTest& p) {
            QProcess::execute("xdotool", {"mousemove", "--window", window->id, "20", "20", "mousedown", "1",
                                          "mousemove", "--window", window->id, "160", "20"});
            p.button(false);
        },
        gtkSplit);
}
BENCHMARK(BM_DragInGtkTextView)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(55)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The palette's hotkey over xterm: from the key's release to the palette's window mapped, and the
// program's own figure from the request reaching it to the first frame.
void BM_PaletteHotkeyOverXterm(benchmark::State& state) {
    ProgramUnderTest& p = program();
    static QProcess xterm;
    static const auto window =
        launch(xterm, "xterm", {"-geometry", "60x6+200+300", "-e", "sh", "-c", "exec sleep 3000"});
    if (!window) {
        state.SkipWithError("no xterm");
        return;
    }
    for (auto _ : state) {
        QProcess::execute("xdotool", {"windowactivate", "--sync", window->id});
        spinEvents(300);
        const auto elapsed = p.measure([&] { p.paletteHotkey(); }, paletteSplit, true);
        spinEvents(400);
        if (!elapsed) {
            state.SkipWithError("no palette within 2 s");
            break;
        }
        state.SetIterationTime(*elapsed / 1000.0);
    }
}
BENCHMARK(BM_PaletteHotkeyOverXterm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The double-click waits 16 ms for a third click; a drag's trigger has no wait at the default
    // debounce.
    glimmet::report("xterm double-click", glimmet::xtermSplit, 16, "selectme");
    glimmet::report("GTK drag", glimmet::gtkSplit, 0, "limmet reads this lin");
    glimmet::report("palette hotkey", glimmet::paletteSplit, 0, "");
    benchmark::Shutdown();
    return 0;
}

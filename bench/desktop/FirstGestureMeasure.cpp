// The first gesture of a session against the warm ones, with the fonts this machine has and with a
// bare set side by side: each fresh start of the program (the two font sets in turn) waits a while,
// then double-clicks a word in xterm and times, from the button's release posted through XTest, the
// capsule's window mapped (its MapNotify, seen by an X client of its own), then does the same a few
// times more. Prints per font set the first capsule, the warm ones' median, their ratio for each
// start, how late the program read the first release (its "Gesture timings" line, on the same
// monotonic clock) and its own capture-to-first-paint time. The bare set is a fontconfig
// configuration naming only the DejaVu and Noto CJK folders (with the system's rules), written by
// the measure. Needs an X server with a window manager: scripts/first-gesture-measure runs it under
// Xvfb. Arguments: fresh starts per font set (default 5), warm rounds per start (default 5).
//   GLIMMET_MEASURE_START_WAIT_SECONDS  the first gesture this long after the program's start
//                                       (default 4)
//   GLIMMET_MEASURE_FONT_SETS           "desktop", "bare" or both (default "desktop,bare")
//   GLIMMET_MEASURE_ACCESSIBILITY_AFTER_SECONDS  the accessibility bus off at the start and on this
//                                       long after it (a desktop whose bus answers late); by
//                                       default it is on before the start
//   GLIMMET_MEASURE_LOG                 a path: the program's log is appended to it
#include <poll.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (Bool, Status) break the Qt headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include "bench/desktop/MeasureEvents.h"
#include "bench/desktop/WindowOfProcess.h"
#include "tests/desktop/ProcessSignals.h"
// clang-format on

namespace {

using measuring::loadAverage;
using measuring::run;
using measuring::spinEvents;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    return values[(values.size() - 1) / 2];
}

// One fresh start's figures, in milliseconds.
struct Start {
    std::optional<double> first;
    std::vector<double> warm;
    std::optional<double> firstLate;     // the first release read by the program after it was posted
    std::optional<double> firstPainted;  // the program's own capture start to first paint
    std::vector<double> warmPainted;
};

// The program, started fresh with `fontconfigFile` (empty: the machine's fonts).
class Program {
  public:
    explicit Program(const QString& fontconfigFile) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder_.path());
        env.insert("GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json");
        if (!fontconfigFile.isEmpty()) {
            env.insert("FONTCONFIG_FILE", fontconfigFile);
        }
        process_.setProcessEnvironment(env);
        process_.start(qEnvironmentVariable("GLIMMET_MEASURE_BINARY", GLIMMET_BINARY), {"--autostart"});
        process_.waitForStarted(10000);
        started_.start();
        const QDeadlineTimer deadline(15000);
        while (!log_.contains("Selection coordinator started") && !deadline.hasExpired()) {
            spinEvents(20);
            log_ += process_.readAllStandardError();
        }
    }
    ~Program() {
        glimmet::rig::signalProcess(process_, SIGTERM);
        process_.waitForFinished(10000);
        if (const QString to = qEnvironmentVariable("GLIMMET_MEASURE_LOG"); !to.isEmpty()) {
            QFile file(to);
            if (file.open(QIODevice::Append)) {
                file.write(log_ + process_.readAllStandardError());
            }
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return process_.processId(); }
    qint64 sinceStart() const { return started_.elapsed(); }

    // The last showing's lines since the previous call: how late the release at `releasedUs` was
    // read, and the program's capture-to-paint time.
    std::pair<std::optional<double>, std::optional<double>> readTimings(std::int64_t releasedUs) {
        spinEvents(30);
        const QByteArray fresh = process_.readAllStandardError();
        log_ += fresh;
        const QString text = QString::fromUtf8(fresh);
        std::optional<double> late;
        std::optional<double> painted;
        static const QRegularExpression gesture("Gesture timings: inputAtUs=([0-9]+)");
        static const QRegularExpression capsule("Capsule timings[^\n]*painted=([0-9.]+)");
        for (auto it = gesture.globalMatch(text); it.hasNext();) {
            late = static_cast<double>(it.next().captured(1).toLongLong() - releasedUs) / 1000.0;
        }
        for (auto it = capsule.globalMatch(text); it.hasNext();) {
            painted = it.next().captured(1).toDouble();
        }
        return {late, painted};
    }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    QElapsedTimer started_;
    QByteArray log_;
};

// Posts the release and waits for a window of the program to be mapped.
class Observer {
  public:
    explicit Observer(qint64 pid) : pid_(pid) {
        display_ = XOpenDisplay(nullptr);
        netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Observer() { XCloseDisplay(display_); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool valid() const { return display_ != nullptr; }

    // Milliseconds from the release to the map, none within 2 s.
    std::optional<double> releaseAndWatch() {
        drain();
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        const auto released = Clock::now();
        releasedUs_ =
            std::chrono::duration_cast<std::chrono::microseconds>(released.time_since_epoch()).count();
        while (Clock::now() < released + std::chrono::seconds(2)) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                const double at = std::chrono::duration<double, std::milli>(Clock::now() - released).count();
                if (event.type == MapNotify &&
                    windowBelongsToProcess(display_, netWmPid_, event.xmap.window, pid_, 2)) {
                    return at;
                }
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 1);
        }
        return std::nullopt;
    }

    std::int64_t releasedUs() const { return releasedUs_; }

  private:
    void drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    Display* display_ = nullptr;
    Atom netWmPid_ = None;
    qint64 pid_ = 0;
    std::int64_t releasedUs_ = 0;
};

// Turns the accessibility bus on or off, as a desktop's settings do.
void enableAccessibility(bool enabled) {
    QDBusMessage message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                          "org.freedesktop.DBus.Properties", "Set");
    message << QString("org.a11y.Status") << QString("IsEnabled")
            << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    QDBusConnection::sessionBus().call(message);
}

// A fontconfig configuration with the DejaVu and Noto CJK folders only.
QString writeBareFonts(const QTemporaryDir& folder) {
    const QString path = folder.filePath("bare-fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    QByteArray dirs;
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/noto"}) {
        dirs += QByteArray("  <dir>") + dir + "</dir>\n";
    }
    file.write(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<fontconfig>\n" +
        dirs +
        // The system's caches of those folders first: no start builds them again.
        "  <cachedir>/var/cache/fontconfig</cachedir>\n  <cachedir>" +
        folder.filePath("fontconfig-cache").toUtf8() +
        "</cachedir>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n");
    return path;
}

// One fresh start: the first gesture, then `warmRounds` more.
Start measureStart(const QString& fontconfigFile, const QString& xterm, int warmRounds, int startWaitMs,
                   int accessibilityAfterMs) {
    Start start;
    enableAccessibility(accessibilityAfterMs == 0);
    Program program(fontconfigFile);
    Observer observer(program.pid());
    if (!observer.valid()) {
        return start;
    }
    if (accessibilityAfterMs > 0) {
        spinEvents(std::max(0, accessibilityAfterMs - static_cast<int>(program.sinceStart())));
        enableAccessibility(true);
    }
    spinEvents(std::max(0, startWaitMs - static_cast<int>(program.sinceStart())));
    for (int round = 0; round <= warmRounds; ++round) {
        run("xdotool", {"windowactivate", "--sync", xterm});
        spinEvents(200);
        // The word "selectme" in the first row: xterm's cells are 6 x 13 inside a 2-pixel border.
        run("xdotool",
            {"mousemove", "--window", xterm, "17", "8", "click", "1", "sleep", "0.08", "mousedown", "1"});
        const auto mapped = observer.releaseAndWatch();
        const auto [late, painted] = program.readTimings(observer.releasedUs());
        if (round == 0) {
            start.first = mapped;
            start.firstLate = late;
            start.firstPainted = painted;
        } else if (mapped) {
            start.warm.push_back(*mapped);
            if (painted) {
                start.warmPainted.push_back(*painted);
            }
        }
        // A click on the empty desktop closes the capsule; then past the double-click interval.
        run("xdotool", {"mousemove", "1260", "1010", "click", "1"});
        spinEvents(600);
    }
    return start;
}

std::string figure(const std::optional<double>& value) {
    if (!value) {
        return "none";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

void report(const std::string& name, const std::vector<Start>& starts) {
    std::vector<double> ratios;
    std::cout << name << ":\n";
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const Start& start = starts[i];
        const double warm = median(start.warm);
        std::optional<double> ratio;
        if (start.first && warm > 0) {
            ratio = *start.first / warm;
            ratios.push_back(*ratio);
        }
        std::cout << "  start " << i + 1 << ": first " << figure(start.first) << " ms, warm " << figure(warm)
                  << " ms (median of " << start.warm.size() << "), first / warm " << figure(ratio)
                  << "; first release read " << figure(start.firstLate)
                  << " ms after it was posted; inside the program first " << figure(start.firstPainted)
                  << " ms, warm " << figure(median(start.warmPainted)) << " ms\n";
    }
    if (!ratios.empty()) {
        std::cout << "  first / warm: median " << figure(median(ratios)) << ", max "
                  << figure(*std::ranges::max_element(ratios)) << ", min "
                  << figure(*std::ranges::min_element(ratios)) << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int warmRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int startWaitMs = 1000 * (qEnvironmentVariableIsSet("GLIMMET_MEASURE_START_WAIT_SECONDS")
                                        ? qEnvironmentVariableIntValue("GLIMMET_MEASURE_START_WAIT_SECONDS")
                                        : 4);
    const QStringList sets =
        qEnvironmentVariable("GLIMMET_MEASURE_FONT_SETS", "desktop,bare").split(',', Qt::SkipEmptyParts);

    // The accessibility bus on, as a desktop has it (the program counts its capture as active once
    // it answers), from the start or from a while after it.
    const int accessibilityAfterMs =
        1000 * qEnvironmentVariableIntValue("GLIMMET_MEASURE_ACCESSIBILITY_AFTER_SECONDS");

    QTemporaryDir folder;
    const QString bare = writeBareFonts(folder);
    if (bare.isEmpty()) {
        std::cerr << "first-gesture measure: cannot write the bare font configuration\n";
        return 1;
    }
    const auto fontFiles = [](const QString& configuration) {
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!configuration.isEmpty()) {
            env.insert("FONTCONFIG_FILE", configuration);
        }
        list.setProcessEnvironment(env);
        list.start("fc-list", {":", "file"});
        list.waitForFinished(60000);
        return list.readAllStandardOutput().count('\n');
    };

    QProcess xterm;
    xterm.start("xterm", {"-geometry", "60x6+200+60", "-e", "sh", "-c",
                          "printf 'selectme and more\\n'; exec sleep 3000"});
    QString window;
    for (const QDeadlineTimer deadline(15000); window.isEmpty() && !deadline.hasExpired(); spinEvents(50)) {
        window = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(xterm.processId())})
                     .section('\n', 0, 0);
    }
    spinEvents(800);
    if (window.isEmpty()) {
        std::cerr << "first-gesture measure: xterm did not come up\n";
        return 1;
    }

    std::map<QString, std::vector<Start>> results;
    const std::string loadBefore = loadAverage();
    for (int i = 0; i < starts; ++i) {
        for (const QString& set : sets) {
            results[set].push_back(measureStart(set == "bare" ? bare : QString(), window, warmRounds,
                                                startWaitMs, accessibilityAfterMs));
        }
    }
    std::cout << "The first capsule of a fresh start against the warm ones, from the double-click's release "
                 "in xterm to the capsule's window mapped ("
              << starts << " starts per font set, " << warmRounds << " warm rounds each, the first gesture "
              << startWaitMs / 1000 << " s after the start, the accessibility bus on "
              << (accessibilityAfterMs > 0 ? std::to_string(accessibilityAfterMs / 1000) + " s after it"
                                           : std::string("before it"))
              << "; load average before " << loadBefore << ", after " << loadAverage() << "):\n";
    for (const QString& set : sets) {
        report(set.toStdString() + " fonts (" + std::to_string(fontFiles(set == "bare" ? bare : QString())) +
                   " font files)",
               results[set]);
    }
    xterm.kill();
    xterm.waitForFinished(5000);
    return 0;
}

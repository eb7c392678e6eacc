// What the desktop tests and measurements share to drive other programs on the X server of
// run-under-xvfb: the event loop kept turning while they wait, xdotool, and programs started with
// their first window active. Needs a QGuiApplication.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glimmet::rig {

inline constexpr int waitLimitMs = 10000;

// Keeps the event loop turning: listeners and clipboard owners of this process run on it.
inline void spin(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

inline bool spinUntil(const std::function<bool()>& condition, int limitMs = waitLimitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// For conditions that ask other programs (xdotool, the bus): checked every 25 ms rather than on
// every turn of the event loop.
inline bool pollUntil(const std::function<bool()>& condition, int limitMs = waitLimitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(25);
        QCoreApplication::processEvents();
    }
    return true;
}

// Runs a helper program while the event loop turns (it may ask this process for the clipboard);
// its output as it wrote it.
inline QString runSpinningUntrimmed(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The same, its output without the white space around it.
inline QString runSpinning(const QString& program, const QStringList& arguments) {
    return runSpinningUntrimmed(program, arguments).trimmed();
}

inline QString xdotool(const QStringList& arguments) {
    return runSpinning(QStringLiteral("xdotool"), arguments);
}

// One xdotool step, then time for this process's listeners to read what it caused.
inline QString xdotoolStep(const QStringList& arguments) {
    const QString out = xdotool(arguments);
    spin(60);
    return out;
}

// The first visible window of a process, once there is one; empty when none came.
inline QString windowOfProcess(std::int64_t pid, int limitMs = waitLimitMs) {
    QString window;
    spinUntil(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        limitMs);
    return window;
}

// The process of the active window, 0 when there is none.
inline std::int64_t activeWindowPID() {
    return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}).toLongLong();
}

// The process of the window with the keyboard focus (managed or not), 0 when there is none.
inline std::int64_t focusedWindowPID() {
    return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid")}).toLongLong();
}

// The selected text of an X selection ("primary" or "clipboard"), read with xclip, without the
// white space around it.
inline QString selectionText(const QString& selection) {
    return runSpinning(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"), selection});
}

// The same, every character of it: a copied part of a text may end in a space.
inline QString exactSelectionText(const QString& selection) {
    return runSpinningUntrimmed(QStringLiteral("xclip"),
                                {QStringLiteral("-o"), QStringLiteral("-selection"), selection});
}

// Double-clicks at a point of a window until PRIMARY holds `word`: a terminal's window shows before
// its shell has printed the line, and a click on a blank line selects nothing; a window that came
// up late over it (a first start's main window) takes the clicks unless it is raised again.
inline bool doubleClickUntilSelected(const QString& window, int x, int y, const QString& word) {
    QDeadlineTimer deadline(waitLimitMs);
    do {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                 QString::number(y)});
        xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        if (spinUntil([&] { return selectionText(QStringLiteral("primary")) == word; }, 1500)) {
            return true;
        }
    } while (!deadline.hasExpired());
    return false;
}

// A press at `from` and a release at `to`, both in `window`, with the pointer moving between at a
// hand's pace: a browser drops motion it cannot keep up with.
inline void dragInWindow(const QString& window, QPoint from, QPoint to) {
    const auto moveTo = [&](QPoint point) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
                 QString::number(point.y())});
    };
    moveTo(from);
    spin(100);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        moveTo(from + (to - from) * step / steps);
        spin(40);
    }
    spin(100);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// Programs started for a test, each with its first visible window activated; ended with it.
class Programs {
  public:
    ~Programs() {
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(waitLimitMs);
        }
    }

    // `limitMs` bounds the wait for its first window (a browser's first start is slow on a loaded machine).
    QString launch(const QString& program, const QStringList& arguments, int limitMs = waitLimitMs) {
        auto process = std::make_unique<QProcess>();
        process->start(program, arguments);
        if (!process->waitForStarted(waitLimitMs)) {
            return {};
        }
        const std::int64_t pid = process->processId();
        processes_.push_back(std::move(process));
        const QString window = windowOfProcess(pid, limitMs);
        activate(window);
        spin(300);  // the program draws its text
        return window;
    }

    // xterm showing `line`, at 40, 40.
    QString launchXterm(const QString& line) {
        return launch(QStringLiteral("xterm"),
                      {QStringLiteral("-geometry"), QStringLiteral("60x6+40+40"), QStringLiteral("-e"),
                       QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("echo '") + line + QStringLiteral("'; exec sleep 300")});
    }

    static void activate(const QString& window) {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    }

    std::int32_t lastPID() const {
        return processes_.empty() ? 0 : static_cast<std::int32_t>(processes_.back()->processId());
    }

  private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace glimmet::rig

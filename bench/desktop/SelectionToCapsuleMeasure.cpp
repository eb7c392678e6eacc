// From the button's release that ends a selection gesture in another program to the capsule's
// window mapped and to its first frame drawn, timed from outside the running program by an X client
// of its own: the release is posted through XTest, the map is the arrival of the window's
// MapNotify, and the first frame the first moment the window's pixels are more than the one colour
// the server fills a newly mapped window with (read back after each damage of the root window
// inside the capsule) that shows the capsule as it stands once settled, 0.3 s after the map (the
// same pixels, or those moved by the slide it makes under a compositor). Other pixels first (what
// was on the screen under the window, another capsule) are counted apart; a capsule whose plan the
// enrichment changed within the 0.3 s has no first frame.
// Double-clicks and drags in xterm (not on the accessibility bus) and in a GTK text view (on it);
// the rounds alternate words of different kinds and lengths and windows at the top and at the
// bottom of the screen, so the capsule's width and arrow change from one round to the next. Prints
// the medians and 90th percentiles, each round that gave no capsule with the program's own log of
// it, and the stages in between from the program's timing lines: the input's delivery (the
// release read by the program, on the same monotonic clock), the wait before the capture (the
// multi-click wait and the event loop), the capture, the plan, the layout, the map and the first
// paint. Needs an X server with a window manager and the accessibility bus:
// scripts/selection-capsule-measure runs it under Xvfb. An argument sets the rounds per gesture
// (default 21).
//   GLIMMET_MEASURE_LOAD=busy    one CPU-bound process per core at normal priority during the run
//                                (a number starts that many), in a session of their own as a build
//                                started from a terminal is; GLIMMET_MEASURE_LOAD_SESSION=shared
//                                keeps them in the measure's (see CpuLoad.h)
//   GLIMMET_MEASURE_GESTURES     the gestures to run, e.g. "xterm-double-click,gtk-drag"; "palette"
//                                (only when named) presses the palette's hotkey over xterm and times
//                                its window from the key's press, closing it with Escape
//   GLIMMET_MEASURE_QUIET_SECONDS a quiet while before each round (the program lets go of what it
//                                keeps for floating windows after 20 s and of the pages its
//                                gestures read after 2 minutes); with
//   GLIMMET_MEASURE_QUIET_ALTERNATE only before every other round: quiet and warm rounds in
//                                turn, each reported apart with their ratio
//   GLIMMET_MEASURE_START_WAIT_SECONDS the first round no sooner than this long after the program's
//                                start
//   GLIMMET_MEASURE_HOTKEY_HOLD_MS how long the hotkey's keys are held (default 30); the program
//                                opens the palette at the release
//   GLIMMET_MEASURE_LOG          "1" copies the program's log to standard error; a path appends it
//                                to that file
// A round in which the other program took no PRIMARY (it made no selection: two clicks that did
// not make a double click on a busy machine) is counted apart from a round we gave no capsule for.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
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
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (Bool, Status) break the Qt headers.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include "bench/desktop/MeasureEvents.h"
#include "bench/desktop/CpuLoad.h"
#include "bench/desktop/WindowOfProcess.h"
#include "tests/desktop/ProcessSignals.h"
// clang-format on

namespace {

using measuring::loadAverage;
using measuring::run;
using measuring::spinEvents;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value below which `share` of the values lie (nearest rank); 0.5 is the median.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

// One round's figures, from the release.
struct Round {
    double mapped = 0;
    std::optional<double> firstFrame;
    // A hotkey's: when its keys were let go, on which the program acts.
    std::optional<double> keysReleased;
};

// The stages of one showing, in the order they follow each other.
constexpr const char* kStages[] = {"delivery", "wait", "capture", "plan", "layout", "map", "paint"};

struct Figures {
    std::vector<double> mapped;
    std::vector<double> firstFrame;
    // A hotkey's, from the release of its keys.
    std::vector<double> mappedFromRelease;
    std::vector<double> firstFrameFromRelease;
    std::vector<double> capture;  // the program's own capture time
    std::vector<double> painted;  // the program's own: capture start to the capsule's first paint
    std::map<std::string, std::vector<double>> stages;
    // The stages of the first round with a capsule: with a fresh program, the session's first.
    std::map<std::string, double> firstStages;
    // Rounds without a capsule after the other program made a selection: ours.
    int missed = 0;
    // Rounds in which the other program made no selection, capsule or not.
    int unselected = 0;
    // Capsules whose first frame of more than one colour was not the settled capsule.
    int unlikeFirst = 0;
    // Capsules whose first read after the map (on the MapNotify) showed them.
    int atFirstRead = 0;
    std::vector<std::string> missedRounds;
    std::vector<std::string> selections;
    std::string loadBefore;
    std::string loadAfter;
    // With a quiet while before each round: the program's file-backed memory before it, and the
    // page faults it took from the gesture to the capsule.
    std::vector<double> fileBackedBefore;
    std::vector<double> minorFaults;
    std::vector<double> majorFaults;
    // KiB each file brought back into memory over those rounds.
    std::map<std::string, long> faultedIn;
};

// The process's page faults so far: minor, major (fields 10 and 12 of /proc/<pid>/stat).
std::pair<long, long> pageFaults(qint64 pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The command name, in parentheses, may hold spaces: count from its end.
    std::istringstream fields(stat.substr(std::min(stat.rfind(')') + 2, stat.size())));
    std::vector<std::string> values;
    for (std::string value; fields >> value && values.size() < 10;) {
        values.push_back(value);
    }
    return values.size() < 10 ? std::pair{0L, 0L} : std::pair{std::stol(values[7]), std::stol(values[9])};
}

// The resident KiB of each file the process maps (summed over its mappings).
std::map<std::string, long> residentPerFile(qint64 pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> sizes;
    std::string name;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && !first.ends_with(':')) {
            std::string skip;
            fields >> skip >> skip >> skip >> skip;
            name.clear();
            std::getline(fields >> std::ws, name);
        } else if (first == "Rss:" && name.starts_with('/')) {
            long kib = 0;
            fields >> kib;
            sizes[name] += kib;
        }
    }
    return sizes;
}

// The process's file-backed resident memory, in MiB.
double fileBackedMiB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("RssFile:")) {
            return std::stod(line.substr(8)) / 1024;
        }
    }
    return 0;
}

// The program under measure, started at login (no window of its own until a capsule).
class Program {
  public:
    Program() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", folder_.path());
        // Nothing listens there: the automatic update check stays on this machine.
        env.insert("GLIMMET_UPDATE_URL", "http://127.0.0.1:9/latest.json");
        process_.setProcessEnvironment(env);
        // Another build of the program may be measured in its place.
        process_.start(qEnvironmentVariable("GLIMMET_MEASURE_BINARY", GLIMMET_BINARY), {"--autostart"});
        process_.waitForStarted(10000);
        started_.start();
        const QDeadlineTimer deadline(15000);
        while (!log_.contains("Selection coordinator started") && !deadline.hasExpired()) {
            spinEvents(20);
            log_ += process_.readAllStandardError();
        }
        spinEvents(500);
        log_.clear();
    }
    ~Program() {
        glimmet::rig::signalProcess(process_, SIGTERM);
        process_.waitForFinished(10000);
    }

    std::int64_t pid() const { return process_.processId(); }
    qint64 sinceStart() const { return started_.elapsed(); }

    // The program's own timing lines since the last call; `releasedUs` is the release on the
    // monotonic clock the program's "Gesture timings" line uses too. Returns the round's log.
    QByteArray readTimings(Figures& figures, std::optional<std::int64_t> releasedUs) {
        spinEvents(30);
        log_ += process_.readAllStandardError();
        const QRegularExpression capture("Capture timings[^\n]*totalMs=([0-9.]+)");
        const QRegularExpression capsule("Capsule timings[^\n]*painted=([0-9.]+)");
        // The palette's opening, from the hotkey's release read by the program.
        const QRegularExpression palette("Palette timings: captured=([0-9.]+)[^\n]* painted=([0-9.]+)");
        const QRegularExpression gesture(
            "Gesture timings: inputAtUs=([0-9]+)(?: lagMs=[0-9]+)? startedMs=[0-9.]+ firedMs=([0-9.]+) "
            "capturedMs=([0-9.]+)");
        const QRegularExpression stages(
            "Capsule stages: plan=([0-9.]+) layout=([0-9.]+) map=([0-9.]+) paint=([0-9.]+)");
        for (auto it = capture.globalMatch(log_); it.hasNext();) {
            figures.capture.push_back(it.next().captured(1).toDouble());
        }
        for (auto it = capsule.globalMatch(log_); it.hasNext();) {
            figures.painted.push_back(it.next().captured(1).toDouble());
        }
        for (auto it = palette.globalMatch(log_); it.hasNext();) {
            const auto found = it.next();
            figures.capture.push_back(found.captured(1).toDouble());
            figures.painted.push_back(found.captured(2).toDouble());
        }
        // One showing per round: its last lines count.
        const bool first = releasedUs && figures.firstStages.empty();
        const auto note = [&](const char* stage, double ms) {
            figures.stages[stage].push_back(ms);
            if (first) {
                figures.firstStages[stage] = ms;
            }
        };
        if (const auto found = lastMatch(gesture); found && releasedUs) {
            const double inputMs =
                static_cast<double>(found->captured(1).toLongLong() - *releasedUs) / 1000.0;
            const double fired = found->captured(2).toDouble();
            note("delivery", inputMs);
            note("wait", fired);
            note("capture", found->captured(3).toDouble() - fired);
        }
        if (const auto found = lastMatch(stages)) {
            note("plan", found->captured(1).toDouble());
            note("layout", found->captured(2).toDouble());
            note("map", found->captured(3).toDouble());
            note("paint", found->captured(4).toDouble());
        }
        if (const QString to = qEnvironmentVariable("GLIMMET_MEASURE_LOG"); to == "1") {
            std::cerr << log_.toStdString();
        } else if (!to.isEmpty()) {
            QFile file(to);
            if (file.open(QIODevice::Append)) {
                file.write(log_);
            }
        }
        return std::exchange(log_, {});
    }

  private:
    std::optional<QRegularExpressionMatch> lastMatch(const QRegularExpression& pattern) const {
        std::optional<QRegularExpressionMatch> last;
        for (auto it = pattern.globalMatch(QString::fromUtf8(log_)); it.hasNext();) {
            last = it.next();
        }
        return last;
    }

    QTemporaryDir folder_;
    QProcess process_;
    QElapsedTimer started_;
    QByteArray log_;
};

// How long a hotkey's keys are held, in milliseconds.
int hotkeyHoldMs() {
    static const int held = qEnvironmentVariableIsSet("GLIMMET_MEASURE_HOTKEY_HOLD_MS")
                                ? qEnvironmentVariableIntValue("GLIMMET_MEASURE_HOTKEY_HOLD_MS")
                                : 30;
    return held;
}

// The X client that posts the release and watches the map and the damage.
class Observer {
  public:
    // After the map: the capsule's appearance (0.14 s) is over.
    static constexpr std::chrono::milliseconds settleTime{300};

    explicit Observer(std::int64_t programPID) : programPID_(programPID) {
        display_ = XOpenDisplay(nullptr);
        netWmPid_ = XInternAtom(display_, "_NET_WM_PID", False);
        int errorBase = 0;
        XDamageQueryExtension(display_, &damageEventBase_, &errorBase);
        XFixesQueryExtension(display_, &fixesEventBase_, &errorBase);
        // Each claim of PRIMARY: whether the program selected in made a selection in a round.
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), XA_PRIMARY,
                                   XFixesSetSelectionOwnerNotifyMask);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
        XSync(display_, False);
    }
    ~Observer() {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    // A round begins: claims of PRIMARY are counted from here.
    void beginRound() {
        drain();
        primaryClaims_ = 0;
    }

    // Whether anyone took PRIMARY since the round began (a claim for no owner does not count).
    bool primaryClaimed() {
        drain();
        return primaryClaims_ > 0;
    }

    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

    // Releases the button and waits for a window of the program to be mapped and drawn.
    std::optional<Round> releaseAndWatch() {
        return triggerAndWatch([this] { button(false); });
    }

    // Presses a hotkey and waits for a window of the program to be mapped and drawn.
    std::optional<Round> hotkeyAndWatch(const std::vector<KeySym>& keys) {
        return triggerAndWatch([this, keys] {
            // The modifiers first, then the key whose press the time counts from.
            for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
                XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keys[i]), True, CurrentTime);
            }
            XSync(display_, False);
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keys.back()), True, CurrentTime);
            XSync(display_, False);
            pendingKeyRelease_ = keys;
        });
    }

    // Waits, after `trigger` (the gesture's last input), for a window of the program to be mapped and
    // drawn.
    std::optional<Round> triggerAndWatch(const std::function<void()>& trigger) {
        drain();
        trigger();
        const auto released = Clock::now();
        releasedUs_ =
            std::chrono::duration_cast<std::chrono::microseconds>(released.time_since_epoch()).count();
        std::optional<Round> round;
        std::optional<double> keysReleased;
        ::Window capsule = 0;
        bool damaged = false;
        // The window's pixels at each damage after the map that shows more than one colour.
        std::vector<std::pair<double, Image>> frames;
        const auto deadline = released + std::chrono::milliseconds(2000);
        std::optional<Clock::time_point> settled;
        // When the window was first read after the map.
        std::optional<double> firstRead;
        while (Clock::now() < (settled ? *settled : deadline)) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // Timed on arrival: the ownership check's requests queue behind the window manager's
                // work on the frame it has just mapped, which takes several milliseconds.
                const double arrived = millisecondsSince(released);
                notePrimaryClaim(event);
                if (!round && event.type == MapNotify && belongsToProgram(event.xmap.window, 2)) {
                    round = Round{arrived, std::nullopt, std::nullopt};
                    capsule = event.xmap.window;
                    damaged = true;
                    settled = Clock::now() + settleTime;
                } else if (event.type == damageEventBase_ + XDamageNotify) {
                    damaged = true;
                }
            }
            // The server fills a new window with one colour; the program's frame is more than that.
            if (round && damaged) {
                damaged = false;
                Image image = imageOf(capsule);
                const double at = millisecondsSince(released);
                firstRead = firstRead.value_or(at);
                if (image && isVaried(image.get())) {
                    frames.emplace_back(at, std::move(image));
                }
            }
            if (!pendingKeyRelease_.empty() && millisecondsSince(released) > hotkeyHoldMs()) {
                for (auto key = pendingKeyRelease_.rbegin(); key != pendingKeyRelease_.rend(); ++key) {
                    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
                }
                XFlush(display_);
                keysReleased = millisecondsSince(released);
                pendingKeyRelease_.clear();
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 1);
        }
        if (!pendingKeyRelease_.empty()) {
            for (auto key = pendingKeyRelease_.rbegin(); key != pendingKeyRelease_.rend(); ++key) {
                XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
            }
            XFlush(display_);
            pendingKeyRelease_.clear();
        }
        firstVariedUnlike_ = false;
        firstReadShowedIt_ = false;
        if (round) {
            round->keysReleased = keysReleased;
            // The first frame is the first that shows the settled capsule: pixels that were on the
            // screen under the window, or a frame of another capsule, are not it.
            const Image now = imageOf(capsule);
            const std::vector<bool> body =
                now ? bodyMask(capsule, now->width, now->height) : std::vector<bool>{};
            for (const auto& [at, image] : frames) {
                if (now && alike(image.get(), now.get(), body)) {
                    round->firstFrame = at;
                    firstReadShowedIt_ = firstRead == at;
                    break;
                }
                firstVariedUnlike_ = true;
            }
        }
        return round;
    }

    // Whether the last round's capsule first showed more than one colour in a frame that was not
    // the settled capsule.
    bool firstVariedFrameWasUnlike() const { return firstVariedUnlike_; }
    // Whether the first read of the window after its map showed the settled capsule.
    bool firstReadShowedIt() const { return firstReadShowedIt_; }

    // The last release on the monotonic clock, in microseconds.
    std::int64_t releasedUs() const { return releasedUs_; }

  private:
    void drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            notePrimaryClaim(event);
        }
    }

    void notePrimaryClaim(const XEvent& event) {
        if (event.type == fixesEventBase_ + XFixesSelectionNotify &&
            reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).owner != None) {
            ++primaryClaims_;
        }
    }

    struct ImageRelease {
        void operator()(XImage* image) const { XDestroyImage(image); }
    };
    using Image = std::unique_ptr<XImage, ImageRelease>;

    // No picture where the window went (or is going) as it is read: the server answers BadMatch for
    // a window that is not viewable, and Xlib's default handler would end the measure.
    Image imageOf(::Window window) {
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes(display_, window, &attributes) == 0 || attributes.width < 1 ||
            attributes.height < 1 || attributes.map_state != IsViewable) {
            return nullptr;
        }
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Image image(XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
        XSetErrorHandler(previous);
        return image;
    }

    static bool isVaried(XImage* image) {
        const unsigned long first = XGetPixel(image, 0, 0);
        for (int y = 0; y < image->height; y += 2) {
            for (int x = 0; x < image->width; x += 2) {
                if (XGetPixel(image, x, y) != first) {
                    return true;
                }
            }
        }
        return false;
    }

    // The same pixels, or the same moved by the slide of the capsule's appearance under a
    // compositor (it starts a few pixels towards the selection).
    // Only the pixels of the window's body count: without a compositor the window is cut to its
    // body, and a read of its box holds what lies beneath around it, which the program selected in
    // may draw again at any time.
    static bool alike(XImage* frame, XImage* settled, const std::vector<bool>& body) {
        if (frame->width != settled->width || frame->height != settled->height) {
            return false;
        }
        const auto inBody = [&](int x, int y) {
            return body.empty() ||
                   body[static_cast<std::size_t>(y) * static_cast<std::size_t>(settled->width) +
                        static_cast<std::size_t>(x)];
        };
        for (const int dy : {0, 4, -4}) {
            bool same = true;
            for (int y = std::max(0, dy); same && y < frame->height + std::min(0, dy); ++y) {
                for (int x = 0; same && x < frame->width; ++x) {
                    same = !inBody(x, y - dy) || XGetPixel(frame, x, y) == XGetPixel(settled, x, y - dy);
                }
            }
            if (same) {
                return true;
            }
        }
        return false;
    }

    // The window's bounding shape as a mask of its box; empty where the server gives none.
    std::vector<bool> bodyMask(::Window window, int width, int height) {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(display_, window, ShapeBounding, &count, &ordering);
        if (rectangles == nullptr) {
            return {};
        }
        std::vector<bool> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
        for (int i = 0; i < count; ++i) {
            const XRectangle& r = rectangles[i];
            for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(height, r.y + r.height); ++y) {
                for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(width, r.x + r.width); ++x) {
                    mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] = true;
                }
            }
        }
        XFree(rectangles);
        return mask;
    }

    bool belongsToProgram(::Window window, int depth) {
        return windowBelongsToProcess(display_, netWmPid_, window, static_cast<long>(programPID_), depth);
    }

    const std::int64_t programPID_;
    Display* display_ = nullptr;
    Atom netWmPid_ = None;
    int damageEventBase_ = 0;
    int fixesEventBase_ = 0;
    int primaryClaims_ = 0;
    Damage damage_ = 0;
    std::int64_t releasedUs_ = 0;
    // A hotkey's keys still held: released a moment after the press, as a person does.
    std::vector<KeySym> pendingKeyRelease_;
    bool firstVariedUnlike_ = false;
    bool firstReadShowedIt_ = false;
};

// A window of another program to select in, and where it is.
struct Target {
    QString window;
};

std::optional<Target> launch(QProcess& process, const QString& program, const QStringList& arguments) {
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return std::nullopt;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const QString window =
            run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())})
                .section('\n', 0, 0);
        if (!window.isEmpty()) {
            spinEvents(800);
            return Target{window};
        }
        spinEvents(50);
    }
    return std::nullopt;
}

// A gesture in a window: everything up to the last release, which the observer posts.
struct Gesture {
    QString name;
    // For GLIMMET_MEASURE_GESTURES.
    QString key;
    // Places the pointer and presses, given the round.
    std::function<void(const Target&, int round)> prepare;
    std::vector<Target> targets;
    // A hotkey in place of the button's release (the palette's): its keysyms, the key last.
    std::vector<KeySym> hotkey = {};
};

void measureRound(Program& program, Observer& observer, const Gesture& gesture, int round, Figures& figures,
                  bool warmRound);

// With GLIMMET_MEASURE_QUIET_ALTERNATE, every other round (the first included) follows a quiet
// while and goes into `quietFigures`, the others come right after a round and go into `figures`:
// the quiet and the warm case under the same load of the moment.
void measure(Program& program, Observer& observer, const Gesture& gesture, int rounds, Figures& figures,
             Figures& quietFigures) {
    const bool alternate = qEnvironmentVariableIsSet("GLIMMET_MEASURE_QUIET_ALTERNATE");
    figures.loadBefore = loadAverage();
    quietFigures.loadBefore = figures.loadBefore;
    for (int round = 0; round < rounds * (alternate ? 2 : 1); ++round) {
        const bool quietRound = alternate && round % 2 == 0;
        Figures& into = quietRound ? quietFigures : figures;
        measureRound(program, observer, gesture, round, into, alternate && !quietRound);
    }
    figures.loadAfter = loadAverage();
    quietFigures.loadAfter = figures.loadAfter;
}

void measureRound(Program& program, Observer& observer, const Gesture& gesture, int round, Figures& figures,
                  bool warmRound) {
    {
        const Target& target = gesture.targets[static_cast<std::size_t>(round) % gesture.targets.size()];
        run("xdotool", {"windowactivate", "--sync", target.window});
        spinEvents(200);
        const int quietSeconds =
            warmRound ? 0 : qEnvironmentVariableIntValue("GLIMMET_MEASURE_QUIET_SECONDS");
        if (quietSeconds > 0) {
            // Long enough for the program to hand back what a quiet while lets go.
            spinEvents(quietSeconds * 1000);
            figures.fileBackedBefore.push_back(fileBackedMiB(program.pid()));
        }
        const auto filesBefore =
            quietSeconds > 0 ? residentPerFile(program.pid()) : std::map<std::string, long>{};
        const auto faultsBefore = pageFaults(program.pid());
        observer.beginRound();
        gesture.prepare(target, round);
        const auto figure =
            gesture.hotkey.empty() ? observer.releaseAndWatch() : observer.hotkeyAndWatch(gesture.hotkey);
        figures.unlikeFirst += observer.firstVariedFrameWasUnlike() ? 1 : 0;
        figures.atFirstRead += observer.firstReadShowedIt() ? 1 : 0;
        // Without a capsule the watch waited 2 s: a claim the release made has come by now. A hotkey
        // needs no new selection.
        const bool selected = !gesture.hotkey.empty() || observer.primaryClaimed();
        if (quietSeconds > 0) {
            const auto faultsAfter = pageFaults(program.pid());
            figures.minorFaults.push_back(static_cast<double>(faultsAfter.first - faultsBefore.first));
            figures.majorFaults.push_back(static_cast<double>(faultsAfter.second - faultsBefore.second));
            for (const auto& [name, kib] : residentPerFile(program.pid())) {
                const auto before = filesBefore.find(name);
                figures.faultedIn[name] += kib - (before == filesBefore.end() ? 0 : before->second);
            }
        }
        if (figure) {
            figures.mapped.push_back(figure->mapped);
            if (figure->firstFrame) {
                figures.firstFrame.push_back(*figure->firstFrame);
            }
            // Released before the map: a window mapped while the keys were still held acted on the press.
            if (figure->keysReleased && *figure->keysReleased <= figure->mapped) {
                figures.mappedFromRelease.push_back(figure->mapped - *figure->keysReleased);
                if (figure->firstFrame) {
                    figures.firstFrameFromRelease.push_back(*figure->firstFrame - *figure->keysReleased);
                }
            }
        }
        if (!selected) {
            ++figures.unselected;
        } else if (!figure) {
            ++figures.missed;
        }
        if (figures.selections.size() < 4) {
            figures.selections.push_back(
                run("xclip", {"-o", "-selection", "primary"}).left(40).toStdString());
        }
        const QByteArray log =
            program.readTimings(figures, figure ? std::optional(observer.releasedUs()) : std::nullopt);
        if (!figure || !selected) {
            // The program's own account of the round (its log never holds the selected text).
            // And what PRIMARY holds (the fixture's own words).
            const QString primary = run("xclip", {"-o", "-selection", "primary"}).left(40);
            const std::string what = selected ? "no capsule"
                                     : figure ? "no selection made (PRIMARY not claimed), a capsule"
                                              : "no selection made (PRIMARY not claimed), no capsule";
            figures.missedRounds.push_back(what + " in round " + std::to_string(round + 1) + " (" +
                                           target.window.toStdString() + "), PRIMARY [" +
                                           primary.toStdString() + "]:\n" + log.toStdString());
        }
        if (gesture.hotkey.empty()) {
            // A click on the empty desktop closes the capsule; then past the double-click interval.
            run("xdotool", {"mousemove", "1260", "1010", "click", "1"});
        } else {
            run("xdotool", {"key", "Escape"});
        }
        spinEvents(600);
    }
}

void report(const Gesture& gesture, const Figures& figures) {
    const double mapped = median(figures.mapped);
    const double frame = median(figures.firstFrame);
    std::cout << gesture.name.toStdString() << ": " << figures.mapped.size() << " capsules, "
              << figures.missed << " rounds without one after a selection, " << figures.unselected
              << " rounds in which the program selected in made no selection; from the "
              << (gesture.hotkey.empty() ? "release" : "hotkey's press") << ": mapped " << mapped
              << " ms (p90 " << percentile(figures.mapped, 0.9) << "), first frame " << frame << " ms (p90 "
              << percentile(figures.firstFrame, 0.9) << "; medians; first frame after the map "
              << std::max(frame - mapped, 0.0) << " ms; in " << figures.unlikeFirst
              << " rounds the window showed other pixels first, in " << figures.atFirstRead
              << " the first read after the map showed it). Inside the program: capture "
              << median(figures.capture)
              << " ms, capture start (the palette: the hotkey's release) to first paint "
              << median(figures.painted) << " ms\n";
    if (!figures.mappedFromRelease.empty()) {
        std::cout << "  from the keys' release, on which the program acts: mapped "
                  << median(figures.mappedFromRelease) << " ms (p90 "
                  << percentile(figures.mappedFromRelease, 0.9) << "), first frame "
                  << median(figures.firstFrameFromRelease) << " ms (p90 "
                  << percentile(figures.firstFrameFromRelease, 0.9) << "; medians)\n";
    }
    std::cout << "  load average before " << figures.loadBefore << ", after " << figures.loadAfter << "\n";
    std::cout << "  stages, median / p90 ms:";
    for (const char* stage : kStages) {
        const auto found = figures.stages.find(stage);
        if (found != figures.stages.end()) {
            std::cout << " " << stage << " " << median(found->second) << " / "
                      << percentile(found->second, 0.9);
        }
    }
    std::cout << "\n";
    for (const auto& missed : figures.missedRounds) {
        std::cout << "  " << missed;
    }
    if (!figures.minorFaults.empty()) {
        std::cout << "  after a quiet while: file-backed before the round "
                  << median(figures.fileBackedBefore) << " MiB, page faults from the gesture to the capsule "
                  << median(figures.minorFaults) << " minor (p90 " << percentile(figures.minorFaults, 0.9)
                  << "), " << median(figures.majorFaults) << " major (medians)\n";
        std::vector<std::pair<long, std::string>> files;
        for (const auto& [name, kib] : figures.faultedIn) {
            files.emplace_back(kib, name);
        }
        std::ranges::sort(files, std::greater{});
        std::cout << "  brought back over those rounds (KiB):";
        for (std::size_t i = 0; i < std::min<std::size_t>(files.size(), 8); ++i) {
            std::cout << " " << files[i].second.substr(files[i].second.rfind('/') + 1) << " "
                      << files[i].first;
        }
        std::cout << "\n";
    }
    if (!figures.mapped.empty()) {
        // The program's first capsule of the run comes in the first gesture's first round.
        std::cout << "  first round: mapped " << figures.mapped.front() << " ms"
                  << (figures.firstFrame.empty()
                          ? std::string()
                          : ", first frame " + std::to_string(figures.firstFrame.front()) + " ms")
                  << "; stages ms:";
        for (const char* stage : kStages) {
            if (const auto found = figures.firstStages.find(stage); found != figures.firstStages.end()) {
                std::cout << " " << stage << " " << found->second;
            }
        }
        std::cout << "\n";
    }
    std::cout << "  selections, e.g.:";
    for (const auto& selection : figures.selections) {
        std::cout << " [" << selection << "]";
    }
    std::cout << "\n";
}

int loadProcesses() {
    const QByteArray wanted = qgetenv("GLIMMET_MEASURE_LOAD");
    if (wanted == "busy") {
        return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    }
    return std::max(0, wanted.toInt());
}

// The observer's own wake-ups must not count: it asks for a short time slice (as any program may;
// kernels before 6.12 ignore it). Only this thread: the programs under measure run before it.
void shortenObserverSlice() {
    struct {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime;
        std::uint64_t deadline;
        std::uint64_t period;
    } attributes{sizeof attributes, 0, 0, 0, 0, 100'000, 0, 0};
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the children only spin.
    const CpuLoad load(loadProcesses());
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const QStringList wantedGestures =
        qEnvironmentVariable("GLIMMET_MEASURE_GESTURES").split(',', Qt::SkipEmptyParts);

    QDBusMessage enable = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                         "org.freedesktop.DBus.Properties", "Set");
    enable << QString("org.a11y.Status") << QString("IsEnabled")
           << QVariant::fromValue(QDBusVariant(QVariant(true)));
    QDBusConnection::sessionBus().call(enable);

    Program program;
    Observer observer(program.pid());

    // Three lines of different kinds: a word, an address, a long word; xterm draws 6 x 13 cells.
    const QString xtermText =
        "printf 'selectme and more\\nhttps://example.com/a/path\\ninternationalization "
        "here\\n'; exec sleep 3000";
    QProcess xtermTop;
    QProcess xtermBottom;
    const auto top = launch(xtermTop, "xterm", {"-geometry", "60x6+200+60", "-e", "sh", "-c", xtermText});
    const auto bottom =
        launch(xtermBottom, "xterm", {"-geometry", "60x6+560+860", "-e", "sh", "-c", xtermText});
    QTemporaryDir folder;
    QFile text(folder.filePath("text.txt"));
    if (!text.open(QIODevice::WriteOnly)) {
        return 1;
    }
    text.write("Glimmet reads this line\nhttps://example.com/a/path/here\ninternationalization and words\n");
    text.close();
    const QStringList zenityArguments = {
        "--text-info", "--editable", "--filename=" + text.fileName(), "--width", "500", "--height", "200"};
    QProcess gtkTop;
    QProcess gtkBottom;
    const auto gtkUpper = launch(gtkTop, "zenity", zenityArguments);
    if (gtkUpper) {
        run("xdotool", {"windowmove", gtkUpper->window, "620", "40"});
    }
    const auto gtkLower = launch(gtkBottom, "zenity", zenityArguments);
    if (gtkLower) {
        run("xdotool", {"windowmove", gtkLower->window, "100", "740"});
    }
    if (!top || !bottom || !gtkUpper || !gtkLower) {
        std::cerr << "selection-capsule measure: a program did not come up\n";
        return 1;
    }
    spinEvents(500);
    // The first round after a wait from the program's start: the session's first capsule after the
    // start-up's release of pages rather than before it.
    if (const int startWait = qEnvironmentVariableIntValue("GLIMMET_MEASURE_START_WAIT_SECONDS");
        startWait > 0) {
        spinEvents(std::max(0, startWait * 1000 - static_cast<int>(program.sinceStart())));
    }

    const auto xdotool = [](const QStringList& arguments) { run("xdotool", arguments); };
    // xterm: the cell of column c and row r, inside its 2-pixel border.
    const auto cell = [](int column, int row) {
        return std::pair{QString::number(2 + column * 6 + 3), QString::number(2 + row * 13 + 6)};
    };
    struct Word {
        int row;
        int column;
        int length;
    };
    const Word xtermWords[] = {{0, 0, 8}, {1, 0, 26}, {2, 0, 20}};
    const Gesture gestures[] = {
        {"xterm double-click",
         "xterm-double-click",
         [&](const Target& target, int round) {
             const Word& word = xtermWords[round % 3];
             const auto [x, y] = cell(word.column + 1, word.row);
             xdotool({"mousemove", "--window", target.window, x, y, "click", "1", "sleep", "0.08",
                      "mousedown", "1"});
         },
         {*top, *bottom}},
        {"xterm drag",
         "xterm-drag",
         [&](const Target& target, int round) {
             const Word& word = xtermWords[round % 3];
             const auto [x1, y] = cell(word.column, word.row);
             const auto [x2, ignored] = cell(word.column + word.length - 1, word.row);
             xdotool({"mousemove", "--window", target.window, x1, y, "mousedown", "1", "mousemove",
                      "--window", target.window, x2, y});
         },
         {*top, *bottom}},
        {"GTK double-click",
         "gtk-double-click",
         [&](const Target& target, int round) {
             const QString y = QString::number(22 + (round % 3) * 22);
             xdotool({"mousemove", "--window", target.window, "30", y, "click", "1", "sleep", "0.08",
                      "mousedown", "1"});
         },
         {*gtkUpper, *gtkLower}},
        {"GTK drag",
         "gtk-drag",
         [&](const Target& target, int round) {
             const QString y = QString::number(14 + (round % 3) * 18);
             const QString x2 = QString::number(150 + (round % 3) * 60);
             // A press inside the selection of an earlier round would drag that text away: a click
             // first puts the caret there instead.
             xdotool({"mousemove", "--window", target.window, "30", y, "click", "1", "sleep", "0.6"});
             xdotool({"mousemove", "--window", target.window, "30", y, "mousedown", "1", "mousemove",
                      "--window", target.window, "80", y, "mousemove", "--window", target.window, x2, y});
         },
         {*gtkUpper, *gtkLower}},
        {"palette by hotkey",
         "palette",
         // Over xterm, with whatever it has selected: the palette's own opening is what counts.
         [](const Target&, int) {},
         {*top, *bottom},
         {XK_Control_L, XK_Alt_L, XK_c}},
    };
    shortenObserverSlice();
    const auto wanted = [&](const Gesture& gesture) {
        // The palette only when named: the default run is the selection gestures.
        return wantedGestures.isEmpty() ? gesture.hotkey.empty() : wantedGestures.contains(gesture.key);
    };
    std::vector<Figures> figures(std::size(gestures));
    std::vector<Figures> quietFigures(std::size(gestures));
    for (std::size_t g = 0; g < std::size(gestures); ++g) {
        if (wanted(gestures[g])) {
            measure(program, observer, gestures[g], rounds, figures[g], quietFigures[g]);
        }
    }
    std::cout << "From the gesture's last release to the capsule (" << rounds
              << " rounds each; the double-click includes its 16 ms wait for a third click; "
              << (load.size() == 0 ? std::string("no added load")
                                   : std::to_string(load.size()) + " CPU-bound processes beside it, in " +
                                         (CpuLoad::sessionFromEnvironment() == CpuLoad::Session::own
                                              ? "a session of their own"
                                              : "the measure's session"))
              << "):\n";
    for (std::size_t g = 0; g < std::size(gestures); ++g) {
        if (wanted(gestures[g])) {
            if (!quietFigures[g].mapped.empty()) {
                Gesture quiet = gestures[g];
                quiet.name += " after a quiet while";
                report(quiet, quietFigures[g]);
                const double mapped = median(quietFigures[g].mapped) / median(figures[g].mapped);
                const double frame = median(quietFigures[g].firstFrame) / median(figures[g].firstFrame);
                std::cout << "  quiet / warm (medians): mapped " << mapped << ", first frame " << frame;
                if (!figures[g].firstFrameFromRelease.empty() &&
                    !quietFigures[g].firstFrameFromRelease.empty()) {
                    std::cout << "; from the keys' release: mapped "
                              << median(quietFigures[g].mappedFromRelease) /
                                     median(figures[g].mappedFromRelease)
                              << ", first frame "
                              << median(quietFigures[g].firstFrameFromRelease) /
                                     median(figures[g].firstFrameFromRelease);
                }
                std::cout << "\n";
            }
            report(gestures[g], figures[g]);
        }
    }
    for (QProcess* process : {&xtermTop, &xtermBottom, &gtkTop, &gtkBottom}) {
        process->kill();
        process->waitForFinished(5000);
    }
    return 0;
}

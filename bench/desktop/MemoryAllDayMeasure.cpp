// Memory of the running program through a day's use, on a private X server with a window manager
// (scripts/memory-all-day runs it under Xvfb). The program starts as at login (--autostart) with
// its endpoints and update feed on loopback servers of this measure, and its memory is read: its
// resident size (all, anonymous, file-backed, with the largest mappings), and, for the program and
// every process it started (the network helper), the proportional set size (Pss: a page shared
// with other processes counts for its share, what the machine gets back when they end), private
// memory and resident size, summed, and each process's Pss by kind of mapping (heap, anonymous,
// its own code, Qt, ICU, font files, memory shared with the X server, ...):
//   1. 4 s after the start;
//   2. every second of the rest after it, up to 5 minutes after the start: the largest sum of Pss,
//      the sum at 60 s, and at the end (GLIMMET_MEASURE_REST_SECONDS sets another rest; the
//      automatic update check runs 12 s after the start);
//   3. with the translation and AI endpoints on a loopback server: 4 s after the start and the
//      largest sum of every second until the start-up's release is past (the network helper
//      starts at the first request, not with the program);
//   4. 30 s after a translation, begun once the start-up's release is past: a word double-clicked
//      in xterm, the command palette on its hotkey, "translate" typed and Enter, the answer
//      streamed by the loopback server, the bubble closed; and 2 min 10 s after it, when the pages
//      its gestures read have been handed back too;
//   5. 30 s after an AI request, the same with "polish", and once more 2 min 10 s after it;
//   6. 30 s after the main window, every page shown once, is closed.
// Each figure is printed beside the one at 4 s.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/AppConfig.h"
#include "core/config/ConfigStore.h"
#include "tests/desktop/NetworkHelperProcess.h"
#include "tests/support/ScriptedHttpServer.h"

// Last: Xlib's macros (Bool, Status) break the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Past the program's releases of what its start-up ran: 3 s after the start
// (AppCoordinator::startupQuietWhile) and once the automatic update check, 12 s after it, has
// answered. The actions begin where they began when the one release came 32 s after the start.
constexpr int startupReleaseSeconds = 32;

using glimmet::testsupport::ScriptedAnswer;
using glimmet::testsupport::ScriptedHttpServer;

void spin(int ms) {
    const QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (!deadline.hasExpired());
}

bool spinUntil(const std::function<bool()>& condition, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty()) {
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void xdotool(const QStringList& arguments) {
    run("xdotool", arguments);
    spin(150);
}

struct Resident {
    double all = 0;
    double anonymous = 0;
    double file = 0;
    std::vector<std::pair<std::string, long>> largest;
};

// The process and every process it started, and theirs.
std::vector<qint64> family(qint64 pid) {
    std::vector<qint64> out{pid};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const QString tasks = QString("/proc/%1/task").arg(out[i]);
        // A process that ends meanwhile (a helper's short child) is skipped, not a failed measure.
        std::error_code ended;
        for (auto entry = std::filesystem::directory_iterator(
                 tasks.toStdString(), std::filesystem::directory_options::skip_permission_denied, ended);
             !ended && entry != std::filesystem::directory_iterator(); entry.increment(ended)) {
            QFile children(QString::fromStdString((entry->path() / "children").string()));
            if (children.open(QIODevice::ReadOnly)) {
                for (const QByteArray& child : children.readAll().simplified().split(' ')) {
                    if (!child.isEmpty()) {
                        out.push_back(child.toLongLong());
                    }
                }
            }
        }
    }
    return out;
}

// Pss, private memory and resident size of a process family, summed, in MiB.
struct Shares {
    double pss = 0;
    double privateMemory = 0;
    double resident = 0;
    int processes = 0;
    // Each process's name and Pss.
    std::string each;
    // Each process's Pss by kind of mapping, a line each; filled when asked for.
    std::string kinds;
};

// What a mapping holds, by its name in smaps: what a release can hand back differs by kind.
std::string mappingKind(const std::string& name, const std::string& program) {
    const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (name.empty()) {
        return "anonymous";
    }
    if (name == "[heap]") {
        return "heap";
    }
    if (name.starts_with('[')) {
        return "stacks and kernel";
    }
    if (has("memfd:") || has("SYSV") || name.starts_with("/dev/")) {
        return "shared with the X server";
    }
    if (name == program) {
        return "own code";
    }
    if (has("/libQt6")) {
        return "Qt";
    }
    if (has("/libicu")) {
        return "ICU";
    }
    if (has("/fonts/") || name.ends_with(".ttf") || name.ends_with(".ttc") || name.ends_with(".otf")) {
        return "font files";
    }
    if (has("/libcurl") || has("/libssl") || has("/libcrypto") || has("/libgnutls") || has("/libnghttp")) {
        return "transfer libraries";
    }
    return has(".so") ? "other libraries" : "other files";
}

// Pss of one process by kind of mapping, largest first, in MiB.
std::string kindsOf(qint64 pid) {
    std::error_code error;
    const std::string program =
        std::filesystem::read_symlink(QString("/proc/%1/exe").arg(pid).toStdString(), error).string();
    QFile smaps(QString("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return {};
    }
    std::map<std::string, long> pss;
    std::string kind;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields.isEmpty() && fields[0].contains('-') && !fields[0].endsWith(':')) {
            kind = mappingKind(fields.size() > 5 ? fields.mid(5).join(' ').toStdString() : "", program);
        } else if (line.startsWith("Pss:")) {
            pss[kind] += fields.value(1).toLong();
        }
    }
    std::vector<std::pair<std::string, long>> sorted(pss.begin(), pss.end());
    std::ranges::sort(sorted, [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (const auto& [name, kib] : sorted) {
        if (kib >= 100) {
            char figure[64];
            std::snprintf(figure, sizeof figure, "%s %.1f", name.c_str(), static_cast<double>(kib) / 1024);
            out += (out.empty() ? "" : ", ") + std::string(figure);
        }
    }
    return out;
}

Shares sharesOf(qint64 pid, bool withKinds = false) {
    Shares shares;
    std::error_code error;
    if (!std::filesystem::exists(QString("/proc/%1").arg(pid).toStdString(), error)) {
        return shares;
    }
    for (const qint64 member : family(pid)) {
        QFile rollup(QString("/proc/%1/smaps_rollup").arg(member));
        if (!rollup.open(QIODevice::ReadOnly)) {
            continue;
        }
        ++shares.processes;
        const double before = shares.pss;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const double mib = line.split(':').value(1).trimmed().split(' ').value(0).toDouble() / 1024;
            if (line.startsWith("Pss:")) {
                shares.pss += mib;
            } else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) {
                shares.privateMemory += mib;
            } else if (line.startsWith("Rss:")) {
                shares.resident += mib;
            }
        }
        QFile name(QString("/proc/%1/comm").arg(member));
        const QByteArray command =
            name.open(QIODevice::ReadOnly) ? name.readAll().trimmed() : QByteArray("?");
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.1f", shares.pss - before);
        shares.each += (shares.each.empty() ? "" : ", ") + command.toStdString() + figure;
        if (withKinds) {
            shares.kinds += "        " + command.toStdString() + " Pss by mapping: " + kindsOf(member) + "\n";
        }
    }
    return shares;
}

void printShares(const char* label, const Shares& shares) {
    std::printf("      %-52s Pss %5.1f MiB, private %5.1f, resident %5.1f (%d process%s: %s)\n", label,
                shares.pss, shares.privateMemory, shares.resident, shares.processes,
                shares.processes == 1 ? "" : "es", shares.each.c_str());
    std::printf("%s", shares.kinds.c_str());
    std::fflush(stdout);
}

Resident resident(qint64 pid) {
    Resident figure;
    QFile status(QString("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const auto value = [&] {
                return line.split(':').value(1).trimmed().split(' ').value(0).toDouble() / 1024;
            };
            if (line.startsWith("VmRSS:")) {
                figure.all = value();
            } else if (line.startsWith("RssAnon:")) {
                figure.anonymous = value();
            } else if (line.startsWith("RssFile:")) {
                figure.file = value();
            }
        }
    }
    QFile smaps(QString("/proc/%1/smaps").arg(pid));
    std::map<std::string, long> sizes;
    if (smaps.open(QIODevice::ReadOnly)) {
        std::string name;
        for (const QByteArray& line : smaps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (!fields.isEmpty() && fields[0].contains('-') && !fields[0].endsWith(':')) {
                name = fields.size() > 5 ? fields[5].toStdString() : "[anonymous]";
            } else if (line.startsWith("Rss:")) {
                sizes[name] += fields.value(1).toLong();
            }
        }
    }
    figure.largest.assign(sizes.begin(), sizes.end());
    std::ranges::sort(figure.largest, [](const auto& a, const auto& b) { return a.second > b.second; });
    figure.largest.resize(std::min<std::size_t>(figure.largest.size(), 8));
    return figure;
}

void print(const char* label, const Resident& figure, const Resident& atStart, qint64 pid = 0) {
    std::printf("%-58s %6.1f MiB (anonymous %5.1f, file-backed %5.1f); at 4 s %6.1f MiB\n", label, figure.all,
                figure.anonymous, figure.file, atStart.all);
    for (const auto& [name, kib] : figure.largest) {
        std::printf("      %7ld KiB  %s\n", kib, name.c_str());
    }
    if (pid != 0) {
        printShares("the program and what it started:", sharesOf(pid, true));
        // GLIMMET_MEASURE_SMAPS=<folder> keeps the program's smaps of each point there.
        if (const QString folder = qEnvironmentVariable("GLIMMET_MEASURE_SMAPS"); !folder.isEmpty()) {
            QString name = QString::fromUtf8(label).replace(' ', '-').replace(',', "");
            // A file of /proc tells no size: read, not copied.
            QFile smaps(QString("/proc/%1/smaps").arg(pid));
            QFile kept(folder + "/" + name + ".smaps");
            if (smaps.open(QIODevice::ReadOnly) && kept.open(QIODevice::WriteOnly)) {
                kept.write(smaps.readAll());
            }
        }
        // What only transfers need belongs in the network helper, never in the program.
        QFile maps(QString("/proc/%1/maps").arg(pid));
        const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        QByteArray found;
        for (const char* library :
             {"/libcurl", "/libssl", "/libcrypto", "/libgnutls", "/libkrb5", "/libp11-kit"}) {
            if (mapped.contains(library)) {
                found += QByteArray(library + 1) + " ";
            }
        }
        std::printf("      transfer libraries in the program: %s\n",
                    found.isEmpty() ? "none" : found.constData());
        if (const qint64 helper = glimmet::rig::networkHelperOf(pid); helper != 0) {
            std::printf("      network helper (a process of its own): %.1f MiB\n", resident(helper).all);
        } else {
            std::printf("      network helper: not running\n");
        }
    }
    std::fflush(stdout);
}

std::string sseDelta(const std::string& piece) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + piece + "\"}}]}\n\n";
}

ScriptedAnswer streamedAnswer() {
    std::vector<std::string> writes;
    for (const char* piece : {"Ein ", "Wort ", "hier."}) {
        writes.push_back(sseDelta(piece));
    }
    writes.push_back("data: [DONE]\n\n");
    return ScriptedAnswer::chunked(200, {{"Content-Type", "text/event-stream"}}, writes, true,
                                   std::chrono::milliseconds(10));
}

// Asks a top-level window to close, as its close button does.
void closeWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The program started as at login with the given settings, its log passed on with
// GLIMMET_MEASURE_LOG=1 or written to the file it names.
class Program {
  public:
    Program(const glimmet::AppConfig& config, const std::string& feedURL) {
        glimmet::ConfigStore(std::filesystem::path(configHome_.filePath("Glimmet/config.json").toStdString()))
            .save(config);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", configHome_.path());
        env_.insert("GLIMMET_UPDATE_URL", QString::fromStdString(feedURL));
        process_.setProcessEnvironment(env_);
        // "1" passes the log on; a path collects it in that file, as quietly as no log at all.
        const QString log = qEnvironmentVariable("GLIMMET_MEASURE_LOG");
        process_.setProcessChannelMode(log == "1" ? QProcess::ForwardedChannels
                                                  : QProcess::ForwardedOutputChannel);
        if (log != "1") {
            process_.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
        }
        process_.start(binary(), {"--autostart"});
        process_.waitForStarted(10000);
        started_.start();
    }
    ~Program() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    static QString binary() { return qEnvironmentVariable("GLIMMET_MEASURE_BINARY", GLIMMET_BINARY); }
    qint64 pid() const { return process_.processId(); }
    const QProcessEnvironment& environment() const { return env_; }
    // Waits until `seconds` have passed since the start.
    void waitUntil(int seconds) const { waitUntilMs(seconds * 1000); }
    void waitUntilMs(int ms) const { spin(std::max(0, ms - static_cast<int>(started_.elapsed()))); }

  private:
    QTemporaryDir configHome_;
    QProcessEnvironment env_;
    QProcess process_;
    QElapsedTimer started_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int restSeconds = qEnvironmentVariableIsSet("GLIMMET_MEASURE_REST_SECONDS")
                                ? qEnvironmentVariableIntValue("GLIMMET_MEASURE_REST_SECONDS")
                                : 300;

    ScriptedHttpServer feed;
    for (int i = 0; i < 4; ++i) {
        // A manifest the check reads whole: this version, current.
        feed.enqueue(ScriptedAnswer::json(
            200, R"({"schema_version":1,"product":"glimmet","version":"0.1.0","status":"current"})"));
    }
    std::printf("Resident memory of Glimmet started with --autostart (MiB = 1024 KiB):\n");

    // At rest with the settings of a first start.
    Resident atStart;
    {
        glimmet::AppConfig defaults = glimmet::AppConfig::defaultConfig();
        defaults.language = "en";
        const Program program(defaults, feed.baseURL() + "/latest.json");
        program.waitUntil(4);
        atStart = resident(program.pid());
        print("4 s after the start", atStart, atStart, program.pid());
        // Every second of the rest: the largest Pss of the program and what it started.
        Shares largest;
        int largestAt = 4;
        bool checked = false;
        // GLIMMET_MEASURE_EVERY_SECOND=1 prints each second's sum too: when the start-up's releases
        // come, and what the update check reads back between them.
        const bool everySecond = qEnvironmentVariableIntValue("GLIMMET_MEASURE_EVERY_SECOND") == 1;
        // GLIMMET_MEASURE_STEP_MS=<ms> reads the sum between the seconds too: what holds for less
        // than a second (the update check's pages until its release) falls between them.
        const int stepMs = std::clamp(qEnvironmentVariableIntValue("GLIMMET_MEASURE_STEP_MS"), 0, 1000);
        Shares largestStep;
        int largestStepAt = 0;
        for (int second = 5; second <= restSeconds; ++second) {
            for (int ms = (second - 1) * 1000 + stepMs; stepMs > 0 && ms < second * 1000; ms += stepMs) {
                program.waitUntilMs(ms);
                if (const Shares now = sharesOf(program.pid()); now.pss > largestStep.pss) {
                    largestStep = now;
                    largestStepAt = ms;
                }
            }
            program.waitUntil(second);
            checked = checked || !feed.requests().empty();
            Shares now = sharesOf(program.pid());
            const bool newLargest = now.pss > largest.pss;
            // The breakdown walks every mapping of each process: read only for a point printed.
            if (newLargest || second == 60) {
                now = sharesOf(program.pid(), true);
            }
            if (newLargest) {
                largest = now;
                largestAt = second;
            }
            if (second == 60) {
                printShares("60 s after the start:", now);
            }
            if (everySecond) {
                std::printf("  %3d s: Pss %.1f, private %.1f, resident %.1f MiB (%s)\n", second, now.pss,
                            now.privateMemory, now.resident, now.each.c_str());
            }
        }
        const std::string largestLabel = "the largest over the rest, at " + std::to_string(largestAt) + " s:";
        printShares(largestLabel.c_str(), largest);
        if (stepMs > 0) {
            const std::string stepLabel = "between the seconds (every " + std::to_string(stepMs) +
                                          " ms), at " + std::to_string(largestStepAt) + " ms:";
            printShares(stepLabel.c_str(), largestStep);
        }
        const std::string label = std::to_string(restSeconds) + " s after the start" +
                                  (checked ? ", update check done" : ", NO update check seen");
        print(label.c_str(), resident(program.pid()), atStart, program.pid());
    }

    // With the translation and the AI endpoint on a loopback server. The first press warms both
    // connections up (one request each, answered in order), then come the requests.
    ScriptedHttpServer endpoint;
    for (int i = 0; i < 2; ++i) {
        endpoint.enqueue(ScriptedAnswer::response(200, {}, ""));
    }
    for (int i = 0; i < 12; ++i) {
        endpoint.enqueue(streamedAnswer());
    }
    glimmet::AppConfig config = glimmet::AppConfig::defaultConfig();
    config.language = "en";
    config.translate.engine = glimmet::TranslationEngine::openAICompatible;
    config.translate.openAIBaseURL = endpoint.baseURL() + "/v1";
    config.translate.openAIModel = "scripted-model";
    config.ai.model.baseURL = endpoint.baseURL() + "/v1";
    config.ai.model.model = "scripted-model";

    QProcess xterm;
    xterm.start("xterm", {"-geometry", "60x6+200+300", "-e", "sh", "-c",
                          "printf 'selectme and more words\\n'; exec sleep 3000"});
    QString xtermWindow;
    spinUntil(
        [&] {
            xtermWindow =
                run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(xterm.processId())})
                    .section('\n', 0, 0);
            return !xtermWindow.isEmpty();
        },
        15000);
    if (xtermWindow.isEmpty()) {
        std::fprintf(stderr, "memory measure: xterm did not start\n");
        return 1;
    }
    const Program program(config, feed.baseURL() + "/latest.json");
    const qint64 pid = program.pid();
    program.waitUntil(4);
    print("with loopback endpoints, 4 s after the start", resident(pid), atStart, pid);
    // Past the start-up's releases, which hand back the program's own code too: what follows is
    // what a release after use keeps. Meanwhile the largest sum, and whether a helper ran.
    {
        Shares largest;
        int largestAt = 4;
        bool helperSeen = false;
        for (int second = 5; second <= startupReleaseSeconds + 2; ++second) {
            program.waitUntil(second);
            const Shares now = sharesOf(pid);
            helperSeen = helperSeen || now.processes > 1;
            if (now.pss > largest.pss) {
                largest = now;
                largestAt = second;
            }
        }
        const std::string label = "with loopback endpoints, the largest to " +
                                  std::to_string(startupReleaseSeconds + 2) + " s, at " +
                                  std::to_string(largestAt) + " s:";
        printShares(label.c_str(), largest);
        std::printf("      network helper before the first request: %s\n",
                    helperSeen ? "STARTED" : "never started");
    }

    // The screen at a step (ImageMagick's import), where GLIMMET_MEASURE_SHOTS names a folder.
    const auto shot = [](const QString& name) {
        if (qEnvironmentVariableIsSet("GLIMMET_MEASURE_SHOTS")) {
            run("import",
                {"-window", "root", qEnvironmentVariable("GLIMMET_MEASURE_SHOTS") + "/" + name + ".png"});
        }
    };
    // A request through the palette over a word selected in xterm.
    const auto request = [&](const QString& action, const char* label) {
        const std::size_t before = endpoint.requests().size();
        xdotool({"windowactivate", "--sync", xtermWindow});
        xdotool({"mousemove", "--window", xtermWindow, "20", "8", "click", "--repeat", "2", "--delay", "80",
                 "1"});
        spin(800);
        // The first press warms the two connections up 1.5 s later: their answers are the first two.
        spinUntil([&] { return endpoint.requests().size() >= 2; }, 5000);
        xdotool({"key", "ctrl+alt+c"});
        spin(800);
        xdotool({"type", "--delay", "30", action});
        spin(400);
        shot(action + "-palette");
        xdotool({"key", "Return"});
        const bool sent = spinUntil([&] { return endpoint.requests().size() > before; }, 15000);
        spin(2000);
        shot(action + "-answered");
        // A click on the empty desktop closes the bubble.
        xdotool({"mousemove", "1260", "1010", "click", "1"});
        spin(30000);
        const std::string text = std::string(label) + (sent ? "" : " (NO request seen)");
        print(text.c_str(), resident(pid), atStart, pid);
        const auto seen = endpoint.requests();
        for (std::size_t i = before; i < seen.size(); ++i) {
            std::printf("      request seen: %s %s\n", seen[i].method.c_str(), seen[i].target.c_str());
        }
    };
    request("translate", "30 s after a translation");
    // The pages a gesture reads stay for two minutes after the floating windows hid
    // (AppCoordinator::usedPagesQuietWhile, which this measure does not link): 10 s past it.
    spin(100000);
    print("2 min 10 s after a translation", resident(pid), atStart, pid);
    request("polish", "30 s after an AI request");
    spin(100000);
    print("2 min 10 s after an AI request", resident(pid), atStart, pid);

    // Every page of the main window once, then its close button.
    for (const char* page : {"settings", "rules", "actions", "translate", "ai", "logs"}) {
        run(Program::binary(), {QString("glimmet://") + page}, program.environment());
        spin(1500);
    }
    print("every page of the main window shown", resident(pid), atStart, pid);
    const QString window =
        run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "Glimmet"})
            .section('\n', 0, 0);
    if (!window.isEmpty()) {
        closeWindow(window.toULong());
    }
    spin(30000);
    print(window.isEmpty() ? "30 s later (NO main window found)" : "30 s after the main window closed",
          resident(pid), atStart, pid);
    xterm.kill();
    xterm.waitForFinished(5000);
    return 0;
}

// Measures one gesture's accessibility read of a GTK text view (the element under the point with
// its words and their bounds: two exchanges) over each road the reader has: through the
// accessibility bus daemon, and over the connection straight to the program. The two roads take
// turns read by read, in one process and one run, so that the load of the moment weighs on both
// alike. Prints median and p90 of each and the machine's load. Run it under
// tests/desktop/run-under-xvfb:
//   glimmet_measure_atspi_roads [ROUNDS]
//   GLIMMET_MEASURE_LOAD=busy    one CPU-bound process per core at normal priority during the run,
//                                in a session of their own (GLIMMET_MEASURE_LOAD_SESSION=shared: the
//                                measure's; see CpuLoad.h)
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/capture/AtSpiElementProbes.h"
#include "app/capture/AtSpiValues.h"
#include "app/platform/linux/AtspiAccessibility.h"
#include "bench/desktop/CpuLoad.h"

namespace glimmet {
namespace {

const std::string kFirstLine = "Hello accessible world";
const std::vector<std::string> kNames{"role",       "selectedText",  "selectedTextRange",
                                      "editable",   "focused",       "parent",
                                      "parentRole", "parentSubrole", "selectedTextBounds"};

void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return -1;
    }
    std::ranges::sort(values);
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

double loadAverage() {
    double load = -1;
    getloadavg(&load, 1);
    return load;
}

// A reader on one road, ready to read the gesture: told of the focus and of the view's parent.
struct Road {
    const char* name;
    AtspiAccessibility backend;
    std::optional<AtSpiElement> app;
    std::vector<double> readMs;
    std::int64_t exchanges = 0;
    std::int64_t direct = 0;
    int wrong = 0;

    Road(const char* name, AtspiAccessibility::Roads roads) : name(name), backend(1.0, roads) {}
};

int run(int rounds) {
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    if (!probe.waitForReadyRead(15000)) {
        std::fprintf(stderr, "the GTK text view did not start\n");
        return 1;
    }
    xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
             QStringLiteral("Glimmet text probe"), QStringLiteral("windowactivate"),
             QStringLiteral("--sync")});
    spin(500);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home"), QStringLiteral("shift+End")});
    spin(300);
    const auto pid = static_cast<std::int32_t>(probe.processId());

    Road bus("bus daemon", AtspiAccessibility::Roads::busOnly);
    Road direct("own connection", AtspiAccessibility::Roads::direct);
    std::optional<AtSpiPoint> point;
    for (Road* road : {&bus, &direct}) {
        if (!road->backend.isConnected()) {
            std::fprintf(stderr, "no accessibility bus\n");
            return 1;
        }
        road->app = road->backend.applicationElement(pid, AtSpiTimeouts::focused);
        const auto view = road->app ? AtSpiValues::element(road->backend.attribute(
                                          *road->app, "focusedUIElement", AtSpiTimeouts::focused))
                                    : std::nullopt;
        if (!view) {
            std::fprintf(stderr, "the text view is not on the bus\n");
            return 1;
        }
        road->backend.copyAttributes(*view, {"focused"}, AtSpiTimeouts::focused);
        const auto words = road->backend.textAndBounds(
            *view, AtSpiRange{0, static_cast<std::int64_t>(kFirstLine.size())}, AtSpiTimeouts::focused);
        const auto* line = words.bounds ? std::get_if<AtSpiRect>(&*words.bounds) : nullptr;
        if (line == nullptr) {
            std::fprintf(stderr, "the first line has no bounds\n");
            return 1;
        }
        point = AtSpiPoint{line->x + line->width / 2, line->y + line->height / 2};
    }
    // The program's own connection is made off the reading thread: wait until it is.
    QDeadlineTimer deadline(10000);
    while (!direct.backend.hasDirectConnection(*direct.app) && !deadline.hasExpired()) {
        direct.backend.describeElementAtPoint(*direct.app, point->x, point->y, kNames,
                                              AtSpiTimeouts::focused);
        spin(20);
    }
    if (!direct.backend.hasDirectConnection(*direct.app)) {
        std::fprintf(stderr, "the GTK program offered no connection of its own\n");
        return 1;
    }

    const int processes =
        qgetenv("GLIMMET_MEASURE_LOAD") == "busy" ? static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) : 0;
    const double loadBefore = loadAverage();
    {
        const CpuLoad load(processes);
        spin(processes > 0 ? 1000 : 0);
        for (int round = 0; round < rounds; ++round) {
            // Each road first every other round.
            for (Road* road : round % 2 == 0 ? std::array{&bus, &direct} : std::array{&direct, &bus}) {
                const auto exchanges = road->backend.exchanges();
                const auto directBefore = road->backend.directExchanges();
                QElapsedTimer timer;
                timer.start();
                const auto found = road->backend.describeElementAtPoint(*road->app, point->x, point->y,
                                                                        kNames, AtSpiTimeouts::focused);
                road->readMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
                road->exchanges += road->backend.exchanges() - exchanges;
                road->direct += road->backend.directExchanges() - directBefore;
                if (!found || !found->attributes ||
                    AtSpiValues::string(*found->attributes, "selectedText") != kFirstLine) {
                    ++road->wrong;
                }
                // A gesture's pace, not a loop's.
                spin(30);
            }
        }
    }
    const double loadAfter = loadAverage();
    std::printf(
        "The gesture's read of a GTK text view (the element under the point, its words and bounds), "
        "%d rounds, roads taking turns; %d CPU-bound processes; load average before %.2f, after %.2f:\n",
        rounds, processes, loadBefore, loadAfter);
    for (const Road* road : {&bus, &direct}) {
        std::printf(
            "  %-15s median %.3f ms, p90 %.3f ms; %.2f exchanges a read (%.2f on the program's own "
            "connection); %d reads with other words\n",
            road->name, quantile(road->readMs, 0.5), quantile(road->readMs, 0.9),
            static_cast<double>(road->exchanges) / rounds, static_cast<double>(road->direct) / rounds,
            road->wrong);
    }
    probe.kill();
    probe.waitForFinished(5000);
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    return glimmet::run(rounds);
}

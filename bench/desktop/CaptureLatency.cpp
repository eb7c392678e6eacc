// Measures selection capture from the mouse-up to the delivered context, through the whole
// coordinator on the real back ends: a double-click on a word in xterm (PRIMARY) and a drag in a
// GTK text view (the accessibility bus). Prints the medians and the split of the coordinator's
// timings line. Run it under tests/desktop/run-under-xvfb (scripts/capture-latency does).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/desktop/CaptureRig.h"

namespace glimmet {
namespace {

// Both measures run with this on. The call blocks until a reply or a timeout, so the switch has
// been requested before the first program starts.
void latencyAccessibility(bool enabled) {
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, hence the bool wrapped in a QDBusVariant
    // and that again in a QVariant to stream it.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    QDBusConnection::sessionBus().call(set);
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: of four,
// index 2, the third smallest. -1 marks an empty list, since no duration is negative.
double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Mouse-up to delivery, and each part of the timings line, over the rounds of one road.
struct Road {
    std::vector<double> sinceMouseUp;
    std::map<std::string, std::vector<double>> parts;
    int silent = 0;

    // Reads the rig's last delivery, so it has to run after a round's capture and before the next
    // gesture.
    void add(const rig::CaptureRig& rig) {
        if (const auto ms = rig.lastMouseUpToDelivery()) {
            sinceMouseUp.push_back(*ms);
        }
        // From "axMs=1.5 totalMs=4" it takes axMs 1.5 and totalMs 4; fields whose names don't end
        // in Ms are passed over.
        static const std::regex part("(\\w+Ms)=([0-9.]+)");
        // A named string, because the iterator keeps pointers into it for the whole loop.
        const std::string line = rig.lastTimingLine();
        for (std::sregex_iterator it(line.begin(), line.end(), part), end; it != end; ++it) {
            parts[(*it)[1]].push_back(std::stod((*it)[2]));
        }
    }

    void print(const char* name) const {
        std::printf("%s: %zu rounds (%d silent); median mouse-up to delivered context %.1f ms", name,
                    sinceMouseUp.size(), silent, median(sinceMouseUp));
        for (const char* key : {"axMs", "pbMs", "analyzeMs", "totalMs"}) {
            if (const auto found = parts.find(key); found != parts.end()) {
                std::printf("; %s %.2f", key, median(found->second));
            }
        }
        // A difference of two medians, not the median of each round's difference: 100, 110, 130
        // against totals 20, 5, 10 gives 110 - 10 = 100, while the rounds' own differences have
        // the median 105.
        if (const auto total = parts.find("totalMs"); total != parts.end()) {
            std::printf("; before the run (debounce and trigger) %.1f ms",
                        median(sinceMouseUp) - median(total->second));
        }
        std::printf("\n");
    }
};

// `count` is the number of captures before the gesture; one more ends the wait early.
bool waitForCapture(rig::CaptureRig& rig, std::size_t count) {
    return rig::spinUntil([&] { return rig.captured.size() > count; }, 2000);
}

Road measureXterm(int rounds) {
    Road road;
    rig::Programs programs;
    // The sleep keeps the shell's process alive, and with it the window, after the words are
    // printed.
    const QString window =
        programs.launch(QStringLiteral("xterm"),
                        {QStringLiteral("-geometry"), QStringLiteral("80x6+40+40"), QStringLiteral("-e"),
                         QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo 'selectme selectme selectme selectme'; exec sleep 600")});
    rig::CaptureRig rig;
    rig.coordinator.start();
    for (int round = 0; round < rounds; ++round) {
        // x goes 20, 74, 128, 182 and round again: a step of one word with its space, so
        // successive rounds select different words.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                      QString::number(20 + (round % 4) * 54), QStringLiteral("8")});
        // Taken before the click, so a capture left over from an earlier round is not counted for
        // this one.
        const auto count = rig.captured.size();
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        if (waitForCapture(rig, count)) {
            road.add(rig);
        } else {
            ++road.silent;
        }
        rig::spin(600);
    }
    rig.coordinator.stop();
    return road;
}

Road measureGtk(int rounds) {
    Road road;
    rig::Programs programs;
    const QString window =
        programs.launch(QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLIMMET_TEXT_PROBE)});
    rig::CaptureRig rig;
    rig.coordinator.start();
    for (int round = 0; round < rounds; ++round) {
        const auto count = rig.captured.size();
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("3"),
                      QStringLiteral("38")});
        rig::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // The pointer moves in steps with the button held, so the view sees a drag and extends the
        // selection to x = 560.
        for (const int x : {60, 200, 400, 560}) {
            rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                          QStringLiteral("40")});
        }
        rig::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        if (waitForCapture(rig, count)) {
            road.add(rig);
        } else {
            ++road.silent;
        }
        rig::spin(600);
        // A plain click elsewhere drops the selection; a press on text still selected could begin
        // dragging that text instead of selecting anew.
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("300"),
                      QStringLiteral("150")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("1")});
        rig::spin(600);
    }
    rig.coordinator.stop();
    return road;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::cerr << "run under tests/desktop/run-under-xvfb\n";
        return 2;
    }
    // Fewer than three rounds, or an argument that isn't a number (atoi gives 0), becomes 3.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    glimmet::latencyAccessibility(true);
    // One road after the other, since both drive the same pointer.
    const auto xterm = glimmet::measureXterm(rounds);
    const auto gtk = glimmet::measureGtk(rounds);
    xterm.print("xterm double-click (PRIMARY)");
    gtk.print("GTK drag (accessibility)");
    return 0;
}

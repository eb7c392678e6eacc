// Measures how long the main thread stops while the program saves an API key, shows a file in the
// file manager and reads the bubble aloud, with a keyring, a file manager and a speech service that
// take the call and never answer (tests/desktop/SilentPeers.h): a 1 ms timer runs throughout, and
// the longest gap between two of its ticks is the stall. Prints it, with the time each of the three
// took to end on its own limit. Run it under tests/desktop/run-under-xvfb (scripts/stall-measure
// does).
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/desktop/HangingCalls.h"
#include "tests/desktop/SilentPeers.h"

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication application(argc, argv);
    rig::SilentPeers peers;
    if (!peers.ready()) {
        std::fputs("stall measure: the silent peers could not start (run under run-under-xvfb)\n", stderr);
        return 1;
    }
    ::setenv("SPEECHD_ADDRESS", peers.speechAddress().c_str(), 1);
    QTemporaryDir folder;
    rig::HangingCalls calls(folder.path().toStdString());

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed();
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    ticks.start(1);
    QCoreApplication::processEvents();

    const qint64 started = clock.elapsed();
    calls.start();
    std::optional<qint64> keyEnded;
    std::optional<qint64> revealEnded;
    std::optional<qint64> speechEnded;
    const auto note = [&](std::optional<qint64>& at, bool ended) {
        if (ended && !at) {
            at = clock.elapsed() - started;
        }
    };
    while (calls.ended() < 3 && clock.elapsed() - started < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        note(keyEnded, calls.keySaveEnded());
        note(revealEnded, calls.revealed.has_value());
        note(speechEnded, calls.speechEnded);
    }
    std::printf("longest main-thread stall while the keyring, the file manager and speech hang: %lld ms\n",
                static_cast<long long>(longestStall));
    std::printf("ended on their own limits after: key save %lld ms, file manager %lld ms, speech %lld ms\n",
                static_cast<long long>(keyEnded.value_or(-1)),
                static_cast<long long>(revealEnded.value_or(-1)),
                static_cast<long long>(speechEnded.value_or(-1)));
    ::unsetenv("SPEECHD_ADDRESS");
    return calls.ended() == 3 ? 0 : 1;
}

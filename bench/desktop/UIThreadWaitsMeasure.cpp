// Measures three waits the main thread could meet, each on the program's own parts (LinuxDesktop as
// main() builds it) under run-under-xvfb (scripts/wait-measure runs each in a session of its own):
//   accessibility  building the desktop while the session's accessibility bus takes the address
//                  call and never answers: the build's time on the main thread, and the longest
//                  stall of a 1 ms timer in the 2.5 s after it;
//   spelling       the first capture of an editable word (a misspelt word typed into the GTK text
//                  view and selected with the keyboard): the longest stall of the 1 ms timer from
//                  the selecting key to the capture, and from the capture until the spelling
//                  suggestions arrive;
//   dictionaries   what the checker's first answer costs by itself, the first in its process;
//   clipboard      writing the clipboard: the main thread's time per write, median and longest,
//                  straight to the X server and through a display whose every answer is 20 ms late.
// Prints one line per figure.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/capture/SelectionCapture.h"
#include "app/main/LinuxDesktop.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/X11Clipboard.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/HeldAccessibilityBus.h"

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
    rig::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Home")});
    rig::spin(500);
    captured.reset();
    enriched.reset();
    // The word selected with the keyboard, which is captured on its own: measured from the key on,
    // with the key sent by a process of its own so that this thread never waits for it.
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("key"), QStringLiteral("ctrl+shift+Right")});
    const qint64 stall = longestStall([&] { return captured.has_value(); }, 10000);
    // The enrichment alone: from the capture's delivery to the suggestions' arrival.
    const qint64 enrichment = longestStall([&] { return enriched.has_value(); }, 10000);
    std::printf(
        "first editable capture (%s, editable %d): longest main-thread stall from the selecting key to "
        "the capture %lld ms, from the capture until the suggestions arrived %lld ms (suggestions: %zu)\n",
        captured ? (std::to_string(captured->text.size()) + " bytes").c_str() : "none",
        captured && captured->isEditable ? 1 : 0, static_cast<long long>(stall),
        static_cast<long long>(enrichment), enriched ? enriched->spellingSuggestions.size() : 0u);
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

// The median and the longest of the main thread's time for one of `writes` clipboard writes, in
// microseconds.
std::pair<qint64, qint64> clipboardWrites(X11Clipboard& clipboard, int writes) {
    std::vector<qint64> times;
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer write;
        write.start();
        clipboard.write({{{"text/plain;charset=utf-8", "measured " + std::to_string(i)}}});
        times.push_back(write.nsecsElapsed() / 1000);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A display of its own in front of the real one, whose every answer reaches its one client
// `delay` late: an X server that takes its time, as a loaded one does. The real display's cookie
// is added for the new display number (xauth).
class LateDisplay {
  public:
    explicit LateDisplay(std::chrono::milliseconds delay) : delay_(delay) {
        const QString real = qEnvironmentVariable("DISPLAY");
        const int number = real.mid(real.indexOf(':') + 1).section('.', 0, 0).toInt();
        name_ = QStringLiteral(":%1").arg(number + 50);
        realPath_ = "/tmp/.X11-unix/X" + std::to_string(number);
        path_ = "/tmp/.X11-unix/X" + std::to_string(number + 50);
        QProcess list;
        list.start(QStringLiteral("xauth"), {QStringLiteral("list"), real});
        list.waitForFinished();
        const QStringList fields =
            QString::fromLatin1(list.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 3) {
            return;
        }
        QProcess::execute(QStringLiteral("xauth"),
                          {QStringLiteral("add"), name_, fields[1], fields[2].trimmed()});
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0) {
            return;
        }
        relay_ = std::thread([this] { relay(); });
    }
    ~LateDisplay() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (relay_.joinable()) {
            relay_.join();
        }
        ::close(listener_);
        ::unlink(path_.c_str());
    }
    LateDisplay(const LateDisplay&) = delete;
    LateDisplay& operator=(const LateDisplay&) = delete;

    bool ready() const { return relay_.joinable(); }
    const QString& name() const { return name_; }

  private:
    void relay() {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&waiting, 1, 100) == 0) {
        }
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", realPath_.c_str());
        if (client < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return;
        }
        std::array<char, 65536> buffer{};
        while (!stop_) {
            pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(both, 2, 100) <= 0) {
                continue;
            }
            if (both[0].revents != 0) {
                const ssize_t read = ::read(client, buffer.data(), buffer.size());
                if (read <= 0 || ::write(server, buffer.data(), static_cast<std::size_t>(read)) != read) {
                    break;
                }
            }
            if (both[1].revents != 0) {
                const ssize_t read = ::read(server, buffer.data(), buffer.size());
                std::this_thread::sleep_for(delay_);
                if (read <= 0 || ::write(client, buffer.data(), static_cast<std::size_t>(read)) != read) {
                    break;
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    std::chrono::milliseconds delay_;
    QString name_;
    std::string realPath_;
    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread relay_;
};

int clipboard() {
    std::pair<qint64, qint64> idle;
    {
        X11Clipboard pasteboard(X11Clipboard::Selection::clipboard);
        if (!pasteboard.isAvailable()) {
            std::fputs("wait measure: no X display\n", stderr);
            return 1;
        }
        idle = clipboardWrites(pasteboard, 200);
    }
    // The writer's own connection goes through a display whose answers come 20 ms late.
    LateDisplay late(std::chrono::milliseconds(20));
    if (!late.ready()) {
        std::fputs("wait measure: the late display could not start\n", stderr);
        return 1;
    }
    const QByteArray real = qgetenv("DISPLAY");
    qputenv("DISPLAY", late.name().toLatin1());
    X11Clipboard slow(X11Clipboard::Selection::clipboard);
    qputenv("DISPLAY", real);
    if (!slow.isAvailable()) {
        std::fputs("wait measure: no connection through the late display\n", stderr);
        return 1;
    }
    const auto delayed = clipboardWrites(slow, 20);
    std::printf(
        "clipboard write, main thread: median %lld us, longest %lld us; with every answer of the X "
        "server 20 ms late: median %lld us, longest %lld us\n",
        static_cast<long long>(idle.first), static_cast<long long>(idle.second),
        static_cast<long long>(delayed.first), static_cast<long long>(delayed.second));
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
    setStandardUserDefaults(platform.userDefaults());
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
    setStandardUserDefaults(nullptr);
    return result;
}

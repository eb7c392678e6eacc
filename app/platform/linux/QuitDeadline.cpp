#include "app/platform/linux/QuitDeadline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/QuitDeadlineWatch.h"

namespace glimmet {
namespace {

// The write end is all that arm() touches, so a signal handler may call it.
int armed[2] = {-1, -1};
// Made once, before the thread starts; trivially destroyed, so the thread may outlive main().
std::optional<QuitDeadlineWatch> watch;

}  // namespace

void QuitDeadline::prepare(std::chrono::milliseconds limit) {
    if (armed[0] >= 0 || ::pipe2(armed, O_CLOEXEC) != 0) {
        return;
    }
    QuitDeadlineWatch* const kept = &watch.emplace(limit);
    // Never joined: it outlives everything but the process, which it ends.
    std::thread([kept] {
        char byte = 0;
        while (::read(armed[0], &byte, 1) < 0 && errno == EINTR) {
        }
        kept->waitUntilEnd(std::chrono::steady_clock::now(),
                           [](QuitDeadlineWatch::TimePoint end) { std::this_thread::sleep_until(end); });
        // Helpers whose children must not outlive the program (they lead groups of their own).
        ChildProcess::endGroupsAtProgramEnd();
        ::_exit(0);
    }).detach();
}

void QuitDeadline::arm() noexcept {
    if (armed[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(armed[1], &byte, 1);
        errno = saved;
    }
}

void QuitDeadline::leaveTimeFor(std::chrono::milliseconds span) noexcept {
    // The main thread's, as prepare() is.
    if (watch) {
        watch->leaveTimeFor(std::chrono::steady_clock::now(), span);
    }
}

}  // namespace glimmet

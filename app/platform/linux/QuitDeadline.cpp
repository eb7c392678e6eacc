#include "app/platform/linux/QuitDeadline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace glimmet {
namespace {

// The write end is all that arm() touches, so a signal handler may call it.
int armed[2] = {-1, -1};

}  // namespace

void QuitDeadline::prepare(std::chrono::milliseconds limit) {
    if (armed[0] >= 0 || ::pipe2(armed, O_CLOEXEC) != 0) {
        return;
    }
    // Never joined: it outlives everything but the process, which it ends.
    std::thread([limit] {
        char byte = 0;
        while (::read(armed[0], &byte, 1) < 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(limit);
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

}  // namespace glimmet

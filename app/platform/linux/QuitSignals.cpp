/*
 * Carries a signal from its handler to the Qt event loop: the handler writes a byte into a socket
 * pair, and a notifier on the other end calls the quit callback. The pair and the hook are
 * globals, as a handler gets no object, so one instance at a time can use them.
 */
#include "app/platform/linux/QuitSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace glimmet {
namespace {

// The write end is all a signal handler may touch.
int signalPipe[2] = {-1, -1};
void (*signalHook)() noexcept = nullptr;

void onSignal(int) {
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    if (signalHook != nullptr) {
        signalHook();
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit, void (*atSignal)() noexcept)
    : onQuit_(std::move(onQuit)) {
    signalHook = atSignal;
    // Non-blocking at both ends: a full socket cannot hold up the handler, and the draining read
    // ends when empty. Without the pair no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::array<char, 16> buffer{};
        // Signals that arrived together are drained into one call.
        while (::read(signalPipe[0], buffer.data(), buffer.size()) > 0) {
        }
        if (onQuit_) {
            onQuit_();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

// The default actions come back first, so that no later signal reaches the hook or a closed
// descriptor. The notifier goes before the descriptor it watches.
QuitSignals::~QuitSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    signalHook = nullptr;
    notifier_.reset();
    for (int& fd : signalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

}  // namespace glimmet

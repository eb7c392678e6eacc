/*
 * Wraps an eventfd that fire() writes to and nothing here reads, so once fired it stays readable
 * for every later poll.
 */
#include "app/platform/linux/ChildStopSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace glimmet {

ChildStopSignal::ChildStopSignal() : fd_(::eventfd(0, EFD_CLOEXEC)) {}

ChildStopSignal::~ChildStopSignal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ChildStopSignal::fire() const {
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(fd_, &one, sizeof one);
    }
}

}  // namespace glimmet

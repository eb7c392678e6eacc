/*
 * Adjusts how the kernel schedules this process's threads through two opposite requests: a short
 * slice for one thread or all running ones, and a higher nice value for background work. Slice
 * requests read the configured length first and do nothing without one. The nice value ties the
 * two together, as a thread that has already yielded is passed over by later slice requests.
 */
#include "app/platform/linux/ThreadLatency.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace glimmet {
namespace {

// The kernel's sched_attr (glibc has no wrapper).
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;  // SCHED_OTHER
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;  // for SCHED_OTHER: the slice, in nanoseconds
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

constexpr std::uint64_t kResetOnFork = 0x01;

bool askFor(pid_t thread, std::chrono::microseconds slice) {
    // The thread's nice value stays as it is (raising a priority would need a privilege); one that
    // yields to input keeps the default slice.
    errno = 0;
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if ((nice == -1 && errno != 0) || nice >= ThreadLatency::backgroundNice) {
        return false;
    }
    SchedulingAttributes attributes;
    attributes.flags = kResetOnFork;
    // The call sets the nice value along with the slice, so the current one is handed back; 0
    // would ask to raise a thread at nice 5.
    attributes.nice = nice;
    attributes.runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
    return syscall(SYS_sched_setattr, thread, &attributes, 0) == 0;
}

}  // namespace

std::optional<std::chrono::microseconds> ThreadLatency::configuredSlice() {
    const char* configured = std::getenv("GLIMMET_THREAD_SLICE_US");
    if (configured == nullptr || *configured == '\0') {
        return defaultSlice;
    }
    char* end = nullptr;
    const long value = std::strtol(configured, &end, 10);
    // The whole text must be a positive number: "250" is taken, while "250us", "0" and "-5" give
    // none.
    if (end == configured || *end != '\0' || value <= 0) {
        return std::nullopt;
    }
    return std::chrono::microseconds(value);
}

bool ThreadLatency::askForCurrentThread() {
    const auto slice = configuredSlice();
    return slice && askFor(static_cast<pid_t>(syscall(SYS_gettid)), *slice);
}

bool ThreadLatency::yieldForCurrentThread() {
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) {
        return false;
    }
    // A thread already at nice 10 or above is left there, as going back down could need a
    // privilege.
    return nice >= backgroundNice || setpriority(PRIO_PROCESS, thread, backgroundNice) == 0;
}

int ThreadLatency::askForAllThreads() {
    const auto slice = configuredSlice();
    if (!slice) {
        return 0;
    }
    int granted = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long thread = std::strtol(name.c_str(), &end, 10);
        // A thread that ended since it was listed fails inside askFor and is not counted.
        if (end != name.c_str() && *end == '\0' && askFor(static_cast<pid_t>(thread), *slice)) {
            ++granted;
        }
    }
    return granted;
}

}  // namespace glimmet

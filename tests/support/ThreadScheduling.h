#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace glimmet::rig {

// What the kernel reports of a thread's scheduling, for tests of the priorities the program asks.

inline pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

inline int niceOf(pid_t thread) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// The thread's slice in nanoseconds (sched_attr's runtime); 0 where the kernel does not tell.
inline std::uint64_t sliceOf(pid_t thread) {
    struct {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime;
        std::uint64_t deadline;
        std::uint64_t period;
    } attributes{};
    return syscall(SYS_sched_getattr, thread, &attributes, sizeof attributes, 0) == 0 ? attributes.runtime
                                                                                      : 0;
}

}  // namespace glimmet::rig

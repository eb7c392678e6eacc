#pragma once

#include <chrono>
#include <optional>

namespace glimmet {

// Asks the kernel to let the threads that answer the user's input run as soon as they wake, before
// CPU-bound work of the same priority that is in the middle of its turn: a short time slice for a
// normal-priority thread, which any program may ask for (Linux 6.12 on; earlier kernels ignore it)
// and which changes no share of the CPU. Threads and processes these threads start get the default
// again, so a program launched from here is not affected.
class ThreadLatency {
  public:
    // The slice asked for: GLIMMET_THREAD_SLICE_US in microseconds (0 asks for nothing), else the
    // default.
    static std::optional<std::chrono::microseconds> configuredSlice();

    // The calling thread. False when the kernel refused.
    static bool askForCurrentThread();
    // Every thread the process runs now (the toolkit's own included); the number that took it.
    static int askForAllThreads();

    static constexpr std::chrono::microseconds defaultSlice{300};
};

}  // namespace glimmet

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
    // Every thread the process runs now (the toolkit's own included) but those that yield (below);
    // the number that took it.
    static int askForAllThreads();

    // The calling thread does work nothing waits for while the user's input is answered (walking
    // the memory maps, warming caches, the update check): it runs at a lower priority (nice
    // `backgroundNice`, which any program may ask for its own threads) and keeps the default
    // slice, so that on a busy machine it takes its turn after the threads that answer input.
    static bool yieldForCurrentThread();

    static constexpr std::chrono::microseconds defaultSlice{300};
    static constexpr int backgroundNice = 10;
};

}  // namespace glimmet

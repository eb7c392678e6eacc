#pragma once

#include <functional>

namespace glimmet {

// Starts the program's children at the priority of the person's request. The kernel gives a child
// the nice value of the thread that starts it, and a thread that yields to input (ThreadLatency's
// background nice) can give a child no less: a request served from such a thread (an update's
// relaunch, a helper started by a check) would leave its child behind every build for its whole
// life. A thread of its own, started with the program at its normal priority, starts the children
// such threads ask for; a thread at that priority starts its own.
class ChildSpawner {
  public:
    // On the main thread, before any thread that yields starts.
    static void startWithTheProgram();
    // Runs `spawn` (a posix_spawn, or what else starts a child or a lasting thread, such as a
    // serial queue's) at the program's normal priority
    // and returns what it returned: on this thread where it runs at that priority, else on the
    // spawner's thread, waiting for it.
    static int run(const std::function<int()>& spawn);
};

}  // namespace glimmet

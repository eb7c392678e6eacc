#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace glimmet {

// Starts the network helper from a thread of its own, made by the thread that names the helper
// (the program's main thread). A process inherits the nice value, scheduling policy and I/O
// priority of the thread that starts it, and an unprivileged program cannot raise them again: a
// helper started by a request on a background queue (nice 10) would serve every later request,
// the person's included, at that priority. The thread waits on a condition and allocates nothing.
class NetworkHelperLauncher {
  public:
    NetworkHelperLauncher();
    ~NetworkHelperLauncher();
    NetworkHelperLauncher(const NetworkHelperLauncher&) = delete;
    NetworkHelperLauncher& operator=(const NetworkHelperLauncher&) = delete;

    // posix_spawn on the launcher's thread, waited for; its result (0 or an error number).
    int spawn(pid_t& pid, const char* path, const posix_spawn_file_actions_t* actions,
              char* const* arguments);

  private:
    struct Job {
        pid_t* pid = nullptr;
        const char* path = nullptr;
        const posix_spawn_file_actions_t* actions = nullptr;
        char* const* arguments = nullptr;
        int result = 0;
        bool done = false;
    };

    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    Job* job_ = nullptr;
    bool stopping_ = false;
    // Last: started once the members it reads exist.
    std::thread thread_;
};

}  // namespace glimmet

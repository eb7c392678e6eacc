/*
 * Runs spawn functions either on the calling thread or, when that thread has a higher nice value,
 * on one lasting thread fed through a queue. startWithTheProgram records the nice value that run
 * compares against, and that thread inherits it. Until it has been called, run spawns on the
 * caller's thread.
 */
#include "app/platform/linux/ChildSpawner.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace glimmet {
namespace {

int niceOfCallingThread() {
    // getpriority can return -1 as a real nice value, so only errno, cleared first, tells a
    // failure, which counts as 0.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    return nice == -1 && errno != 0 ? 0 : nice;
}

// The spawns waiting for the thread, held by the thread itself as well: it lives as long as the
// process, and a child may be asked for while the program ends.
struct SpawnQueue {
    int nice = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<int()>> tasks;
};

[[noreturn]] void serve(const std::shared_ptr<SpawnQueue>& queue) {
    while (true) {
        std::packaged_task<int()> task;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&queue] { return !queue->tasks.empty(); });
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        // Run outside the lock, so others can queue tasks during a spawn.
        task();
    }
}

std::mutex startLock;
std::shared_ptr<SpawnQueue> spawner;

std::shared_ptr<SpawnQueue> startedSpawner() {
    const std::lock_guard lock(startLock);
    return spawner;
}

}  // namespace

void ChildSpawner::startWithTheProgram() {
    const std::lock_guard lock(startLock);
    if (spawner) {
        return;
    }
    spawner = std::make_shared<SpawnQueue>();
    spawner->nice = niceOfCallingThread();
    std::thread([queue = spawner] { serve(queue); }).detach();
}

int ChildSpawner::run(const std::function<int()>& spawn) {
    const auto queue = startedSpawner();
    // A higher nice value means lower priority: with 0 recorded, a thread at 10 hands over, one at
    // 0 or -5 spawns itself.
    if (!queue || niceOfCallingThread() <= queue->nice) {
        return spawn();
    }
    std::packaged_task<int()> task(spawn);
    auto result = task.get_future();
    {
        const std::lock_guard lock(queue->mutex);
        queue->tasks.push_back(std::move(task));
    }
    queue->wake.notify_one();
    // Blocking here keeps whatever `spawn` captured by reference alive until it has run.
    return result.get();
}

}  // namespace glimmet

#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "app/platform/ProcessRunner.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Each run on a worker thread of its own (ChildProcess), its result posted to the main thread.
// A time-out is delivered at once, while the child's process group is still being ended.
class PosixProcessRunner final : public ProcessRunner {
  public:
    explicit PosixProcessRunner(Scheduler& scheduler);
    // Ends every run still going (its process group killed, nothing delivered) and waits for
    // their threads.
    ~PosixProcessRunner() override;

    void run(ProcessRunRequest request, Completion completion) override;

  private:
    struct Run;

    void joinFinished();

    Scheduler& scheduler_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Run>> runs_;
};

}  // namespace glimmet

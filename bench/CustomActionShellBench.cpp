/*
 * Times a custom shell action from its dispatch until its result reaches the calling thread. The
 * executor and process runner are the real ones, while clipboard, opener and haptics are fakes.
 * Completion arrives through a small scheduler that queues posted callbacks; the benchmark blocks
 * on that queue and runs the callback itself, so starting the shell and waiting for it are both in
 * the measured time.
 */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "app/executors/CustomActionExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/linux/PosixProcessRunner.h"

// A shell action printing one line, from dispatch to its result on the calling (main) thread,
// through the real runner and the script shell (zsh where installed). Target: median <= 20 ms.
namespace {

using namespace glimmet;

// A queue with a lock, so callbacks may be posted from another thread and still run on the one
// that calls runNext(). Delayed calls are not supported: schedule() drops the callback and returns
// null.
class WaitingScheduler final : public Scheduler {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    Date wallNow() const override { return Date{0}; }
    std::unique_ptr<ScheduledCall> schedule(Duration, std::function<void()>) override { return nullptr; }
    void post(std::function<void()> callback) override {
        const std::lock_guard lock(mutex_);
        posted_.push_back(std::move(callback));
        ready_.notify_all();
    }
    // Blocks until something is posted, with no time limit, then runs exactly one callback.
    void runNext() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !posted_.empty(); });
        std::function<void()> call = std::move(posted_.front());
        posted_.pop_front();
        // Released before the call, so that a callback which posts again does not block on the
        // mutex its own thread holds.
        lock.unlock();
        call();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> posted_;
};

void BM_ShellActionOneLine(benchmark::State& state) {
    WaitingScheduler scheduler;
    PosixProcessRunner runner(scheduler);
    FakeURLOpener opener;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    CustomActionExecutor executor(runner, opener, clipboard, haptic);
    AppConfig config;
    CustomActionConfig action;
    action.id = "bench";
    action.name = "Bench";
    action.executionKind = CustomActionExecutionKind::shell;
    action.outputMode = CustomActionOutputMode::bubble;
    action.template_ = "echo {{text}}";
    config.customActions = {action};
    ActionDescriptor descriptor;
    descriptor.kind = ActionKind::custom;
    // Equals the id of the action configured above, which is how the request refers to it.
    descriptor.payload = "bench";
    SelectionContext context;
    context.text = "hello world";
    const ActionExecutionRequest request{descriptor, context, {}, config};
    for (auto _ : state) {
        std::optional<ActionExecutionResult> result;
        executor.execute(request, [&result](ActionExecutionResult r) { result = std::move(r); });
        // The result must be set by the time this one callback returns; the check below ends the
        // run otherwise.
        scheduler.runNext();
        if (!result || result->asShowBubble() == nullptr) {
            state.SkipWithError("the action failed");
            break;
        }
    }
    state.SetLabel(CustomActionExecutor::ScriptHost::current().shellPath);
}
// Wall time is used because the work happens in a child process, which this thread's CPU time
// would not show.
BENCHMARK(BM_ShellActionOneLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

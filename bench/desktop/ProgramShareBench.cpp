// What the kernel gives a desktop program's answer to input while CPU-bound work runs beside it,
// with no privilege at all. A child stands for the program: one thread sleeps until its input
// comes, then works 1 ms of its own processor time (as a capture, a plan and a capsule's layout
// do) and answers; each iteration is one input, timed from its write to the answer. The figure
// against the same work at rest is the program's share.
//
// Placements of the load, one CPU-bound process per core at normal priority (CpuLoad.h):
//   rest           none
//   itsSession     in the session the program was started in, as a build started from a terminal or
//                  an editor that the desktop launched shares the desktop's session with the program
//   otherSession   in a session of its own, as a build started from a terminal's own session
// and the program either staying in the session it was started in, or taking one of its own first
// thing (ProgramSession::leaveLaunchersSession, as Glimmet's main does; its standard input is not a
// terminal, as when the desktop starts it). What else an unprivileged program could ask for
// changes nothing here: a lower nice value, for a thread or for the session's group
// (/proc/self/autogroup), is refused without CAP_SYS_NICE (RLIMIT_NICE is 0 by default), and the
// short slice it may ask for (ThreadLatency) is asked for in every placement alike.
//   GLIMMET_BENCH_BUSY   the number of busy processes (default: one per core)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/platform/linux/ProgramSession.h"
#include "app/platform/linux/ThreadLatency.h"
#include "bench/desktop/CpuLoad.h"

namespace glimmet {
namespace {

enum Placement { rest, itsSession, otherSession };
enum ProgramPlace { staysInLaunchersSession, takesItsOwn };

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    file >> one >> five;
    return one + " (5 min " + five + ")";
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The stand-in: answers each byte on `input` with one on `output` after 1 ms of its own work.
[[noreturn]] void serve(int input, int output, ProgramPlace place) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // As the desktop starts it: no terminal on its standard input.
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (place == takesItsOwn) {
        ProgramSession::leaveLaunchersSession();
    }
    ThreadLatency::askForCurrentThread();
    char byte = 0;
    while (read(input, &byte, 1) == 1) {
        const double start = threadCpuMs();
        volatile unsigned long work = 0;
        while (threadCpuMs() - start < 1.0) {
            work = work + 1;
        }
        if (write(output, &byte, 1) != 1) {
            break;
        }
    }
    _exit(0);
}

class StandIn {
  public:
    explicit StandIn(ProgramPlace place) {
        std::array<int, 2> toChild{};
        std::array<int, 2> fromChild{};
        if (pipe(toChild.data()) != 0 || pipe(fromChild.data()) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1], place);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
    }
    ~StandIn() {
        close(input_);
        close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Milliseconds from the input to the answer; negative when the stand-in is gone.
    double answer() const {
        const char byte = 1;
        const auto start = std::chrono::steady_clock::now();
        char back = 0;
        if (write(input_, &byte, 1) != 1 || read(output_, &back, 1) != 1) {
            return -1;
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

int busyProcesses() {
    if (const char* wanted = std::getenv("GLIMMET_BENCH_BUSY")) {
        return std::atoi(wanted);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

void BM_AnswerToInput(benchmark::State& state) {
    const auto placement = static_cast<Placement>(state.range(0));
    const auto place = static_cast<ProgramPlace>(state.range(1));
    // The program starts first, in the bench's session; the load after it, in that session or in
    // one of its own.
    const StandIn program(place);
    std::unique_ptr<CpuLoad> load;
    if (placement != rest) {
        load = std::make_unique<CpuLoad>(
            busyProcesses(), placement == itsSession ? CpuLoad::Session::shared : CpuLoad::Session::own);
    }
    // The load settles on the processors; the stand-in's first answer warms it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.answer();
    for (auto _ : state) {
        const double ms = program.answer();
        if (ms < 0) {
            state.SkipWithError("the stand-in ended");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        // Input comes now and then, not back to back.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static constexpr std::array<const char*, 3> placements{"rest", "load in its session",
                                                           "load in another session"};
    state.SetLabel(std::string(placements.at(static_cast<std::size_t>(placement))) + ", " +
                   (place == takesItsOwn ? "program in a session of its own" : "program in its launcher's") +
                   (load ? ", " + std::to_string(load->size()) + " busy" : std::string()) + ", load " +
                   loadAverage());
}
BENCHMARK(BM_AnswerToInput)
    ->ArgNames({"load", "ownSession"})
    ->ArgsProduct({{rest, itsSession, otherSession}, {staysInLaunchersSession, takesItsOwn}})
    ->UseManualTime()
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace glimmet

BENCHMARK_MAIN();

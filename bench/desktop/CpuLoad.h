#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

// CPU-bound processes at normal priority, as a build beside the measure would be, for as long as the
// object lives; they die with the measure too.
//
// With the kernel's automatic grouping (/proc/sys/kernel/sched_autogroup_enabled), each session is
// a group the scheduler shares the processors between first. A build started from a terminal is a
// session of its own; children of the measure share its session, and so the group of the program
// under measure, which would then get one share among all of them. `Session::own` starts them in a
// session of their own (one session for all, as one build's jobs are); `Session::shared` keeps them
// in the measure's.
class CpuLoad {
  public:
    enum class Session { own, shared };

    // GLIMMET_MEASURE_LOAD_SESSION=shared keeps the load in the measure's session, as the measures
    // did before 16 December 2026.
    static Session sessionFromEnvironment() {
        const char* const wanted = std::getenv("GLIMMET_MEASURE_LOAD_SESSION");
        return wanted != nullptr && std::string_view(wanted) == "shared" ? Session::shared : Session::own;
    }

    explicit CpuLoad(int processes, Session session = sessionFromEnvironment()) {
        if (processes <= 0) {
            return;
        }
        if (session == Session::shared) {
            for (int i = 0; i < processes; ++i) {
                if (const pid_t pid = spinInChild(); pid > 0) {
                    children_.push_back(pid);
                }
            }
            count_ = children_.size();
            return;
        }
        // A leader in a new session forks the others and spins too; killing its group ends them all.
        const pid_t leader = fork();
        if (leader == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setsid();
            for (int i = 1; i < processes; ++i) {
                spinInChild();
            }
            spin();
        }
        if (leader > 0) {
            children_.push_back(leader);
            sessionLeader_ = leader;
            count_ = static_cast<std::size_t>(processes);
        }
    }
    ~CpuLoad() {
        if (sessionLeader_ > 0) {
            // The leader's group is its session's: the leader and every spinner it forked.
            ::kill(-sessionLeader_, SIGKILL);
        }
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    std::size_t size() const { return count_; }

  private:
    [[noreturn]] static void spin() {
        volatile unsigned long spin = 0;
        for (;;) {
            spin = spin + 1;
        }
    }

    // A spinner that dies with its parent.
    static pid_t spinInChild() {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            spin();
        }
        return pid;
    }

    std::vector<pid_t> children_;
    pid_t sessionLeader_ = 0;
    std::size_t count_ = 0;
};

#pragma once

namespace glimmet {

// The program's share of the processors. With the kernel's automatic grouping
// (/proc/sys/kernel/sched_autogroup_enabled) the scheduler shares the processors between sessions
// first, then between the processes of each: a program the desktop started shares its launcher's
// session with everything else started from it (an editor, a terminal and the build run in it),
// and gets one share among all of them. A session of its own makes it a group of its own, which
// wakes at once beside a build of any size. An unprivileged program can do no more: a lower nice
// value, for itself or for its group (/proc/self/autogroup), needs a privilege.
class ProgramSession {
  public:
    enum class Outcome {
        // A session of its own now.
        own,
        // It led its session already.
        alreadyOwn,
        // Started from a terminal: it stays in the terminal's session, so the terminal's Ctrl+C and
        // hang-up still reach it.
        keptForTerminal,
        // The kernel refused (its group could not be left).
        refused,
    };

    // Called once, first thing in main, before any thread starts.
    static Outcome leaveLaunchersSession();
};

}  // namespace glimmet

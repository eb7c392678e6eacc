// Signals to the processes a test or a measure started. kill() reads an id below 1 as a group: 0 is the
// caller's own group, which holds ctest and the CI run as well, and -1 is every process we may
// signal. A QProcess that has ended reports the id 0, so these signal nothing for such an id.
#pragma once

#include <sys/types.h>

#include <QProcess>
#include <csignal>
#include <cstdint>

namespace glimmet::rig {

// True when `pid` names one process and it took the signal (signal 0 asks whether it lives).
inline bool signalProcess(std::int64_t pid, int signal) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

inline bool signalProcess(const QProcess& process, int signal) {
    return signalProcess(process.processId(), signal);
}

// The group that the process `leader` leads, and none other.
inline bool signalProcessGroup(std::int64_t leader, int signal) {
    return leader > 1 && ::kill(-static_cast<pid_t>(leader), signal) == 0;
}

}  // namespace glimmet::rig

// A signal to a started program the test expects still to run (a quit, a pause, a portal's
// answer), as an assertion: when the program has already ended, the failure says so with what it
// printed, where an unchecked kill() would have signalled the test's own process group.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>

#include "tests/desktop/ProcessSignals.h"

namespace glimmet::rig {

inline ::testing::AssertionResult signalStillRunning(QProcess& process, int signal) {
    if (signalProcess(process, signal)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "it had already ended: " << process.readAllStandardError().toStdString();
}

}  // namespace glimmet::rig

#include "app/platform/linux/ProgramSession.h"

#include <unistd.h>

namespace glimmet {

ProgramSession::Outcome ProgramSession::leaveLaunchersSession() {
    const pid_t self = getpid();
    if (getsid(0) == self) {
        return Outcome::alreadyOwn;
    }
    if (isatty(STDIN_FILENO) != 0) {
        return Outcome::keptForTerminal;
    }
    // A group's leader may not start a session: it joins its launcher's group first (one of the same
    // session, so the kernel allows it), which it leaves again at once.
    if (getpgrp() == self) {
        const pid_t launcherGroup = getpgid(getppid());
        if (launcherGroup <= 0 || setpgid(0, launcherGroup) != 0) {
            return Outcome::refused;
        }
    }
    return setsid() == self ? Outcome::own : Outcome::refused;
}

}  // namespace glimmet

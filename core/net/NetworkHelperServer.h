#pragma once

#include <chrono>

namespace glimmet {

// The network helper's work: takes transfer sockets from the control socket, makes each
// transfer with this process's sessions and streams its answer back; a transfer whose program
// end hangs up is cancelled. Returns once the program has gone and every transfer has ended, or
// after `idleExit` with nothing to do.
int serveNetworkHelper(int control, std::chrono::milliseconds idleExit);

}  // namespace glimmet

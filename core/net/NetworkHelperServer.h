#pragma once

#include <chrono>
#include <functional>

namespace glimmet {

// The network helper's work: takes transfer sockets from the control socket, makes each
// transfer with this process's sessions and streams its answer back; a transfer whose program
// end hangs up is cancelled. Returns once the program has gone and every transfer has ended, or
// after `idleExit` with nothing to do.
//
// `quiet.work` runs once each time no transfer has run for `quiet.after`, on the serving thread
// while no transfer runs (the helper hands back its libraries' pages there).
struct HelperQuietWork {
    std::chrono::milliseconds after{0};
    std::function<void()> work;
};
int serveNetworkHelper(int control, std::chrono::milliseconds idleExit, const HelperQuietWork& quiet = {});

}  // namespace glimmet

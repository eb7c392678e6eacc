// glimmet-network: Glimmet's network helper. The program starts it on its first request with the
// control socket as descriptor 3 and talks to it only through sockets (core/net/NetworkHelper.h);
// it is the one process that opens libcurl and the TLS libraries.
//   glimmet-network --serve [--idle-ms=N]
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/net/NetworkHelper.h"
#include "core/net/NetworkHelperServer.h"

int main(int argc, char** argv) {
    constexpr int control = 3;
    bool serve = false;
    std::chrono::milliseconds idle{std::chrono::seconds(60)};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--serve") {
            serve = true;
        } else if (argument.starts_with("--idle-ms=")) {
            long long value = 0;
            for (const char c : argument.substr(10)) {
                if (c < '0' || c > '9') {
                    value = -1;
                    break;
                }
                value = value * 10 + (c - '0');
            }
            if (value >= 0) {
                idle = std::chrono::milliseconds(value);
            }
        }
    }
    if (!serve) {
        std::fputs("usage: glimmet-network --serve [--idle-ms=N] (started by Glimmet)\n", stderr);
        return 2;
    }
    // Nothing the program had open but the control socket is ours.
    ::syscall(SYS_close_range, control + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    glimmet::NetworkHelper::useThisProcess();
    return glimmet::serveNetworkHelper(control, idle);
}

// glimmet-network: Glimmet's network helper. The program starts it on its first request with the
// control socket as descriptor 3 and talks to it only through sockets (core/net/NetworkHelper.h);
// it is the one process that opens libcurl and the TLS libraries.
//   glimmet-network --serve [--idle-ms=N] [--quiet-ms=N]
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/net/NetworkHelper.h"
#include "core/net/NetworkHelperServer.h"
#include "core/support/CleanFileMappings.h"

namespace {

// The milliseconds of `--name=N`; nothing for another argument or a value that is not a number.
std::optional<std::chrono::milliseconds> millisecondsOption(std::string_view argument,
                                                            std::string_view name) {
    if (!argument.starts_with(name)) {
        return std::nullopt;
    }
    long long value = 0;
    for (const char c : argument.substr(name.size())) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return std::chrono::milliseconds(value);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int control = 3;
    bool serve = false;
    std::chrono::milliseconds idle{glimmet::NetworkHelper::defaultIdleExit};
    std::chrono::milliseconds quiet{glimmet::NetworkHelper::defaultQuietRelease};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--serve") {
            serve = true;
        } else if (const auto value = millisecondsOption(argument, "--idle-ms=")) {
            idle = *value;
        } else if (const auto value = millisecondsOption(argument, "--quiet-ms=")) {
            quiet = *value;
        }
    }
    if (!serve) {
        std::fputs("usage: glimmet-network --serve [--idle-ms=N] [--quiet-ms=N] (started by Glimmet)\n",
                   stderr);
        return 2;
    }
    // Nothing the program had open but the control socket is ours.
    ::syscall(SYS_close_range, control + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    glimmet::NetworkHelper::useThisProcess();
    // Quiet, it hands back the pages of libcurl and the TLS libraries: the next request reads them
    // again from the page cache, where its connections would have it wait far longer.
    return glimmet::serveNetworkHelper(control, idle,
                                       {.after = quiet, .work = [] { glimmet::dropCleanFilePages(); }});
}

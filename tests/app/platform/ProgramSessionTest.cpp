#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "app/platform/linux/ProgramSession.h"

// The program's own session, asked for in a child of the test that stands for it.
namespace glimmet {
namespace {

struct SessionSeen {
    int outcome = -1;
    bool leadsItsSession = false;
};

// Runs `before` and the request in a child whose standard input is the null device (as a desktop
// starts a program), and reports what it got.
SessionSeen sessionInAChild(const std::function<void()>& before) {
    int answer[2];
    if (pipe(answer) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        before();
        const char seen[2] = {static_cast<char>(ProgramSession::leaveLaunchersSession()),
                              static_cast<char>(getsid(0) == getpid())};
        static_cast<void>(write(answer[1], seen, sizeof seen));
        _exit(0);
    }
    close(answer[1]);
    char seen[2] = {-1, 0};
    const bool read = ::read(answer[0], seen, sizeof seen) == sizeof seen;
    close(answer[0]);
    waitpid(child, nullptr, 0);
    return read ? SessionSeen{seen[0], seen[1] != 0} : SessionSeen{};
}

TEST(ProgramSessionTest, AProgramTheDesktopStartedTakesASessionOfItsOwn) {
    using Outcome = ProgramSession::Outcome;
    const struct {
        const char* name;
        std::function<void()> before;
        Outcome outcome;
        bool leads;
    } cases[] = {
        {"in its launcher's group", [] {}, Outcome::own, true},
        {"leading a group of its own", [] { setpgid(0, 0); }, Outcome::own, true},
        {"in a session of its own already", [] { setsid(); }, Outcome::alreadyOwn, true},
        {"started from a terminal",
         [] {
             const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
             if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0) {
                 const int side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
                 dup2(side, STDIN_FILENO);
             }
         },
         Outcome::keptForTerminal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionSeen seen = sessionInAChild(c.before);
        EXPECT_EQ(seen.outcome, static_cast<int>(c.outcome));
        EXPECT_EQ(seen.leadsItsSession, c.leads);
    }
}

}  // namespace
}  // namespace glimmet

#include "app/platform/linux/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/platform/linux/ChildSpawner.h"
#include "core/support/UniqueFd.h"

extern char** environ;

namespace glimmet {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors 0 to 2 are the child's own; a pipe end that landed there (a parent started with a
// closed standard stream) is moved above them so the child's dup2 calls cannot clobber it.
UniqueFd aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) {
        return UniqueFd(fd);
    }
    UniqueFd original(fd);
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

bool makeCloexecPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = aboveStandardStreams(fds[0]);
    writeEnd = aboveStandardStreams(fds[1]);
    return readEnd.valid() && writeEnd.valid();
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

int statusToExitCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return -1;
}

// True once the child has exited; it stays a zombie (not reaped), so its process id and group id
// cannot be reused while the group is still being signalled.
bool childHasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// The groups of the runs under way that end with the program; 0 is a free slot. Written by the
// runs' threads, read by the quit's deadline without a lock.
std::array<std::atomic<pid_t>, 32> groupsEndingWithProgram{};

// Holds a run's group in the table from its start until its child is reaped (while the child is a
// zombie its group id cannot be reused).
class ProgramEndGroup {
  public:
    explicit ProgramEndGroup(pid_t group) {
        for (std::atomic<pid_t>& slot : groupsEndingWithProgram) {
            pid_t free = 0;
            if (group > 0 && slot.compare_exchange_strong(free, group)) {
                slot_ = &slot;
                return;
            }
        }
    }
    ~ProgramEndGroup() { release(); }
    ProgramEndGroup(const ProgramEndGroup&) = delete;
    ProgramEndGroup& operator=(const ProgramEndGroup&) = delete;

    void release() {
        if (slot_ != nullptr) {
            slot_->store(0);
            slot_ = nullptr;
        }
    }

  private:
    std::atomic<pid_t>* slot_ = nullptr;
};

int reapChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return statusToExitCode(status);
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// One output stream: read until it would block, keeping the first `cap` bytes. False at its end.
bool drainAvailable(UniqueFd& fd, std::string& into, std::size_t cap) {
    std::array<char, 8192> chunk{};
    while (true) {
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got > 0) {
            const std::size_t room = into.size() < cap ? cap - into.size() : 0;
            into.append(chunk.data(), std::min(room, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        fd.reset();
        return false;
    }
}

struct ChildSpawnAttributes {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    ChildSpawnAttributes() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // Its own session and process group, so a time-out reaches every descendant; signals
        // back to their defaults (the parent ignores SIGPIPE) and none blocked.
        sigset_t defaults;
        sigfillset(&defaults);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~ChildSpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
    ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;

    // The three standard streams, then nothing else: no descriptor of the program reaches the
    // child, whatever its close-on-exec flag.
    void setStreams(int in, int out, int err, const std::optional<std::string>& workingDirectory) {
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (workingDirectory) {
            posix_spawn_file_actions_addchdir_np(&actions, workingDirectory->c_str());
        }
    }
};

int spawnChild(pid_t& pid, const std::string& path, const std::vector<std::string>& arguments,
               const std::optional<std::map<std::string, std::string>>& environment,
               ChildSpawnAttributes& spawn) {
    std::vector<std::string> storage;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        storage.reserve(environment->size());
        for (const auto& [name, value] : *environment) {
            storage.push_back(name + "=" + value);
        }
        for (std::string& entry : storage) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
    // A text with a NUL byte would reach the child cut short.
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return EINVAL;
        }
    }
    for (const std::string& entry : storage) {
        if (entry.find('\0') != std::string::npos) {
            return EINVAL;
        }
    }
    return ChildSpawner::run([&] {
        return ::posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(),
                             environment ? envp.data() : environ);
    });
}

// A file in memory that takes at most `cap` bytes: writes past them fail (EPERM) rather than grow
// it, and no reader has to keep up, so the child's standard error can neither block it nor raise
// SIGPIPE once we are gone.
UniqueFd boundedMemoryFile(std::size_t cap) {
    UniqueFd file(::memfd_create("glimmet-standard-error", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    file = aboveStandardStreams(file.release());
    if (!file.valid() || ::ftruncate(file.get(), static_cast<off_t>(cap)) != 0 ||
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        return UniqueFd();
    }
    return file;
}

// What the child wrote: the descriptor shares its offset with the child's standard error.
std::string writtenTo(int file, std::size_t cap) {
    const off_t end = ::lseek(file, 0, SEEK_CUR);
    std::string text(static_cast<std::size_t>(std::clamp<off_t>(end, 0, static_cast<off_t>(cap))), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(file, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

}  // namespace

void ChildProcess::ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::string ChildProcess::describeError(int error) {
    std::array<char, 256> buffer{};
    // GNU strerror_r returns the text, possibly not in the buffer.
    return ::strerror_r(error, buffer.data(), buffer.size());
}

ChildProcess::Outcome ChildProcess::run(const Plan& plan,
                                        const std::function<void(const Outcome&)>& onTimeout, int stopFd) {
    ignoreBrokenPipeSignal();
    Outcome outcome;
    UniqueFd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    if (!makeCloexecPipe(outRead, outWrite) || !makeCloexecPipe(errRead, errWrite)) {
        outcome.launchErrno = errno != 0 ? errno : EMFILE;
        return outcome;
    }
    if (plan.standardInput) {
        if (!makeCloexecPipe(inRead, inWrite)) {
            outcome.launchErrno = errno != 0 ? errno : EMFILE;
            return outcome;
        }
    } else {
        inRead = aboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }

    ChildSpawnAttributes spawn;
    spawn.setStreams(inRead.get(), outWrite.get(), errWrite.get(), plan.workingDirectory);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + plan.timeout;
    pid_t pid = -1;
    const int spawnError = spawnChild(pid, plan.executablePath, plan.arguments, plan.environment, spawn);
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        outcome.launchErrno = spawnError;
        return outcome;
    }

    setNonBlocking(outRead.get());
    setNonBlocking(errRead.get());
    std::size_t written = 0;
    if (inWrite.valid()) {
        setNonBlocking(inWrite.get());
        if (plan.standardInput->empty()) {
            inWrite.reset();
        }
    }
    UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ProgramEndGroup programEnd(plan.groupEndsWithRun ? pid : 0);
    // Before the child is reaped: what it started goes with it.
    const auto endRun = [&] {
        programEnd.release();
        if (plan.groupEndsWithRun) {
            ::kill(-pid, SIGKILL);
        }
        return reapChild(pid);
    };

    bool exited = false;
    Clock::time_point exitTime{};
    bool timedOut = false;
    while (!(exited && !outRead.valid() && !errRead.valid())) {
        const Clock::time_point now = Clock::now();
        if (!exited && now >= deadline) {
            timedOut = true;
            break;
        }
        if (exited && now >= exitTime + plan.pipeWaitAfterExit) {
            break;
        }
        int wait = millisecondsUntil(exited ? exitTime + plan.pipeWaitAfterExit : deadline);
        if (!exited && !pidFd.valid()) {
            wait = std::min(wait, 10);
        }
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        const auto watch = [&](int fd, short events) -> int {
            if (fd < 0) {
                return -1;
            }
            fds[count] = pollfd{fd, events, 0};
            return static_cast<int>(count++);
        };
        const int outSlot = watch(outRead.get(), POLLIN);
        const int errSlot = watch(errRead.get(), POLLIN);
        const int inSlot = watch(inWrite.get(), POLLOUT);
        const int pidSlot = watch(exited ? -1 : pidFd.get(), POLLIN);
        const int stopSlot = watch(stopFd, POLLIN);
        if (::poll(fds.data(), count, wait) < 0 && errno != EINTR) {
            break;
        }
        if (stopSlot >= 0 && fds[stopSlot].revents != 0) {
            ::kill(-pid, SIGKILL);
            programEnd.release();
            reapChild(pid);
            outcome.stopped = true;
            return outcome;
        }
        if (outSlot >= 0 && fds[outSlot].revents != 0) {
            drainAvailable(outRead, outcome.standardOutput, plan.maxCapturedBytes);
        }
        if (errSlot >= 0 && fds[errSlot].revents != 0) {
            drainAvailable(errRead, outcome.standardError, plan.maxCapturedBytes);
        }
        if (inSlot >= 0 && fds[inSlot].revents != 0) {
            const std::string& data = *plan.standardInput;
            const ssize_t put = ::write(inWrite.get(), data.data() + written, data.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            }
            // A reader that left (EPIPE) or any other error ends the feeding; so does the end.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == data.size()) {
                inWrite.reset();
            }
        }
        if (!exited && (pidSlot < 0 || fds[pidSlot].revents != 0) && childHasExited(pid)) {
            exited = true;
            exitTime = Clock::now();
        }
    }
    inWrite.reset();

    if (timedOut) {
        outcome.timedOut = true;
        if (onTimeout) {
            onTimeout(outcome);
        }
        ::kill(-pid, SIGTERM);
        const Clock::time_point killAt = Clock::now() + plan.killGrace;
        while (!childHasExited(pid) && Clock::now() < killAt) {
            pollfd fd{pidFd.get(), POLLIN, 0};
            ::poll(&fd, pidFd.valid() ? 1 : 0, pidFd.valid() ? millisecondsUntil(killAt) : 10);
        }
        // Descendants may ignore SIGTERM even when the child itself is gone.
        ::kill(-pid, SIGKILL);
        if (outRead.valid()) {
            drainAvailable(outRead, outcome.standardOutput, plan.maxCapturedBytes);
        }
        if (errRead.valid()) {
            drainAvailable(errRead, outcome.standardError, plan.maxCapturedBytes);
        }
    }
    outcome.exitCode = endRun();
    return outcome;
}

void ChildProcess::endGroupsAtProgramEnd() noexcept {
    for (const std::atomic<pid_t>& slot : groupsEndingWithProgram) {
        if (const pid_t group = slot.load(); group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
}

int ChildProcess::launchDetached(const std::string& executablePath, const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& workingDirectory,
                                 std::int32_t* launchedPid) {
    UniqueFd null = aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
    ChildSpawnAttributes spawn;
    spawn.setStreams(null.get(), null.get(), null.get(), workingDirectory);
    pid_t pid = -1;
    const int error = spawnChild(pid, executablePath, arguments, std::nullopt, spawn);
    if (error != 0) {
        return error;
    }
    if (launchedPid != nullptr) {
        *launchedPid = static_cast<std::int32_t>(pid);
    }
    std::thread([pid] { reapChild(pid); }).detach();
    return 0;
}

int ChildProcess::launchWatched(const std::string& executablePath, const std::vector<std::string>& arguments,
                                const std::optional<std::string>& workingDirectory, std::size_t errorCap,
                                std::function<void(int exitCode, std::string errorOutput)> ended,
                                std::int32_t* launchedPid) {
    UniqueFd errors = boundedMemoryFile(errorCap);
    if (!errors.valid()) {
        return errno != 0 ? errno : EMFILE;
    }
    UniqueFd null = aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
    ChildSpawnAttributes spawn;
    spawn.setStreams(null.get(), null.get(), errors.get(), workingDirectory);
    pid_t pid = -1;
    const int error = spawnChild(pid, executablePath, arguments, std::nullopt, spawn);
    if (error != 0) {
        return error;
    }
    if (launchedPid != nullptr) {
        *launchedPid = static_cast<std::int32_t>(pid);
    }
    std::thread([pid, errors = std::move(errors), errorCap, ended = std::move(ended)] {
        const int exitCode = reapChild(pid);
        ended(exitCode, writtenTo(errors.get(), errorCap));
    }).detach();
    return 0;
}

}  // namespace glimmet

/*
 * Runs network transfers through a separate helper process that is started on demand and reached
 * over a control socket. Each request for a channel makes a socket pair, passes one end to the
 * helper and returns the other to the caller. A single HelperProcess object holds the program's
 * name, the running helper and the sessions using it, all under one mutex. The static
 * NetworkHelper functions forward to it. A helper is released by closing its control socket, after
 * which the next request starts a new one.
 */
#include "core/net/NetworkHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/net/NetworkHelperLauncher.h"
#include "core/net/NetworkHelperWire.h"
#include "core/support/UniqueFd.h"

namespace glimmet {

namespace {

// The helper finds its control socket here.
constexpr int helperControlDescriptor = 3;

// Sends one control message: the type byte, then the payload. A descriptor of 0 or more travels
// with it as SCM_RIGHTS data, and -1 sends none. The result is false when the helper's end is
// closed.
bool sendControl(int control, helperwire::FrameType type, std::string_view payload, int descriptor) {
    std::string message(1, static_cast<char>(type));
    message.append(payload);
    iovec part{message.data(), message.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // The control buffer must be aligned for cmsghdr, since CMSG_FIRSTHDR points straight into it.
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        header.msg_control = space;
        header.msg_controllen = sizeof space;
        cmsghdr* const ancillary = CMSG_FIRSTHDR(&header);
        ancillary->cmsg_level = SOL_SOCKET;
        ancillary->cmsg_type = SCM_RIGHTS;
        ancillary->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(ancillary), &descriptor, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end this
        // process.
        const ssize_t sent = ::sendmsg(control, &header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return sent == static_cast<ssize_t>(message.size());
    }
}

// Methods whose names end in Locked expect the caller to hold mutex_. They must not take it
// themselves, because std::mutex is not recursive.
class HelperProcess {
  public:
    ~HelperProcess() {
        const std::lock_guard lock(mutex_);
        stopLocked();
    }

    void useProgram(std::string path) {
        const std::lock_guard lock(mutex_);
        program_ = std::move(path);
        // Set even for an empty path, so that an explicit choice keeps the environment variable
        // from being read later. A helper already running is left alone; the new path counts from
        // the next start.
        named_ = true;
        makeLauncherLocked();
    }

    bool inUse() {
        const std::lock_guard lock(mutex_);
        return !programLocked().empty();
    }

    void setIdleExit(std::chrono::milliseconds idle) {
        const std::lock_guard lock(mutex_);
        // Passed on the command line, so a change reaches only helpers started afterwards. The
        // same holds for quietRelease_.
        idleExit_ = idle;
    }

    void setQuietRelease(std::chrono::milliseconds quiet) {
        const std::lock_guard lock(mutex_);
        quietRelease_ = quiet;
    }

    int runningProcess() {
        const std::lock_guard lock(mutex_);
        // running_ can outlast the process it describes, so the exit mark is checked too; 0 means
        // that no helper runs.
        return running_ && !running_->exit->ended() ? static_cast<int>(running_->pid) : 0;
    }

    bool waitForEnd(std::chrono::milliseconds limit) {
        std::shared_ptr<Exit> exit;
        {
            const std::lock_guard lock(mutex_);
            if (!running_) {
                return true;
            }
            // The shared pointer is copied so that the wait happens without mutex_. Requests go on
            // meanwhile, and the Exit object survives a stopLocked() during the wait.
            exit = running_->exit;
        }
        return exit->waitFor(limit);
    }

    int openChannel(std::string& error, std::uint64_t session) {
        const std::lock_guard lock(mutex_);
        // Two attempts: the first may meet a helper that is ending but not yet marked as ended,
        // and the second then starts a fresh one. A failure to start or to make a socket returns
        // at once with the reason in error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!running_ || running_->exit->ended()) {
                stopLocked();
                if (!startLocked(error)) {
                    return -1;
                }
            }
            int pair[2] = {-1, -1};
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
                error = std::string("cannot make a socket for the network helper: ") + std::strerror(errno);
                return -1;
            }
            // The message in flight holds its own reference to the passed end, so the copy here
            // can be closed after the send. Keeping it open would hide the helper's closing from
            // the reader of pair[0].
            const bool sent = sendControl(running_->control, helperwire::FrameType::channel, {}, pair[1]);
            ::close(pair[1]);
            if (sent) {
                // Session 0 stands for a request without a session and is not recorded, so it does
                // not keep the helper in use.
                if (session != 0) {
                    sessionsInUse_.insert(session);
                }
                // The caller now owns this descriptor and must close it.
                return pair[0];
            }
            // It is on its way out (its quiet time ran out): the next one takes the request.
            ::close(pair[0]);
            stopLocked();
        }
        error = "the network helper does not take requests";
        return -1;
    }

    void noteOpenedAhead() {
        const std::lock_guard lock(mutex_);
        openedAhead_ = true;
    }

    void closeSession(std::uint64_t session) {
        const std::lock_guard lock(mutex_);
        // Erasing an id that is not in the set does nothing, so a repeated close is harmless here.
        sessionsInUse_.erase(session);
        if (running_ && !running_->exit->ended()) {
            (void)sendControl(running_->control, helperwire::FrameType::closeSession,
                              helperwire::Writer().u64(session).take(), -1);
            // Kept for nothing now (no session's connections, libcurl not opened ahead of a request):
            // it ends once its transfers have, without its quiet time. Decided here, under the lock
            // the requests take: a request after this starts another helper, none is split
            // between the two.
            if (sessionsInUse_.empty() && !openedAhead_) {
                stopLocked();
            }
        }
    }

    // Under the lock the requests take, as above: no request is split between the two helpers.
    void letGo() {
        const std::lock_guard lock(mutex_);
        stopLocked();
    }

  private:
    // Told by the thread that collects the helper's exit.
    class Exit {
      public:
        void markEnded() {
            {
                const std::lock_guard lock(mutex_);
                ended_ = true;
            }
            changed_.notify_all();
        }
        bool ended() {
            const std::lock_guard lock(mutex_);
            return ended_;
        }
        bool waitFor(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex_);
            // The predicate lets a wait that begins after the exit return true at once and ignores
            // spurious wake-ups; false means the limit passed.
            return changed_.wait_for(lock, limit, [this] { return ended_; });
        }

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool ended_ = false;
    };

    // Nothing here closes control on destruction; stopLocked() does so before it drops the object.
    // The thread that collects the exit shares the Exit object.
    struct Running {
        pid_t pid = 0;
        int control = -1;
        std::shared_ptr<Exit> exit = std::make_shared<Exit>();
    };

    const std::string& programLocked() {
        // The environment is read at most once, at the first need, and only if useProgram() has
        // not been called before.
        if (!named_) {
            named_ = true;
            const char* fromEnvironment =
                std::getenv("GLIMMET_NETWORK_HELPER");  // NOLINT(concurrency-mt-unsafe)
            program_ = fromEnvironment != nullptr ? fromEnvironment : "";
            makeLauncherLocked();
        }
        return program_;
    }

    // On the thread that names the helper: its priority is the one every helper gets.
    void makeLauncherLocked() {
        // Made once and kept, even if the program is later changed or cleared.
        if (!program_.empty() && !launcher_) {
            launcher_ = std::make_unique<NetworkHelperLauncher>();
        }
    }

    bool startLocked(std::string& error) {
        const std::string& program = programLocked();
        if (program.empty() || !launcher_) {
            error = "no network helper is named";
            return false;
        }
        int pair[2] = {-1, -1};
        // SOCK_SEQPACKET keeps message boundaries, so the helper receives each type byte with its
        // own payload.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            error = std::string("cannot make a socket for the network helper: ") + std::strerror(errno);
            return false;
        }
        // dup2 onto the same number would leave close-on-exec set.
        int childEnd = pair[1];
        if (childEnd == helperControlDescriptor) {
            // Moves the child's end to 4 or higher. The adddup2 action then makes a real copy at
            // 3, which stays open across the exec.
            childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, helperControlDescriptor + 1);
            ::close(pair[1]);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childEnd, helperControlDescriptor);
        // These strings must live until spawn() returns, because the argument list holds pointers
        // into them.
        std::string idle = "--idle-ms=" + std::to_string(idleExit_.count());
        std::string quiet = "--quiet-ms=" + std::to_string(quietRelease_.count());
        std::string name = program;
        std::string serve = "--serve";
        std::vector<char*> arguments{name.data(), serve.data(), idle.data(), quiet.data(), nullptr};
        pid_t pid = 0;
        const int failed = launcher_->spawn(pid, program.c_str(), &actions, arguments.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(childEnd);
        if (failed != 0) {
            ::close(pair[0]);
            error = "cannot start the network helper " + program + ": " + std::strerror(failed);
            return false;
        }
        running_ = std::make_unique<Running>();
        // A new helper holds no session's connections and has opened nothing ahead.
        sessionsInUse_.clear();
        openedAhead_ = false;
        running_->pid = pid;
        running_->control = pair[0];
        // Collects the helper's exit whenever it comes, so that no finished helper lingers.
        std::thread([pid, exit = running_->exit] {
            // The thread works on its own copies of the pid and the Exit pointer and never touches
            // HelperProcess, so it may outlive running_.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exit->markEnded();
        }).detach();
        return true;
    }

    // Without its control socket the helper ends once its transfers have.
    void stopLocked() {
        if (!running_) {
            return;
        }
        ::close(running_->control);
        // Drops only the record. The process may still be finishing transfers, and its detached
        // thread collects the exit later.
        running_.reset();
    }

    std::mutex mutex_;
    bool named_ = false;
    std::string program_;
    std::chrono::milliseconds idleExit_{NetworkHelper::defaultIdleExit};
    std::chrono::milliseconds quietRelease_{NetworkHelper::defaultQuietRelease};
    std::unique_ptr<Running> running_;
    std::unique_ptr<NetworkHelperLauncher> launcher_;
    // The sessions that made requests of the running helper and have not let its connections go.
    std::set<std::uint64_t> sessionsInUse_;
    bool openedAhead_ = false;
};

HelperProcess& helper() {
    // Constructed on the first call; its destructor closes the control socket at normal program
    // exit.
    static HelperProcess process;
    return process;
}

// A transfer socket used for one question and its answer.
class QuestionChannel {
  public:
    explicit QuestionChannel(std::string& error) : socket_(NetworkHelper::openChannel(error, 0)) {}
    int socket() const { return socket_.get(); }

  private:
    UniqueFd socket_;
};

}  // namespace

void NetworkHelper::useProgram(std::string path) {
    helper().useProgram(std::move(path));
}

void NetworkHelper::useThisProcess() {
    // An empty path makes inUse() false and startLocked() refuse.
    helper().useProgram({});
}

bool NetworkHelper::inUse() {
    return helper().inUse();
}

void NetworkHelper::setIdleExit(std::chrono::milliseconds idle) {
    helper().setIdleExit(idle);
}

void NetworkHelper::setQuietRelease(std::chrono::milliseconds quiet) {
    helper().setQuietRelease(quiet);
}

int NetworkHelper::runningProcess() {
    return helper().runningProcess();
}

bool NetworkHelper::waitForEnd(std::chrono::milliseconds limit) {
    return helper().waitForEnd(limit);
}

int NetworkHelper::openChannel(std::string& error, std::uint64_t session) {
    return helper().openChannel(error, session);
}

void NetworkHelper::closeSession(std::uint64_t session) {
    helper().closeSession(session);
}

void NetworkHelper::letGo() {
    helper().letGo();
}

bool NetworkHelper::openLibrary() {
    std::string error;
    const QuestionChannel channel(error);
    // Must follow the opening of the channel: starting a helper clears openedAhead_, so a mark set
    // earlier would be lost. Once set, it keeps closeSession() from stopping this helper.
    helper().noteOpenedAhead();
    if (channel.socket() < 0 ||
        !helperwire::writeFrame(channel.socket(), helperwire::FrameType::openLibrary, {})) {
        return false;
    }
    // Waits for the helper's answer. A missing frame, another type or a payload other than "1"
    // counts as failure.
    const auto frame = helperwire::readFrame(channel.socket());
    return frame && frame->type == helperwire::FrameType::libraryOpened && frame->payload == "1";
}

}  // namespace glimmet

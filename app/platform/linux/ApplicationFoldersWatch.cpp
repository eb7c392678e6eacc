#include "app/platform/linux/ApplicationFoldersWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace glimmet {

struct ApplicationFoldersWatch::State {
    std::vector<std::filesystem::path> folders;
    std::chrono::milliseconds settle;
    std::function<void()> read;
    // Written once by the owner as it goes.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping{false};

    ~State() {
        if (wake >= 0) {
            close(wake);
        }
    }

    // A new set of watches: the data folders (for an "applications" folder made later) and every
    // folder under their "applications" folders.
    int watchFolders() const {
        const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (changes < 0) {
            return -1;
        }
        constexpr std::uint32_t inFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                           IN_ONLYDIR;
        for (const auto& folder : folders) {
            inotify_add_watch(changes, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
            const auto root = folder / "applications";
            if (inotify_add_watch(changes, root.c_str(), inFolder) < 0) {
                continue;
            }
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(root, error);
                 !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                if (stopping) {
                    break;
                }
                if (it->is_directory(error)) {
                    inotify_add_watch(changes, it->path().c_str(), inFolder);
                }
            }
        }
        return changes;
    }

    // Whether something changed before the owner went; reads the news away.
    bool changed(int changes, int timeoutMs) const {
        std::array<pollfd, 2> ready{pollfd{changes, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        int count = 0;
        do {
            count = poll(ready.data(), ready.size(), timeoutMs);
        } while (count < 0 && errno == EINTR && !stopping);
        if (count <= 0 || stopping || (ready[0].revents & POLLIN) == 0) {
            return false;
        }
        alignas(inotify_event) std::array<char, 4096> events{};
        while (::read(changes, events.data(), events.size()) > 0) {
        }
        return true;
    }

    void run() {
        while (!stopping) {
            // Watched before the read, so a change while it reads is not missed.
            const int changes = watchFolders();
            read();
            if (changes < 0) {
                return;  // no watching here: the first read is all there is
            }
            const bool again = changed(changes, -1);
            // A package brings many files: read once they are all in place, or at the latest after a
            // few settling times.
            const int settleMs = static_cast<int>(settle.count());
            for (int round = 0; again && round < 10 && changed(changes, settleMs); ++round) {
            }
            close(changes);
            if (!again) {
                return;
            }
        }
    }
};

ApplicationFoldersWatch::ApplicationFoldersWatch(std::vector<std::filesystem::path> dataFolders,
                                                 std::chrono::milliseconds settle, std::function<void()> read)
    : state_(std::make_shared<State>()) {
    state_->folders = std::move(dataFolders);
    state_->settle = settle;
    state_->read = std::move(read);
    // Not joined: a read that waits on a slow file system must not hold up the owner's end.
    std::thread([state = state_] { state->run(); }).detach();
}

ApplicationFoldersWatch::~ApplicationFoldersWatch() {
    state_->stopping = true;
    if (state_->wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(state_->wake, &one, sizeof one);
    }
}

}  // namespace glimmet

/*
 * Watches the "applications" folders below the given data folders through inotify, on a thread of
 * its own, and calls `read` once at the start and again after changes, at the times
 * FolderChangePacing sets. run() alternates between waiting in poll() and reading; drain() decides
 * which news counts and whether the watches must be rebuilt. After a repeated read, `quiet` is
 * called once a wait ends with no relevant change and no read due. Both callbacks run on that
 * thread, which the owner ends through `stopping` and `wake`.
 */
#include "app/platform/linux/ApplicationFoldersWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

namespace glimmet {

namespace {

using Clock = std::chrono::steady_clock;

// News that does not matter is reported as timedOut, so only relevant changes reach the pacing.
enum class Wait { changed, timedOut, stopped };

}  // namespace

// Shared by the owner and the thread, so the wake descriptor is closed only when the later of the
// two lets go.
struct ApplicationFoldersWatch::State {
    std::vector<std::filesystem::path> folders;
    FolderChangePacing::Timing timing;
    std::function<void()> read;
    std::function<void()> quiet;
    // Written once by the owner as it goes.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping{false};
    // The watches of the data folders themselves: only an "applications" folder made there counts.
    std::set<int> dataFolderWatches;

    ~State() {
        if (wake >= 0) {
            close(wake);
        }
    }

    // A new set of watches: the data folders (for an "applications" folder made later) and every
    // folder under their "applications" folders.
    int watchFolders() {
        // Watch numbers belong to one inotify instance, so those of the previous one mean nothing
        // for the new one.
        dataFolderWatches.clear();
        const int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (changes < 0) {
            return -1;
        }
        // IN_CLOSE_WRITE reports a file when its writer closes it, not at each write, so a
        // half-written file does not count as a change.
        constexpr std::uint32_t inFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                           IN_ONLYDIR;
        for (const auto& folder : folders) {
            if (const int watch =
                    inotify_add_watch(changes, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
                watch >= 0) {
                dataFolderWatches.insert(watch);
            }
            const auto root = folder / "applications";
            // A missing "applications" folder is no error: the watch on the data folder above
            // reports it when it is made. An existing one is watched before it is walked, so a
            // subfolder made during the walk is still reported.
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
                    // inotify does not look into subfolders, so each one needs a watch of its own.
                    inotify_add_watch(changes, it->path().c_str(), inFolder);
                }
            }
        }
        return changes;
    }

    // Reads the news away: whether any of it touches a desktop file or a folder, and whether the
    // folders must be watched anew (a folder made, moved or gone, or news lost).
    bool drain(int changes, bool& rewatch) const {
        bool relevant = false;
        alignas(inotify_event) std::array<char, 16384> events{};
        for (;;) {
            // The descriptor does not block, so the loop ends when the kernel has no more news.
            const ssize_t got = ::read(changes, events.data(), events.size());
            if (got <= 0) {
                break;
            }
            // Records vary in length: a header, then `len` bytes of name. With a 16-byte header
            // and a `len` of 16, the next record starts at 32.
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
                inotify_event event{};
                std::memcpy(&event, events.data() + at, sizeof event);
                // The name field is padded with null bytes. Cut at the first one, "a.desktop" in a
                // field of 16 still ends with ".desktop".
                const std::string_view name(events.data() + at + sizeof event,
                                            ::strnlen(events.data() + at + sizeof event, event.len));
                at += sizeof event + event.len;
                // Tested first because an overflow belongs to no watch. Lost news may have
                // included new folders, so everything is watched and read again.
                if ((event.mask & IN_Q_OVERFLOW) != 0) {
                    rewatch = relevant = true;
                } else if (dataFolderWatches.contains(event.wd)) {
                    if (name == "applications") {
                        rewatch = relevant = true;
                    }
                } else if ((event.mask & (IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                    rewatch = relevant = true;
                } else if (name.ends_with(".desktop")) {
                    // A changed desktop file calls for a new read, but the watches still fit.
                    relevant = true;
                }
            }
        }
        return relevant;
    }

    Wait wait(int changes, int timeoutMs, bool& rewatch) const {
        // `wake` is polled as well, so that the owner can end a wait that has no time limit.
        std::array<pollfd, 2> ready{pollfd{changes, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
        int count = 0;
        do {
            count = poll(ready.data(), ready.size(), timeoutMs);
        } while (count < 0 && errno == EINTR && !stopping);
        // A poll that fails for good ends the thread just as a stop does.
        if (stopping || count < 0) {
            return Wait::stopped;
        }
        if (count == 0 || (ready[0].revents & POLLIN) == 0) {
            return Wait::timedOut;
        }
        return drain(changes, rewatch) ? Wait::changed : Wait::timedOut;
    }

    void run() {
        // Watched before the read, so a change while it reads is not missed.
        int changes = watchFolders();
        read();
        if (changes < 0) {
            return;  // no watching here: the first read is all there is
        }
        FolderChangePacing pacing(timing);
        pacing.readingEnded(Clock::now());
        bool rewatch = false;
        // Stays false after the first read, so `quiet` follows only a later one.
        bool readSinceQuiet = false;
        while (!stopping) {
            const auto due = pacing.due();
            if (due && Clock::now() >= *due) {
                // Rebuilt just before the read, so a burst of folder changes costs one rebuild,
                // and the new watches are in place while the read runs.
                if (rewatch) {
                    close(changes);
                    changes = watchFolders();
                    rewatch = false;
                }
                pacing.readingStarted();
                read();
                pacing.readingEnded(Clock::now());
                readSinceQuiet = true;
                if (changes < 0) {
                    return;
                }
                continue;
            }
            // No limit: nothing is due and `quiet` has had its turn, so only news or a stop ends
            // the wait.
            int timeoutMs = -1;
            if (due) {
                // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the read is
                // due. The lower bound of 0 covers a due time that has passed meanwhile, because a
                // negative timeout would wait for ever.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
                timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            } else if (readSinceQuiet) {
                timeoutMs = static_cast<int>(timing.settle.count());
            }
            const Wait waited = wait(changes, timeoutMs, rewatch);
            if (waited == Wait::stopped) {
                break;
            }
            if (waited == Wait::changed) {
                // With a read already due, a timeout is not quiet: the loop goes round and reads.
                pacing.changed(Clock::now());
            } else if (!due && readSinceQuiet) {
                readSinceQuiet = false;
                if (quiet) {
                    quiet();
                }
            }
        }
        close(changes);
    }
};

ApplicationFoldersWatch::ApplicationFoldersWatch(std::vector<std::filesystem::path> dataFolders,
                                                 FolderChangePacing::Timing timing,
                                                 std::function<void()> read, std::function<void()> quiet)
    : state_(std::make_shared<State>()) {
    state_->folders = std::move(dataFolders);
    state_->timing = timing;
    state_->read = std::move(read);
    state_->quiet = std::move(quiet);
    // Not joined: a read that waits on a slow file system must not hold up the owner's end.
    std::thread([state = state_] { state->run(); }).detach();
}

// Does not wait for the thread: a `read` or `quiet` in progress may still be running after this
// returns, so whatever the callbacks hold must be able to outlive the owner.
ApplicationFoldersWatch::~ApplicationFoldersWatch() {
    // Set before the write, so the woken thread finds it and stops.
    state_->stopping = true;
    if (state_->wake >= 0) {
        // An eventfd takes its value as a whole 8-byte integer.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(state_->wake, &one, sizeof one);
    }
}

}  // namespace glimmet

#include "app/platform/linux/CleanFilePageRelease.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>

#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/linux/TextFile.h"

namespace glimmet {

namespace {

// The runs of `mappings` in use now, from this process's page map. Read on the worker.
std::vector<CleanFileMapping> pagesInUse(const std::vector<CleanFileMapping>& mappings) {
    const int descriptor = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto runs = presentRuns(mappings, pageSize,
                            [descriptor](std::uint64_t firstPage, std::span<std::uint64_t> entries) {
                                const auto bytes = static_cast<ssize_t>(entries.size_bytes());
                                return pread(descriptor, entries.data(), entries.size_bytes(),
                                             static_cast<off_t>(firstPage * sizeof(std::uint64_t))) == bytes;
                            });
    ::close(descriptor);
    return runs;
}

}  // namespace

struct CleanFilePageRelease::Shared {
    std::shared_ptr<SerialQueue> worker;
    std::shared_ptr<Scheduler> mainThread;
    std::vector<std::string> keptPrefixes;
    std::function<void()> afterward;
    bool running = false;
    // Asked while a release ran: started after its last turn.
    bool readBackAsked = false;
    // What the last release dropped that was in use; only the worker touches it.
    std::shared_ptr<std::vector<CleanFileMapping>> inUse = std::make_shared<std::vector<CleanFileMapping>>();
};

CleanFilePageRelease::CleanFilePageRelease(std::shared_ptr<SerialQueue> worker,
                                           std::shared_ptr<Scheduler> mainThread,
                                           std::vector<std::string> keptPrefixes,
                                           std::function<void()> afterward)
    : shared_(std::make_shared<Shared>(Shared{.worker = std::move(worker),
                                              .mainThread = std::move(mainThread),
                                              .keptPrefixes = std::move(keptPrefixes),
                                              .afterward = std::move(afterward)})) {}

CleanFilePageRelease::~CleanFilePageRelease() = default;

void CleanFilePageRelease::handBack(bool withKeptFiles) {
    if (shared_->running) {
        return;
    }
    shared_->running = true;
    shared_->worker->async([weak = std::weak_ptr(shared_), mainThread = shared_->mainThread,
                            inUse = shared_->inUse, withKeptFiles,
                            kept = withKeptFiles ? std::vector<std::string>{} : shared_->keptPrefixes] {
        // Reading smaps walks every page table: the costly part, kept off the main thread.
        const auto mappings = cleanFileMappings(TextFile::read("/proc/self/smaps").value_or(""), kept);
        // What a gesture used, read back at the next one; the start-up's and the main window's pages
        // are not a gesture's.
        *inUse = withKeptFiles ? std::vector<CleanFileMapping>{} : pagesInUse(mappings);
        auto turns = std::make_shared<Turns>(releaseTurns(mappings, residentKiBPerTurn));
        mainThread->post([weak, turns = std::move(turns)]() mutable { dropTurn(weak, std::move(turns), 0); });
    });
}

void CleanFilePageRelease::dropTurn(const std::weak_ptr<Shared>& weak, std::shared_ptr<Turns> turns,
                                    std::size_t index) {
    const auto shared = weak.lock();
    if (!shared) {
        return;
    }
    if (index < turns->size()) {
        dropStillMapped(std::move((*turns)[index]));
        shared->mainThread->post([weak, turns = std::move(turns), index]() mutable {
            dropTurn(weak, std::move(turns), index + 1);
        });
        return;
    }
    shared->running = false;
    if (shared->readBackAsked) {
        startReadBack(*shared);
    }
    if (shared->afterward) {
        shared->afterward();
    }
}

void CleanFilePageRelease::readBack() {
    // Pages read back before the release's last turn would go again in it.
    if (shared_->running) {
        shared_->readBackAsked = true;
        return;
    }
    startReadBack(*shared_);
}

void CleanFilePageRelease::startReadBack(Shared& shared) {
    shared.readBackAsked = false;
    shared.worker->async([inUse = shared.inUse] {
        if (inUse->empty()) {
            return;
        }
        // Only ranges still mapped as they were: one let go meanwhile may hold other memory now.
        const auto current =
            stillMapped(std::exchange(*inUse, {}), TextFile::read("/proc/self/maps").value_or(""));
        for (const CleanFileMapping& run : current) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the address the kernel listed.
            void* const start = reinterpret_cast<void*>(run.start);
            // Before Linux 5.14 there is no such advice: the gesture then faults them back itself.
            if (madvise(start, run.end - run.start, MADV_POPULATE_READ) != 0 && errno == EINVAL) {
                return;
            }
        }
    });
}

std::uint64_t CleanFilePageRelease::dropStillMapped(std::vector<CleanFileMapping> mappings) {
    if (mappings.empty()) {
        return 0;
    }
    const auto current = stillMapped(std::move(mappings), TextFile::read("/proc/self/maps").value_or(""));
    std::uint64_t dropped = 0;
    for (const CleanFileMapping& mapping : current) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the address the kernel listed.
        void* const start = reinterpret_cast<void*>(mapping.start);
        if (madvise(start, mapping.end - mapping.start, MADV_DONTNEED) == 0) {
            dropped += mapping.residentKiB;
        }
    }
    return dropped;
}

}  // namespace glimmet

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/support/CleanFileMappings.h"

namespace glimmet {

class Scheduler;
class SerialQueue;

// Hands back the resident pages this process can read again from their files unchanged (code and
// read-only data of the program and its libraries, font files), as the kernel does to clean file
// pages when memory runs short; the next use maps them again from the page cache. The mappings are
// read on `worker`; the main thread then drops only those still mapped as they were read, so no
// mapping released meanwhile (a font the toolkit let go) and taken by other memory is touched. It
// drops them in short turns (about 2 MiB each, each checked again): input that comes meanwhile is
// not held up behind the whole release.
class CleanFilePageRelease {
  public:
    static constexpr std::uint64_t residentKiBPerTurn = 2048;

    // Paths starting with one of `keptPrefixes` keep their pages. `afterward` runs on the main thread
    // once the pages went (the walk's own memory can then go back too).
    CleanFilePageRelease(std::shared_ptr<SerialQueue> worker, std::shared_ptr<Scheduler> mainThread,
                         std::vector<std::string> keptPrefixes = {}, std::function<void()> afterward = {});
    ~CleanFilePageRelease();
    CleanFilePageRelease(const CleanFilePageRelease&) = delete;
    CleanFilePageRelease& operator=(const CleanFilePageRelease&) = delete;

    // Returns at once; nothing more is started while one runs. `withKeptFiles` hands back the
    // kept files' pages too (the program's own code after the start-up or once the main window
    // closed, most of which does not run again).
    void handBack(bool withKeptFiles = false);

  private:
    struct Shared;
    using Turns = std::vector<std::vector<CleanFileMapping>>;
    static void dropTurn(const std::weak_ptr<Shared>& weak, std::shared_ptr<Turns> turns, std::size_t index);

    std::shared_ptr<Shared> shared_;
};

}  // namespace glimmet

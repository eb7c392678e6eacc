#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// A mapping whose resident pages are all the file's own, unchanged: dropping them loses nothing,
// the next read maps them again from the page cache.
struct CleanFileMapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint64_t residentKiB = 0;
    // The mapping's line as /proc/<pid>/maps writes it: the same line later means the same mapping.
    std::string line;

    friend bool operator==(const CleanFileMapping&, const CleanFileMapping&) = default;
};

// The mappings in the text of /proc/<pid>/smaps that are safe to drop: backed by a regular file,
// never writable, no page of their own (no private copy, nothing swapped), not locked and not a
// device's; only those with resident pages. Paths starting with one of `keptPrefixes` stay.
std::vector<CleanFileMapping> cleanFileMappings(std::string_view smaps,
                                                const std::vector<std::string>& keptPrefixes = {});

// The same, with the text taken piece by piece from `read`, which fills the buffer it is given and
// returns how much it wrote (0 at the end): about one piece is held at a time, never the whole text.
std::vector<CleanFileMapping> readCleanFileMappings(const std::function<std::size_t(std::span<char>)>& read,
                                                    std::size_t pieceSize,
                                                    const std::vector<std::string>& keptPrefixes = {});

// Those of this process, read from /proc/self/smaps in pieces: with every font mapped the text
// runs to some 400 KiB, which read whole took three times that on the heap.
std::vector<CleanFileMapping> cleanFileMappingsOfThisProcess(
    const std::vector<std::string>& keptPrefixes = {});

// Those of `mappings` whose line is still in `maps` (the text of /proc/<pid>/maps read later).
std::vector<CleanFileMapping> stillMapped(std::vector<CleanFileMapping> mappings, std::string_view maps);

// The mappings in turns of at most about `residentKiBPerTurn` resident KiB each, in their order: a
// mapping holding more is cut into pieces of whole pages, each with the mapping's line and its share
// of the resident pages (counted as spread evenly).
std::vector<std::vector<CleanFileMapping>> releaseTurns(const std::vector<CleanFileMapping>& mappings,
                                                        std::uint64_t residentKiBPerTurn);

// Drops the resident pages of those of `mappings` that /proc/self/maps still shows as they were
// read; the KiB they held. The caller makes sure no other thread lets a file go meanwhile (a
// mapping let go and taken by other memory between the read and the drop would lose that memory).
std::uint64_t dropStillMapped(std::vector<CleanFileMapping> mappings);

// Every clean file mapping of this process (read from /proc/self/smaps), dropped as above.
std::uint64_t dropCleanFilePages(const std::vector<std::string>& keptPrefixes = {});

}  // namespace glimmet

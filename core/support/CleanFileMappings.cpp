/*
 * Finds the memory of this process that is backed by unmodified files and gives it back to the
 * kernel, which can read it from disk again. The text of /proc/self/smaps is parsed piece by piece
 * into entries, and those that pass the clean test become mappings that carry their own header
 * line. Before anything is dropped, that line is looked up in a fresh /proc/self/maps, because the
 * address space may have changed since the scan. A caller can drop everything at once or first
 * split the mappings into turns of limited size.
 */
#include "core/support/CleanFileMappings.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "core/support/TextFile.h"

namespace glimmet {
namespace {

std::string_view nextMapsLine(std::string_view text, std::size_t& position) {
    const auto end = std::min(text.find('\n', position), text.size());
    const auto line = text.substr(position, end - position);
    // After a last line without a line break this lies one past the text's size, so callers loop
    // while the position is below the size.
    position = end + 1;
    return line;
}

// The text up to the next space, and `rest` past the spaces after it.
std::string_view takeMapsField(std::string_view& rest) {
    const auto space = std::min(rest.find(' '), rest.size());
    const auto field = rest.substr(0, space);
    rest.remove_prefix(space);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    return field;
}

// The whole text must be hexadecimal digits; an empty text, a trailing character or an overflow
// gives none.
std::optional<std::uintptr_t> mapsHexNumber(std::string_view text) {
    std::uintptr_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

struct MappingHeader {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string_view permissions;
    std::string_view inode;
    std::string_view path;
};

// "start-end perms offset dev inode   path"; none for a line of another kind.
std::optional<MappingHeader> readMappingHeader(std::string_view line) {
    std::string_view rest = line;
    const auto range = takeMapsField(rest);
    // The field lines of smaps, such as "Rss:   12 kB", have no dash in their first word, which
    // tells them from headers.
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto start = mapsHexNumber(range.substr(0, dash));
    const auto end = mapsHexNumber(range.substr(dash + 1));
    if (!start || !end || *end <= *start) {
        return std::nullopt;
    }
    const auto permissions = takeMapsField(rest);
    takeMapsField(rest);  // offset
    takeMapsField(rest);  // device
    const auto inode = takeMapsField(rest);
    // The path is all that remains of the line, so spaces inside a file name are kept.
    const MappingHeader header{
        .start = *start, .end = *end, .permissions = permissions, .inode = inode, .path = rest};
    // MappingEntry::isClean() indexes the permissions without checking their length and relies on
    // this.
    if (header.permissions.size() != 4) {
        return std::nullopt;
    }
    return header;
}

bool isRegularFileMapping(const MappingHeader& header) {
    const std::string_view path = header.path;
    // Devices (a GPU's memory, /dev/shm), shared memory and files gone from the disk read back as
    // something else, or not at all.
    return header.inode != "0" && path.starts_with('/') && !path.starts_with("/dev/") &&
           !path.starts_with("/memfd:") && !path.starts_with("/SYSV") && !path.ends_with(" (deleted)");
}

// "Name:   12 kB"; none for a line that is not that field.
std::optional<std::uint64_t> smapsKiBField(std::string_view line, std::string_view name) {
    // The colon must follow the name directly, so "SwapPss:" is not taken for "Swap".
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
        return std::nullopt;
    }
    std::string_view rest = line.substr(name.size() + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc()) {
        return std::nullopt;
    }
    return value;
}

bool hasForbiddingMappingFlag(std::string_view flags) {
    // Locked, I/O memory, raw page frames: never dropped.
    static constexpr std::array<std::string_view, 3> forbidding{"lo", "io", "pf"};
    std::string_view rest = flags;
    // The text starts with the space after "VmFlags:", so the first flag is empty and matches
    // nothing. Every call removes at least one character, which ends the loop.
    while (!rest.empty()) {
        const auto flag = takeMapsField(rest);
        if (std::ranges::find(forbidding, flag) != forbidding.end()) {
            return true;
        }
    }
    return false;
}

// One smaps entry while its field lines are still being read. The defaults make an entry that
// lacks one of the needed fields fail isClean(). The views point into the parsed text and must not
// outlive it.
struct MappingEntry {
    MappingHeader header;
    std::string_view line;
    std::uint64_t resident = 0;
    // Unknown counts as a copy: a text without the field is not trusted.
    std::uint64_t anonymous = 1;
    std::uint64_t swapped = 1;
    bool flagsRead = false;
    bool forbidden = false;

    // Readable, not writable and with no anonymous or swapped pages: the memory holds nothing that
    // the file lacks. A mapping written to earlier and protected afterwards still shows its
    // private copies as anonymous.
    bool isClean() const {
        const std::string_view permissions = header.permissions;
        return permissions[0] == 'r' && permissions[1] == '-' && isRegularFileMapping(header) &&
               resident > 0 && anonymous == 0 && swapped == 0 && flagsRead && !forbidden;
    }
};

}  // namespace

std::vector<CleanFileMapping> cleanFileMappings(std::string_view smaps,
                                                const std::vector<std::string>& keptPrefixes) {
    std::vector<CleanFileMapping> found;
    std::optional<MappingEntry> entry;
    // An entry's fields follow its header, so it can be judged only when the next header arrives
    // or the text ends; hence the extra call after the loop.
    const auto finish = [&] {
        if (!entry || !entry->isClean() || std::ranges::any_of(keptPrefixes, [&](const std::string& prefix) {
                return entry->header.path.starts_with(prefix);
            })) {
            return;
        }
        found.push_back(CleanFileMapping{.start = entry->header.start,
                                         .end = entry->header.end,
                                         .residentKiB = entry->resident,
                                         .line = std::string(entry->line)});
    };
    std::size_t position = 0;
    while (position < smaps.size()) {
        const auto line = nextMapsLine(smaps, position);
        if (const auto header = readMappingHeader(line)) {
            finish();
            entry = MappingEntry{.header = *header, .line = line};
            continue;
        }
        if (!entry) {
            continue;
        }
        if (const auto value = smapsKiBField(line, "Rss")) {
            entry->resident = *value;
        } else if (const auto anonymous = smapsKiBField(line, "Anonymous")) {
            entry->anonymous = *anonymous;
        } else if (const auto swapped = smapsKiBField(line, "Swap")) {
            entry->swapped = *swapped;
        } else if (line.starts_with("VmFlags:")) {
            entry->flagsRead = true;
            entry->forbidden = hasForbiddingMappingFlag(line.substr(8));
        }
    }
    finish();
    return found;
}

std::vector<CleanFileMapping> readCleanFileMappings(const std::function<std::size_t(std::span<char>)>& read,
                                                    std::size_t pieceSize,
                                                    const std::vector<std::string>& keptPrefixes) {
    std::vector<CleanFileMapping> found;
    // At least one byte, since an empty buffer could only yield a count of 0, which means the end.
    std::vector<char> piece(std::max<std::size_t>(pieceSize, 1));
    std::string pending;
    const auto take = [&](std::string_view entries) {
        auto more = cleanFileMappings(entries, keptPrefixes);
        std::ranges::move(more, std::back_inserter(found));
    };
    while (const std::size_t count = read(piece)) {
        pending.append(piece.data(), count);
        // Each entry ends with its VmFlags line: the entries before the last complete one are whole.
        const std::size_t flags = pending.rfind("VmFlags:");
        const std::size_t end = flags == std::string::npos ? flags : pending.find('\n', flags);
        // The marker must begin a line, or a path containing "VmFlags:" would cut an entry in two.
        // While its line break has not arrived, everything waits for the next piece.
        if (end != std::string::npos && (flags == 0 || pending[flags - 1] == '\n')) {
            take(std::string_view(pending).substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
    // What is left has no complete VmFlags line at its end; an entry without any such line is not
    // clean and is ignored.
    take(pending);
    return found;
}

std::vector<CleanFileMapping> cleanFileMappingsOfThisProcess(const std::vector<std::string>& keptPrefixes) {
    std::ifstream smaps("/proc/self/smaps", std::ios::binary);
    constexpr std::size_t pieceSize = 64 * 1024;
    return readCleanFileMappings(
        [&smaps](std::span<char> buffer) -> std::size_t {
            // The last, short read sets the stream's fail state but still reports its count; the
            // following read then gives 0 and ends the loop. A file that cannot be opened gives 0
            // at once, so the result is empty.
            smaps.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            return static_cast<std::size_t>(smaps.gcount());
        },
        pieceSize, keptPrefixes);
}

// The whole line is compared: addresses, permissions, offset, device, inode and path. A mapping
// that was resized, split, replaced or given other permissions therefore drops out, even if its
// start address is in use again.
std::vector<CleanFileMapping> stillMapped(std::vector<CleanFileMapping> mappings, std::string_view maps) {
    std::set<std::string_view> lines;
    std::size_t position = 0;
    while (position < maps.size()) {
        lines.insert(nextMapsLine(maps, position));
    }
    std::erase_if(mappings, [&](const CleanFileMapping& mapping) { return !lines.contains(mapping.line); });
    return mappings;
}

// Splits mappings at page boundaries and packs the pieces, in order, into turns of about the given
// resident size. With 16 KiB per turn, a fully resident mapping of 10 pages (40 KiB) needs 3
// pieces of up to 4 pages: 16, 16 and 8 KiB, each in its own turn. A following mapping of 8 KiB
// still fits into the third.
std::vector<std::vector<CleanFileMapping>> releaseTurns(const std::vector<CleanFileMapping>& mappings,
                                                        std::uint64_t residentKiBPerTurn) {
    constexpr std::uintptr_t page = 4096;
    const std::uint64_t budget = std::max<std::uint64_t>(residentKiBPerTurn, 1);
    std::vector<std::vector<CleanFileMapping>> turns;
    std::uint64_t taken = 0;
    for (const CleanFileMapping& mapping : mappings) {
        const std::uintptr_t pages = (mapping.end - mapping.start + page - 1) / page;
        const std::uint64_t pieces =
            std::clamp<std::uint64_t>((mapping.residentKiB + budget - 1) / budget, 1, pages);
        const std::uintptr_t piecePages = (pages + pieces - 1) / pieces;
        for (std::uintptr_t start = mapping.start; start < mapping.end;) {
            const std::uintptr_t end = std::min(mapping.end, start + piecePages * page);
            // The copy keeps the line of the whole mapping, which is what stillMapped() looks for.
            CleanFileMapping piece = mapping;
            piece.start = start;
            piece.end = end;
            // An estimate that spreads the resident pages evenly over the range and rounds down,
            // so the pieces may add up to slightly less than the mapping.
            piece.residentKiB = mapping.residentKiB * (end - start) / (mapping.end - mapping.start);
            // A piece larger than the budget, such as a resident 4 KiB page with a budget of 1,
            // still gets a turn to itself.
            if (turns.empty() || taken + piece.residentKiB > budget) {
                turns.emplace_back();
                taken = 0;
            }
            taken += piece.residentKiB;
            turns.back().push_back(std::move(piece));
            start = end;
        }
    }
    return turns;
}

std::uint64_t dropStillMapped(std::vector<CleanFileMapping> mappings) {
    if (mappings.empty()) {
        return 0;
    }
    // If the maps text cannot be read, it counts as empty, no line matches and nothing is dropped.
    const auto current = stillMapped(std::move(mappings), TextFile::read("/proc/self/maps").value_or(""));
    std::uint64_t dropped = 0;
    for (const CleanFileMapping& mapping : current) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the address the kernel listed.
        void* const start = reinterpret_cast<void*>(mapping.start);
        // The pages leave this process at once and are faulted in from the file on the next
        // access. A refused range is skipped and not counted; the sum uses the resident sizes from
        // the scan.
        if (::madvise(start, mapping.end - mapping.start, MADV_DONTNEED) == 0) {
            dropped += mapping.residentKiB;
        }
    }
    return dropped;
}

std::uint64_t dropCleanFilePages(const std::vector<std::string>& keptPrefixes) {
    return dropStillMapped(cleanFileMappingsOfThisProcess(keptPrefixes));
}

}  // namespace glimmet

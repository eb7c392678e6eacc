/*
 * Answers yes-or-no questions about a host name from a small per-thread table. The name's hash
 * picks one slot, which holds a copy of the name and two bit sets: the tests already run and those
 * that passed. A different name landing on the slot overwrites it, so a clash costs a repeated
 * test and cannot give a wrong answer. Starting a generation empties the table by changing one
 * number.
 */
#include "core/text/links/detail/NameVerdicts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace glimmet::URLMatcher {
namespace {

// Must stay below 256, since an entry keeps the name's size in one byte.
constexpr std::size_t kMaxName = 46;
constexpr std::size_t kEntries = 64;

struct Entry {
    std::uint32_t generation = 0;
    std::uint8_t size = 0;
    std::uint8_t known = 0;
    std::uint8_t value = 0;
    std::array<char, kMaxName> bytes{};
};

// Direct-mapped by a hash of the name; an entry of another generation is empty.
struct Memory {
    std::uint32_t generation = 1;
    std::array<Entry, kEntries> entries{};
};

thread_local Memory memory;

std::size_t slotOf(std::string_view name) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::memcpy(&first, name.data(), std::min<std::size_t>(name.size(), 8));
    if (name.size() > 8) {
        std::memcpy(&last, name.data() + name.size() - 8, 8);
    }
    const std::uint64_t h = ((first * kMultiplier) ^ last ^ name.size()) * kMultiplier;
    // The top six bits give 0 to 63, one per entry; a change of kEntries needs another shift.
    return static_cast<std::size_t>(h >> 58);
}

// The entry holds the name's bytes (of its size): compared eight at a time in place.
bool sameBytes(const Entry& entry, std::string_view name) {
    const std::size_t n = name.size();
    if (n < 8) {
        return std::memcmp(entry.bytes.data(), name.data(), n) == 0;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&a, entry.bytes.data() + i, 8);
        std::memcpy(&b, name.data() + i, 8);
        if (a != b) {
            return false;
        }
    }
    // The last load may overlap the loop's: 11 bytes are compared as 0 to 7, then 3 to 10.
    std::memcpy(&a, entry.bytes.data() + n - 8, 8);
    std::memcpy(&b, name.data() + n - 8, 8);
    return a == b;
}

}  // namespace

void NameVerdicts::startGeneration() {
    // At the wrap to 0, the mark of unused entries, the table is cleared and counting restarts at
    // 1.
    if (++memory.generation == 0) {
        memory = Memory{};
    }
}

bool NameVerdicts::remembered(std::string_view name, Test test) {
    if (name.empty() || name.size() > kMaxName) {
        return computed(name, test);
    }
    const auto bit = static_cast<std::uint8_t>(test);
    Entry& entry = memory.entries[slotOf(name)];
    if (entry.generation != memory.generation || entry.size != name.size() || !sameBytes(entry, name)) {
        entry.generation = memory.generation;
        entry.size = static_cast<std::uint8_t>(name.size());
        entry.known = 0;
        entry.value = 0;
        std::memcpy(entry.bytes.data(), name.data(), name.size());
    }
    // Two bits per test keep "failed" apart from "not yet run".
    if ((entry.known & bit) == 0) {
        entry.known |= bit;
        if (computed(name, test)) {
            entry.value |= bit;
        }
    }
    return (entry.value & bit) != 0;
}

}  // namespace glimmet::URLMatcher

#include "core/text/links/detail/NameVerdicts.h"

#include <array>
#include <cstring>

#include "core/text/links/detail/HostValidation.h"
#include "core/text/links/detail/URLMatcherTables.h"

namespace glimmet::URLMatcher {
namespace {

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
    return static_cast<std::size_t>(h >> 58);
}

bool compute(std::string_view name, NameVerdicts::Test test) {
    const auto n = static_cast<std::int64_t>(name.size());
    const std::size_t dot = name.rfind('.');
    const std::int64_t lastDot = dot == std::string_view::npos ? -1 : static_cast<std::int64_t>(dot);
    switch (test) {
        case NameVerdicts::Test::validDomain:
            return isValidDomainName(name, 0, n, false);
        case NameVerdicts::Test::ipv4Literal:
            return isIPv4Literal(name, 0, n);
        case NameVerdicts::Test::fileExtension:
            return isFileExtension(name, 0, lastDot, n);
        case NameVerdicts::Test::knownTLD:
            return isKnownTLD(name, lastDot + 1, n);
        case NameVerdicts::Test::localSuffix:
            return localSuffixes().contains(name.substr(static_cast<std::size_t>(lastDot + 1)));
    }
    return false;
}

}  // namespace

void NameVerdicts::forget() {
    if (++memory.generation == 0) {
        memory = Memory{};
    }
}

bool NameVerdicts::of(std::string_view name, Test test) {
    if (name.empty() || name.size() > kMaxName) {
        return compute(name, test);
    }
    const auto bit = static_cast<std::uint8_t>(test);
    Entry& entry = memory.entries[slotOf(name)];
    if (entry.generation != memory.generation || entry.size != name.size() ||
        std::memcmp(entry.bytes.data(), name.data(), name.size()) != 0) {
        entry.generation = memory.generation;
        entry.size = static_cast<std::uint8_t>(name.size());
        entry.known = 0;
        entry.value = 0;
        std::memcpy(entry.bytes.data(), name.data(), name.size());
    }
    if ((entry.known & bit) == 0) {
        entry.known |= bit;
        if (compute(name, test)) {
            entry.value |= bit;
        }
    }
    return (entry.value & bit) != 0;
}

}  // namespace glimmet::URLMatcher

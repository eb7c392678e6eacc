#include "core/text/detail/DangerCandidates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/support/Utf8.h"

namespace glimmet::TextContextDetector {

namespace {

using utf8::asciiLower;
using utf8::isAsciiAlphanumeric;

// `word` (lower case) starts at i, ignoring case, where its first `known` bytes are known to.
bool hasWordAt(std::string_view text, std::size_t i, std::string_view word, std::size_t known) {
    if (text.size() - i < word.size()) {
        return false;
    }
    for (std::size_t k = known; k < word.size(); ++k) {
        if (asciiLower(static_cast<unsigned char>(text[i + k])) != static_cast<unsigned char>(word[k])) {
            return false;
        }
    }
    return true;
}

// The bytes at i are `word`, exactly; a literal's length is known here, so no call is made.
template <std::size_t N>
bool bytesAt(std::string_view text, std::size_t i, const char (&word)[N]) {
    return i <= text.size() && text.size() - i >= N - 1 && std::memcmp(text.data() + i, word, N - 1) == 0;
}

bool hasBreakAfter(std::string_view text, std::size_t end) {
    return end < text.size() && !isAsciiAlphanumeric(static_cast<unsigned char>(text[end]));
}

std::size_t skippedSequenceLength(unsigned char lead, std::size_t remaining) {
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return length <= remaining ? length : 1;
}

// What the candidate pass has seen, one bit each: bytes the rules need, then command names.
enum : std::uint64_t {
    kOpen = 1ULL << 0,
    kClose = 1ULL << 1,
    kBrace = 1ULL << 2,
    kColon = 1ULL << 3,
    kPipe = 1ULL << 4,
    kGreater = 1ULL << 5,
    kEquals = 1ULL << 6,
    kDash = 1ULL << 7,
    kSlash = 1ULL << 8,
    kTilde = 1ULL << 9,
    kDollar = 1ULL << 10,
    kBackquote = 1ULL << 11,
    kDev = 1ULL << 12,
    kDevSocket = 1ULL << 13,
    kSh = 1ULL << 14,
    kChmod = 1ULL << 15,
    kChown = 1ULL << 16,
    kMkfs = 1ULL << 17,
    kDiskutil = 1ULL << 18,
    kReboot = 1ULL << 19,
    kShutdown = 1ULL << 20,
    kRm = 1ULL << 21,
    kDd = 1ULL << 22,
    kSudo = 1ULL << 23,
    kFind = 1ULL << 24,
    kOutputFile = 1ULL << 25,
    kCp = 1ULL << 26,
    kTee = 1ULL << 27,
    kDiskWiper = 1ULL << 28,
    kDownload = 1ULL << 29,
    kPowerOff = 1ULL << 30,
    kInit = 1ULL << 31,
    kKill = 1ULL << 32,
    kMv = 1ULL << 33,
    kCrontab = 1ULL << 34,
    kAuthorizedKeys = 1ULL << 35,
    kGit = 1ULL << 36,
    kClean = 1ULL << 37,
    kSeparator = 1ULL << 38,
    kInterpreter = 1ULL << 39,
    kTruncate = 1ULL << 40,
    kDot = 1ULL << 41,
    kKeyName = 1ULL << 42,
    kSlashDot = 1ULL << 43,
    kEtc = 1ULL << 44,
    kKeyExtension = 1ULL << 45,
    kSource = 1ULL << 46,
    kCd = 1ULL << 47,
    kLn = 1ULL << 48,
    kSed = 1ULL << 49,
    kRsync = 1ULL << 50,
};

constexpr std::array<bool, 256> kAlphanumeric = [] {
    std::array<bool, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = isAsciiAlphanumeric(static_cast<unsigned char>(b));
    }
    return table;
}();

constexpr std::array<std::uint64_t, 128> kByteSeen = [] {
    std::array<std::uint64_t, 128> seen{};
    seen['('] = kOpen;
    seen[')'] = kClose;
    seen['{'] = kBrace;
    seen[':'] = kColon;
    seen['|'] = kPipe | kSeparator;
    seen[';'] = kSeparator;
    seen['&'] = kSeparator;
    seen['\n'] = kSeparator;
    seen['.'] = kDot;
    seen['>'] = kGreater;
    seen['='] = kEquals;
    seen['-'] = kDash;
    seen['/'] = kSlash;
    seen['~'] = kTilde;
    seen['$'] = kDollar;
    seen['`'] = kBackquote;
    return seen;
}();

// A name that can make a rule possible where a word starts. Only words starting with these
// letters count; prose has a word start every few bytes, so most are passed over at once.
struct CandidateWord {
    std::string_view word;    // lower case, compared without case unless exactCase
    bool needsBreak = false;  // a byte that is no ASCII letter or digit must follow
    std::uint64_t seen = 0;
    bool exactCase = false;
};

// Sorted by word, so that one first letter is one run.
constexpr std::array<CandidateWord, 53> kCandidateWords{{
    {"authorized_keys", false, kAuthorizedKeys},
    {"blkdiscard", false, kDiskWiper},
    {"cd", true, kCd},
    {"chgrp", false, kChown},
    {"chmod", false, kChmod},
    {"chown", false, kChown},
    {"clean", true, kClean},
    {"cp", true, kCp},
    {"crontab", false, kCrontab},
    {"curl", false, kDownload},
    {"dd", true, kDd},
    {"diskutil", false, kDiskutil},
    {"find", true, kFind},
    {"git", true, kGit},
    {"halt", false, kPowerOff},
    {"id_", false, kKeyName},
    {"init", true, kInit},
    {"install", true, kCp},
    {"kill", true, kKill},
    {"ln", true, kLn},
    {"lua", false, kInterpreter},
    {"mkdosfs", false, kMkfs},
    {"mke2fs", false, kMkfs},
    {"mkexfatfs", false, kMkfs},
    {"mkfs", false, kMkfs},
    {"mkntfs", false, kMkfs},
    {"mkreiserfs", false, kMkfs},
    {"mkswap", false, kMkfs},
    {"mv", true, kMv},
    {"node", false, kInterpreter},
    {"of=", false, kOutputFile},
    {"perl", false, kInterpreter},
    {"php", false, kInterpreter},
    {"poweroff", false, kPowerOff},
    {"pushd", true, kCd},
    {"pypy", false, kInterpreter},
    {"python", false, kInterpreter},
    {"reboot", false, kReboot},
    {"rm", true, kRm},
    {"rsync", true, kRsync},
    {"ruby", false, kInterpreter},
    {"sed", true, kSed},
    {"sgdisk", false, kDiskWiper},
    {"shred", false, kDiskWiper},
    {"shutdown", false, kShutdown},
    {"source", false, kSource},
    {"sudo", true, kSudo, true},
    {"systemctl", false, kPowerOff},
    {"tee", true, kTee},
    {"telinit", true, kInit},
    {"truncate", true, kTruncate},
    {"wget", false, kDownload},
    {"wipefs", false, kDiskWiper},
}};
static_assert(std::is_sorted(kCandidateWords.begin(), kCandidateWords.end(),
                             [](const CandidateWord& a, const CandidateWord& b) { return a.word < b.word; }));
// The two-letter starts of the names above, one bit per second letter of each first letter.
constexpr std::array<std::uint32_t, 26> kCandidateStarts = [] {
    std::array<std::uint32_t, 26> starts{};
    for (const CandidateWord& c : kCandidateWords) {
        starts[static_cast<std::size_t>(c.word[0] - 'a')] |= 1U << (c.word[1] - 'a');
    }
    return starts;
}();
// Where the names of each first two letters (26 * first + second) start in the table, one past the
// end for the last: the table is sorted, so they stand together.
constexpr std::array<std::uint8_t, 26 * 26 + 1> kCandidatePairRuns = [] {
    std::array<std::uint8_t, 26 * 26 + 1> runs{};
    std::size_t k = 0;
    for (std::size_t pair = 0; pair <= 26 * 26; ++pair) {
        while (k < kCandidateWords.size() &&
               static_cast<std::size_t>(26 * (kCandidateWords[k].word[0] - 'a') +
                                        (kCandidateWords[k].word[1] - 'a')) < pair) {
            ++k;
        }
        runs[pair] = static_cast<std::uint8_t>(k);
    }
    return runs;
}();
bool candidateWordAt(std::string_view text, std::size_t i, const CandidateWord& c) {
    // The first two letters were matched without case to find the candidate.
    if (c.exactCase ? !text.substr(i).starts_with(c.word) : !hasWordAt(text, i, c.word, 2)) {
        return false;
    }
    return !c.needsBreak || hasBreakAfter(text, i + c.word.size());
}

// The names that start at i with the first two letters `pair` (26 * first + second, lower case),
// one of the pairs some name starts with.
std::uint64_t candidateWordsOfPair(std::string_view text, std::size_t i, std::size_t pair,
                                   std::uint64_t seen) {
    std::uint64_t found = 0;
    for (std::size_t k = kCandidatePairRuns[pair]; k < kCandidatePairRuns[pair + 1]; ++k) {
        const CandidateWord& c = kCandidateWords[k];
        if ((seen & c.seen) == 0 && candidateWordAt(text, i, c)) {
            found |= c.seen;
        }
    }
    return found;
}

// The names that start at i, a word start whose lower-cased first letter is `letter`.
std::uint64_t candidateWordsAt(std::string_view text, std::size_t i, unsigned char letter,
                               std::uint64_t seen) {
    if (i + 1 >= text.size()) {
        return 0;
    }
    const unsigned char second = asciiLower(static_cast<unsigned char>(text[i + 1]));
    const std::size_t first = letter - 'a';
    if (second < 'a' || second > 'z' || (kCandidateStarts[first] & (1U << (second - 'a'))) == 0) {
        return 0;
    }
    return candidateWordsOfPair(text, i, 26 * first + (second - 'a'), seen);
}

// What the bytes after a "." at i add: a key file's extension.
std::uint64_t seenAfterDot(std::string_view text, std::size_t i) {
    return bytesAt(text, i + 1, "pem") || bytesAt(text, i + 1, "key") ? std::uint64_t{kKeyExtension} : 0;
}

// What the bytes after a "/" at i add: a hidden name, a system folder, a device or a socket.
std::uint64_t seenAfterSlash(std::string_view text, std::size_t i) {
    // Each follows with its own byte: most slashes are followed by another.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next != '.' && next != 'e' && next != 'd') {
        return 0;
    }
    std::uint64_t seen = 0;
    if (bytesAt(text, i + 1, ".")) {
        seen |= kSlashDot;
    }
    if (bytesAt(text, i + 1, "etc/")) {
        seen |= kEtc;
    }
    if (bytesAt(text, i + 1, "dev/")) {
        seen |= kDev;
        if (bytesAt(text, i + 5, "tcp/") || bytesAt(text, i + 5, "udp/")) {
            seen |= kDevSocket;
        }
    }
    return seen;
}

// The pass over the bytes: what a text of any length holds.
std::uint64_t seenByteByByte(std::string_view text) {
    std::uint64_t seen = 0;
    const std::size_t n = text.size();
    // A word starts after any byte that is no ASCII letter or digit: a skipped sequence that is not
    // valid UTF-8 may end in one.
    bool afterAlnum = false;
    std::size_t i = 0;
    while (i < n) {
        const auto raw = static_cast<unsigned char>(text[i]);
        if (kAlphanumeric[raw]) {
            // A whole run of letters and digits: only its start may name a command ("sh", which
            // may occur anywhere, is looked for at the end, only when a rule could use it).
            const unsigned char b = asciiLower(raw);
            if (!afterAlnum && b >= 'a' && b <= 'z') {
                seen |= candidateWordsAt(text, i, b, seen);
            }
            std::size_t end = i + 1;
            while (end < n && kAlphanumeric[static_cast<unsigned char>(text[end])]) {
                ++end;
            }
            afterAlnum = false;
            i = end;
            continue;
        }
        if (raw >= 0x80) {
            i += skippedSequenceLength(raw, n - i);
            afterAlnum = isAsciiAlphanumeric(static_cast<unsigned char>(text[i - 1]));
            continue;
        }
        afterAlnum = false;
        seen |= kByteSeen[raw];
        if (raw == '.') {
            seen |= seenAfterDot(text, i);
        }
        if (raw == '/') {
            seen |= seenAfterSlash(text, i);
        }
        ++i;
    }
    return seen;
}

// What each sign of ShortAsciiBytes::present adds, by its bit; the bytes with masks of their own are
// read from the masks.
constexpr std::array<std::uint64_t, 32> kSignSeen = [] {
    std::array<std::uint64_t, 32> seen{};
    for (std::size_t k = 0; k < ShortAsciiBytes::presentSigns.size(); ++k) {
        seen[k] = kByteSeen[static_cast<unsigned char>(ShortAsciiBytes::presentSigns[k])];
    }
    return seen;
}();
constexpr std::uint32_t kSeenSigns = [] {
    std::uint32_t signs = 0;
    for (std::size_t k = 0; k < kSignSeen.size(); ++k) {
        signs |= kSignSeen[k] != 0 ? std::uint32_t{1} << k : 0;
    }
    return signs;
}();
// Every byte with a bit of its own is a sign with a bit in `present` or one of the masked bytes.
static_assert([] {
    for (std::size_t c = 0; c < kByteSeen.size(); ++c) {
        const bool masked = c == ':' || c == '.' || c == '/' || c == '~';
        if (kByteSeen[c] != 0 && !masked &&
            ShortAsciiBytes::presentSigns.find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}());

// The same from a short ASCII text's masks: the names at word starts, the bytes' own bits, and
// what follows each "." and "/".
std::uint64_t seenOfShortAscii(std::string_view text, const ShortAsciiBytes& b) {
    std::uint64_t seen = 0;
    const std::uint64_t alphanumerics = b.letters | b.digits;
    for (std::uint64_t starts = b.letters & ~(alphanumerics << 1); starts != 0; starts &= starts - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(starts));
        const unsigned char first = asciiLower(static_cast<unsigned char>(text[i]));
        // Most words start with two letters no name starts with: told here without a call.
        const unsigned second =
            i + 1 < text.size() ? asciiLower(static_cast<unsigned char>(text[i + 1])) - 'a' : 26U;
        if (second < 26 && (kCandidateStarts[first - 'a'] & (1U << second)) != 0) {
            seen |= candidateWordsOfPair(text, i, 26 * static_cast<std::size_t>(first - 'a') + second, seen);
        }
    }
    // The bytes' own bits: the signs present, each once, and the bytes that have masks.
    for (std::uint32_t signs = b.present & kSeenSigns; signs != 0; signs &= signs - 1) {
        seen |= kSignSeen[static_cast<std::size_t>(std::countr_zero(signs))];
    }
    const auto add = [&seen](bool present, std::uint64_t bits) { seen |= present ? bits : 0; };
    add(b.colons != 0, kColon);
    add(b.dots != 0, kDot);
    add(b.slashes != 0, kSlash);
    add(b.tildes != 0, kTilde);
    for (std::uint64_t dots = b.dots; dots != 0; dots &= dots - 1) {
        seen |= seenAfterDot(text, static_cast<std::size_t>(std::countr_zero(dots)));
    }
    for (std::uint64_t slashes = b.slashes; slashes != 0; slashes &= slashes - 1) {
        seen |= seenAfterSlash(text, static_cast<std::size_t>(std::countr_zero(slashes)));
    }
    return seen;
}

}  // namespace

std::uint32_t dangerCandidateMask(std::string_view text) {
    return withShortAsciiBytes(
        text, [text](const ShortAsciiBytes* bytes) { return dangerCandidateMask(text, bytes); });
}

std::uint32_t dangerCandidateMask(std::string_view text, const ShortAsciiBytes* shortBytes) {
    std::uint64_t seen = shortBytes != nullptr ? seenOfShortAscii(text, *shortBytes) : seenByteByByte(text);
    // Every rule needs a command name, a device, a hidden or system file, a key, a brace or a pipe:
    // a text with none of them (most words, links and sums) needs no rule at all.
    constexpr std::uint64_t kBytesAlone = kOpen | kClose | kColon | kGreater | kEquals | kDash | kSlash |
                                          kTilde | kDollar | kBackquote | kSeparator | kDot | kSh;
    if ((seen & ~kBytesAlone) == 0) {
        return 0;
    }
    const std::size_t n = text.size();
    // An "s" next to an "h" is always inside one run of letters and digits.
    if ((seen & kPipe) != 0 || (seen & (kDownload | kSeparator)) == (kDownload | kSeparator)) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if ((text[k] | 0x20) == 's' && (text[k + 1] | 0x20) == 'h') {
                seen |= kSh;
                break;
            }
        }
    }
    const auto has = [seen](std::uint64_t bits) { return (seen & bits) == bits; };
    const auto any = [seen](std::uint64_t bits) { return (seen & bits) != 0; };
    std::uint32_t mask = 0;
    const auto set = [&](bool condition, std::uint32_t bit) {
        if (condition) {
            mask |= bit;
        }
    };
    set(has(kRm | kDash), 0x0001);
    set(has(kColon | kOpen | kClose | kBrace), 0x0002);
    set(has(kPipe | kSh), 0x0004);
    set(has(kGreater | kDev), 0x0008);
    set(has(kMkfs), 0x0010);
    set(has(kEquals | kDd), 0x0020);
    set(has(kDiskutil), 0x0040);
    set(has(kChmod), 0x0080);
    set(has(kShutdown), 0x0100);
    set(has(kReboot), 0x0200);
    set(has(kSudo), 0x0400);
    set(has(kFind | kDash), 0x0800);
    set((has(kDev) && (has(kDd | kOutputFile) || any(kCp | kTee))) || has(kDiskWiper), 0x1000);
    set(has(kDownload) && any(kPipe | kOpen | kBackquote), 0x2000);
    set(has(kDevSocket), 0x4000);
    set(any(kPowerOff | kInit) || has(kKill | kDash) || has(kOpen | kClose | kBrace | kPipe), 0x8000);
    set(any(kChmod | kChown) && has(kDash) && any(kSlash | kTilde | kDollar), 0x10000);
    set(has(kMv) && any(kSlash | kTilde | kDollar), 0x20000);
    set(has(kCrontab | kDash), 0x40000);
    set(has(kAuthorizedKeys) && any(kGreater | kTee), 0x80000);
    // A bare "cd" goes home.
    const bool homeOrSystem = any(kTilde | kDollar | kSlash | kCd);
    set(has(kRm | kDash) && homeOrSystem, 0x100000);
    set(has(kGit | kClean | kDash) && homeOrSystem, 0x200000);
    set(has(kDownload | kSeparator) && any(kSh | kInterpreter | kSlash | kDot | kSource), 0x400000);
    set(has(kInterpreter | kDash), 0x800000);
    set(any(kGreater | kTee | kTruncate | kCp | kMv | kOutputFile) &&
            any(kSlashDot | kEtc | kKeyName | kKeyExtension),
        0x1000000);
    set(any(kLn | kSed | kInterpreter) && any(kSlashDot | kEtc | kKeyName | kKeyExtension), 0x2000000);
    set(has(kRsync | kDash) && any(kTilde | kDollar | kSlash), 0x4000000);
    set(has(kTruncate) && any(kTilde | kDollar | kSlash), 0x8000000);
    return mask;
}

}  // namespace glimmet::TextContextDetector

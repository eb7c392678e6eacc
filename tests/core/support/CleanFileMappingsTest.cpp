/*
 * Feeds made-up smaps text to the code that picks file mappings whose resident pages can be
 * released, and checks each later stage of that work. A table covers which single entries are
 * accepted; further tests cover several entries, text arriving in pieces, a second look at the
 * mappings against a maps listing, and the split into turns of limited size. The header line of an
 * entry travels with its mapping through all stages, since it is what identifies the mapping
 * later.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/support/CleanFileMappings.h"

namespace glimmet {
namespace {

// The defaults describe an entry that passes the filter, given a suitable header: 64 kB resident,
// nothing anonymous or swapped, harmless flags. Cases fill the members by position, so their order
// here matters: {header, 64, 0, 4} means 4 kB in swap.
struct SmapsEntry {
    std::string header;
    int rss = 64;
    int anonymous = 0;
    int swap = 0;
    // "mw" says the mapping may be made writable, not that it is, so it must not cause a
    // rejection; the permissions in the header tell what holds now.
    std::string flags = "rd ex mr mw me sd";
};

// Only the header, Rss, Anonymous, Swap and VmFlags vary. The other lines are filler and may
// disagree with them: Size stays 64 kB even for a header with a larger range.
std::string smapsText(const SmapsEntry& entry) {
    return entry.header + "\n" +
           "Size:                 64 kB\n"
           "KernelPageSize:        4 kB\n"
           "MMUPageSize:           4 kB\n"
           "Rss:                  " +
           std::to_string(entry.rss) +
           " kB\n"
           "Pss:                  64 kB\n"
           "Shared_Clean:         64 kB\n"
           "Shared_Dirty:          0 kB\n"
           "Private_Clean:         0 kB\n"
           "Private_Dirty:         0 kB\n"
           "Referenced:           64 kB\n"
           "Anonymous:            " +
           std::to_string(entry.anonymous) +
           " kB\n"
           "LazyFree:              0 kB\n"
           "AnonHugePages:         0 kB\n"
           "Swap:                 " +
           std::to_string(entry.swap) +
           " kB\n"
           "SwapPss:               0 kB\n"
           "Locked:                0 kB\n"
           "THPeligible:    0\n"
           "VmFlags: " +
           entry.flags + "\n";
}

struct FilterCase {
    const char* what;
    SmapsEntry entry;
    // Whether the entry should be found at all; what is only the label printed on failure.
    bool released;
};

class CleanFileMappingsTest : public testing::TestWithParam<FilterCase> {};

TEST_P(CleanFileMappingsTest, OnlyUnchangedPagesOfAFileAreReleased) {
    const FilterCase& c = GetParam();
    const auto found = cleanFileMappings(smapsText(c.entry));
    // The text holds one entry, so the result has one element or none. ASSERT keeps found[0] from
    // being read when the list is empty.
    ASSERT_EQ(found.size(), c.released ? 1U : 0U) << c.what;
    if (c.released) {
        // Addresses are parsed as hexadecimal with the end exclusive: 0x10000 bytes, the 64 KiB
        // that the default Rss fills completely.
        EXPECT_EQ(found[0].start, 0x7f0000000000U);
        EXPECT_EQ(found[0].end, 0x7f0000010000U);
        EXPECT_EQ(found[0].residentKiB, static_cast<std::uint64_t>(c.entry.rss));
        // The header is kept whole, without its line break, so that it can be compared with a line
        // of maps later.
        EXPECT_EQ(found[0].line, c.entry.header);
    }
}

// Must agree with the start and end the table test expects; the trailing space separates the range
// from the permissions.
constexpr const char* kRange = "7f0000000000-7f0000010000 ";

// Offset and device are fixed, so the cases differ by permissions, inode and path. Without a path
// the line ends after the inode, as for anonymous memory.
std::string header(const std::string& permissions, const std::string& inode, const std::string& path) {
    return kRange + permissions + " 00001000 08:01 " + inode +
           (path.empty() ? "" : "                  " + path);
}

// The accepted cases come first: readable, not writable, backed by a file still on disk, with
// pages resident. Most rejected ones break a single condition, such as 12 kB of anonymous copies,
// Rss 0, inode 0, a path under /dev/ or a "(deleted)" suffix. The last three keep an ordinary path
// and good counts, so only the flags can reject them: "lo" is locked, "io" I/O memory and "pf" raw
// page frames.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanFileMappingsTest,
    testing::Values(
        FilterCase{"a library's code",
                   {header("r-xp", "1234", "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2")},
                   true},
        FilterCase{
            "a library's read-only data", {header("r--p", "1234", "/usr/lib/libicudata.so.72.1")}, true},
        FilterCase{"a font file",
                   {header("r--p", "88", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")},
                   true},
        FilterCase{
            "a shared read-only file", {header("r--s", "77", "/var/cache/fontconfig/x.cache-8")}, true},
        FilterCase{"a path with spaces", {header("r--p", "5", "/home/a b/My Fonts/c.ttf")}, true},
        FilterCase{"relocations: read-only now, private copies",
                   {header("r--p", "1234", "/usr/lib/libQt6Core.so.6"), 64, 12},
                   false},
        FilterCase{"a private copy swapped out",
                   {header("r--p", "1234", "/usr/lib/libQt6Core.so.6"), 64, 0, 4},
                   false},
        FilterCase{"writable data of a library", {header("rw-p", "1234", "/usr/lib/libc.so.6")}, false},
        FilterCase{"a writable shared file", {header("rw-s", "1234", "/home/u/.cache/x")}, false},
        FilterCase{"write-only, odd but writable", {header("-w-p", "1234", "/usr/lib/libc.so.6")}, false},
        FilterCase{"a guard page", {header("---p", "1234", "/usr/lib/libc.so.6")}, false},
        FilterCase{"nothing resident", {header("r-xp", "1234", "/usr/lib/libc.so.6"), 0}, false},
        FilterCase{"anonymous memory", {header("r--p", "0", "")}, false},
        FilterCase{"the heap", {header("r--p", "0", "[heap]")}, false},
        FilterCase{"the vdso", {header("r-xp", "0", "[vdso]")}, false},
        FilterCase{"the vvar page", {header("r--p", "0", "[vvar]")}, false},
        FilterCase{"the stack", {header("r--p", "0", "[stack]")}, false},
        FilterCase{"a GPU's memory", {header("r--s", "512", "/dev/dri/renderD128")}, false},
        FilterCase{"shared memory with the X server", {header("r--s", "9", "/dev/shm/xcb-shm")}, false},
        FilterCase{"a System V segment", {header("r--s", "32770", "/SYSV00000000 (deleted)")}, false},
        FilterCase{"a memfd", {header("r--s", "3", "/memfd:wayland-shm (deleted)")}, false},
        FilterCase{
            "a file gone from the disk", {header("r-xp", "1234", "/opt/glimmet/glimmet (deleted)")}, false},
        FilterCase{"locked pages",
                   {header("r-xp", "1234", "/usr/lib/libc.so.6"), 64, 0, 0, "rd ex mr mw me lo"},
                   false},
        FilterCase{"I/O memory", {header("r--s", "1234", "/usr/lib/x"), 64, 0, 0, "rd mr io pf"}, false},
        FilterCase{"raw page frames", {header("r--p", "1234", "/usr/lib/x"), 64, 0, 0, "rd mr pf"}, false}));

TEST(CleanFileMappingsText, AnEntryWithoutItsCountsIsNotTrusted) {
    // A text cut short, or from a kernel that writes other fields: nothing is known clean.
    EXPECT_TRUE(cleanFileMappings(header("r-xp", "1234", "/usr/lib/libc.so.6") + "\nRss: 64 kB\n").empty());
    // Here all three counts are present and good, so the missing VmFlags line alone must be enough
    // to reject the entry.
    EXPECT_TRUE(cleanFileMappings(header("r-xp", "1234", "/usr/lib/libc.so.6") +
                                  "\nRss: 64 kB\nAnonymous: 0 kB\nSwap: 0 kB\n")
                    .empty())
        << "no flags read";
}

TEST(CleanFileMappingsText, ReadsEveryEntryAndKeepsThePathsAskedFor) {
    const std::string smaps =
        smapsText({"55d000000000-55d000100000 r-xp 00010000 08:01 42                 /opt/glimmet/glimmet"}) +
        smapsText({"55d000100000-55d000110000 r--p 00110000 08:01 42                 /opt/glimmet/glimmet",
                   64, 8}) +
        smapsText({"55d000110000-55d000120000 rw-p 00120000 08:01 42                 /opt/glimmet/glimmet",
                   64, 64}) +
        smapsText(
            {"7f1000000000-7f1000200000 r-xp 00000000 08:01 77                 /usr/lib/libQt6Core.so.6"}) +
        smapsText(
            {"7f1000200000-7f1000300000 r--p 00000000 08:01 99                 /usr/share/fonts/a.ttf", 12});
    // Of the five entries, the second has 8 kB anonymous and the third is writable, which leaves
    // the first, fourth and fifth in the order of the text.
    const auto all = cleanFileMappings(smaps);
    ASSERT_EQ(all.size(), 3U);
    EXPECT_EQ(all[0].start, 0x55d000000000U);
    EXPECT_EQ(all[1].start, 0x7f1000000000U);
    EXPECT_EQ(all[2].residentKiB, 12U);
    // Paths in the second argument are left out of the result, and a directory covers the files
    // below it: the program's own code goes, so three become two.
    const auto withoutOurs = cleanFileMappings(smaps, {"/opt/glimmet/"});
    ASSERT_EQ(withoutOurs.size(), 2U);
    EXPECT_EQ(withoutOurs[0].start, 0x7f1000000000U);
}

TEST(CleanFileMappingsText, ReadInPiecesFindsWhatTheWholeTextDoes) {
    const std::string smaps =
        smapsText({"55d000000000-55d000100000 r-xp 00010000 08:01 42                 /opt/glimmet/glimmet"}) +
        smapsText({"55d000100000-55d000110000 r--p 00110000 08:01 42                 /opt/glimmet/glimmet",
                   64, 8}) +
        // A name holding what starts an entry's last line.
        smapsText(
            {"7f1000200000-7f1000300000 r--p 00000000 08:01 99                 /tmp/VmFlags: a.ttf", 12}) +
        smapsText(
            {"7f1000300000-7f1000400000 r-xp 00000000 08:01 77                 /usr/lib/libQt6Core.so.6", 20,
             0, 0, "rd ex mr mw me lo sd"}) +
        smapsText(
            {"7f1000400000-7f1000500000 r--p 00000000 08:01 98                 /usr/share/fonts/b.ttf", 16}) +
        // Cut short: not trusted, read whole or in pieces.
        header("r-xp", "1234", "/usr/lib/libc.so.6") + "\nRss: 64 kB\n";
    // The two left are the file with "VmFlags: " in its name and b.ttf. The others fall to the
    // excluded path, the anonymous pages, the "lo" flag and the missing lines.
    const auto whole = cleanFileMappings(smaps, {"/opt/glimmet/glimmet"});
    ASSERT_EQ(whole.size(), 2U);
    // From one byte, where every line is split across pieces, to a buffer larger than the whole
    // text.
    for (const std::size_t pieceSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{100}, smaps.size(), std::size_t{64 * 1024}}) {
        // A read may return less than the buffer holds, so a short read must not be taken for the
        // end; only a count of 0 means that.
        for (const std::size_t mostPerRead : {std::size_t{3}, pieceSize}) {
            SCOPED_TRACE(std::to_string(pieceSize) + " a piece, at most " + std::to_string(mostPerRead) +
                         " a read");
            std::size_t position = 0;
            const auto read = [&](std::span<char> buffer) {
                // The count never exceeds what is left, so position stops exactly at the end and
                // later reads return 0.
                const std::size_t count = std::min({buffer.size(), mostPerRead, smaps.size() - position});
                std::copy_n(smaps.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
                position += count;
                return count;
            };
            EXPECT_EQ(readCleanFileMappings(read, pieceSize, {"/opt/glimmet/glimmet"}), whole);
        }
    }
}

TEST(CleanFileMappingsText, OnlyMappingsStillListedAsTheyWereAreKept) {
    const auto found = cleanFileMappings(
        smapsText(
            {"7f1000000000-7f1000200000 r-xp 00000000 08:01 77                 /usr/lib/libQt6Core.so.6"}) +
        smapsText(
            {"7f1000200000-7f1000300000 r--p 00000000 08:01 99                 /usr/share/fonts/a.ttf"}) +
        smapsText(
            {"7f1000300000-7f1000400000 r--p 00000000 08:01 98                 /usr/share/fonts/b.ttf"}));
    ASSERT_EQ(found.size(), 3U);
    const std::string maps =
        "7f1000000000-7f1000200000 r-xp 00000000 08:01 77                 /usr/lib/libQt6Core.so.6\n"
        // a.ttf let go and its range taken by the heap; b.ttf mapped again from another offset.
        "7f1000200000-7f1000300000 rw-p 00000000 00:00 0 \n"
        "7f1000300000-7f1000400000 r--p 00001000 08:01 98                 /usr/share/fonts/b.ttf\n";
    // All three ranges are still listed, so comparing addresses alone would keep all three. The
    // whole line has to match: the second now has other permissions and no file, the third another
    // offset.
    const auto kept = stillMapped(found, maps);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].start, 0x7f1000000000U);
    EXPECT_TRUE(stillMapped(found, "").empty());
}

TEST(CleanFileMappingsText, ReleasedInTurnsOfAboutTheResidentAskedForEachPieceWithItsLine) {
    // Takes the length in KiB but the start in bytes; resident may be far below the length.
    const auto mapping = [](std::uintptr_t start, std::uintptr_t kib, std::uint64_t resident) {
        return CleanFileMapping{.start = start,
                                .end = start + kib * 1024,
                                .residentKiB = resident,
                                .line = "line " + std::to_string(start)};
    };
    struct TurnCase {
        const char* what;
        std::vector<CleanFileMapping> mappings;
        // Per turn: each piece's start and end, relative to 0x10000000.
        std::vector<std::vector<std::pair<std::uintptr_t, std::uintptr_t>>> turns;
    };
    constexpr std::uintptr_t base = 0x10000000;
    // The budget is 2048 KiB. 1000 + 1000 fits in one turn, and 64 more would make 2064, so the
    // third mapping starts another. With 5000 resident, 8192 KiB needs three pieces; a third is
    // about 2731 KiB, rounded up to whole 4 KiB pages as 2732 KiB, or 0x2ab000, and the last piece
    // takes the remaining 2728. The last case shows that resident size, not length, decides on
    // cutting: 32 MiB with 100 KiB resident stays one piece.
    const TurnCase cases[] = {
        {"nothing", {}, {}},
        {"small ones share a turn",
         {mapping(base, 64, 64), mapping(base + 0x100000, 1024, 900)},
         {{{0, 0x10000}, {0x100000, 0x200000}}}},
        {"the next starts a turn once the budget is spent",
         {mapping(base, 1024, 1000), mapping(base + 0x100000, 1024, 1000), mapping(base + 0x200000, 64, 64)},
         {{{0, 0x100000}, {0x100000, 0x200000}}, {{0x200000, 0x210000}}}},
        {"a large one cut into whole pages",
         {mapping(base, 8192, 5000)},
         {{{0, 0x2ab000}}, {{0x2ab000, 0x556000}}, {{0x556000, 0x800000}}}},
        {"a large one mostly not resident stays whole", {mapping(base, 32768, 100)}, {{{0, 0x2000000}}}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto turns = releaseTurns(c.mappings, 2048);
        // The sizes are asserted here and for each turn, because the loops index the expected
        // lists by the actual ones.
        ASSERT_EQ(turns.size(), c.turns.size());
        std::uint64_t resident = 0;
        for (std::size_t t = 0; t < turns.size(); ++t) {
            ASSERT_EQ(turns[t].size(), c.turns[t].size()) << "turn " << t;
            std::uint64_t turnResident = 0;
            for (std::size_t p = 0; p < turns[t].size(); ++p) {
                EXPECT_EQ(turns[t][p].start - base, c.turns[t][p].first);
                EXPECT_EQ(turns[t][p].end - base, c.turns[t][p].second);
                // Finds the mapping a piece was cut from by containment; the mappings of a case do
                // not overlap, so there is just one.
                const auto whole = std::ranges::find_if(c.mappings, [&](const CleanFileMapping& m) {
                    return m.start <= turns[t][p].start && turns[t][p].end <= m.end;
                });
                ASSERT_NE(whole, c.mappings.end());
                // A piece's own range differs from the one in its line. It needs the full line of
                // its mapping, since that is what maps lists.
                EXPECT_EQ(turns[t][p].line, whole->line) << "checked again as the whole mapping";
                turnResident += turns[t][p].residentKiB;
            }
            EXPECT_LE(turnResident, 2048U);
            resident += turnResident;
        }
        std::uint64_t given = 0;
        for (const auto& m : c.mappings) {
            given += m.residentKiB;
        }
        EXPECT_LE(resident, given);
        // Rounding down loses less than 1 KiB per piece, and no case cuts a mapping into more than
        // three, so a gap above 3 means resident pages were dropped from the count.
        EXPECT_GE(resident + 3, given) << "shares rounded down only";
    }
}

}  // namespace
}  // namespace glimmet

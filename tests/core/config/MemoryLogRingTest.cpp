/*
 * Tests a bounded in-memory log: which entries stay once it is full, how they are exported as text
 * and JSON, and how it copes with several writers. A stepping clock is passed in where timestamps
 * are compared, which makes the exported lines exact.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/config/MemoryLogRing.h"

namespace glimmet {
namespace {

using Level = MemoryLogRing::LogLevel;
using Category = MemoryLogRing::LogCategory;

// A clock that moves 1.25 s per reading, from a fixed instant.
class SteppingClock {
  public:
    Date operator()() {
        // Computed from the step count, so reading n is the start plus n times 1.25 s. These
        // fractions are exact in binary, which keeps the milliseconds exact too.
        const Date now{762508800.25 + step_ * 1.25};
        ++step_;
        return now;
    }

  private:
    int step_ = 0;
};

std::vector<std::string> messages(const std::vector<MemoryLogRing::LogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.message);
    }
    return out;
}

TEST(MemoryLogRingTest, KeepsTheNewestEntriesUpToItsCapacity) {
    // A capacity of zero or less is raised to 1, so the ring still holds the latest entry.
    for (const int requested : {0, -5}) {
        MemoryLogRing ring(requested);
        EXPECT_EQ(ring.capacity(), 1);
        ring.append(Level::info, Category::engine, "a");
        ring.append(Level::info, Category::engine, "b");
        EXPECT_EQ(messages(ring.entries()), std::vector<std::string>{"b"});
    }

    MemoryLogRing ring(300);
    // One append more than fits: "1" is dropped, leaving "2" as the oldest and "301" as the
    // newest.
    for (int i = 1; i <= 301; ++i) {
        ring.append(Level::debug, Category::action, std::to_string(i));
    }
    EXPECT_EQ(ring.count(), 300);
    const auto entries = ring.entries();
    EXPECT_EQ(entries.front().message, "2");
    EXPECT_EQ(entries.back().message, "301");
    EXPECT_EQ(ring.reversedEntries().front().message, "301");
    EXPECT_NE(entries[0].id, entries[1].id);

    ring.clear();
    EXPECT_EQ(ring.count(), 0);
    EXPECT_TRUE(ring.entries().empty());
    EXPECT_TRUE(ring.reversedEntries().empty());
    EXPECT_EQ(ring.formattedExport(), "");
    ring.append(Level::info, Category::rules, "again");
    EXPECT_EQ(messages(ring.entries()), std::vector<std::string>{"again"});
}

TEST(MemoryLogRingTest, ExportsOneLinePerEntry) {
    MemoryLogRing ring(3, SteppingClock());
    // A "\r\n" pair turns into one space, not two, and a lone "\r" or "\n" also becomes one.
    ring.append(Level::warning, Category::translate, "a\r\nb\nc\rd");
    EXPECT_EQ(ring.formattedExport(), "[2025-03-01T08:00:00.250Z] [WARNING] [translate] a b c d");
    ring.append(Level::error, Category::lifecycle, "\xE5\xA4\xB1\xE8\xB4\xA5");
    ring.append(Level::debug, Category::ai, "");
    ring.append(Level::info, Category::accessibility, "x\r\n\r\ny");
    // The ring holds 3, so the fourth append has pushed out the first line. The times advance by
    // 1.25 s per entry despite the earlier export, so the clock is read on append. An empty
    // message leaves a trailing space, and no newline follows the last line.
    EXPECT_EQ(ring.formattedExport(),
              "[2025-03-01T08:00:01.500Z] [ERROR] [lifecycle] \xE5\xA4\xB1\xE8\xB4\xA5\n"
              "[2025-03-01T08:00:02.750Z] [DEBUG] [ai] \n"
              "[2025-03-01T08:00:04.000Z] [INFO] [accessibility] x  y");
}

TEST(MemoryLogRingTest, LinesCarryNoTerminalControls) {
    // Only the control characters go; the printable rest of an escape sequence stays, as in "[2J".
    // The literal is split after \x9B because the hex escape would otherwise swallow the digits
    // "31". The explicit length 12 carries the text past its NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"Captured 3 chars from \x1B]0;pwned\x07xterm\x1B[2J", "Captured 3 chars from ]0;pwnedxterm[2J"},
        {"app\xC2\x9B"
         "31mred\x7F\x08",
         "app31mred"},                                                             // C1 CSI, DEL, backspace
        {std::string("tab\there\0end", 12), "tab hereend"},                        // NUL inside the text
        {"caf\xC3\xA9 \xC2\xA0\xE4\xB8\xAD", "caf\xC3\xA9 \xC2\xA0\xE4\xB8\xAD"},  // text stays
    };
    for (const auto& [message, expected] : cases) {
        EXPECT_EQ(MemoryLogRing::printableLine(message), expected) << message;
    }
    MemoryLogRing ring(1, SteppingClock());
    // The export must apply the same cleaning as printableLine: ESC is gone, "[31m" remains.
    ring.append(Level::info, Category::engine, "a\x1B[31mb");
    EXPECT_EQ(ring.formattedExport(), "[2025-03-01T08:00:00.250Z] [INFO] [engine] a[31mb");
}

TEST(MemoryLogRingTest, EntriesRoundTripThroughJsonStrictly) {
    MemoryLogRing ring(1, SteppingClock());
    ring.append(Level::warning, Category::updater, "line\nbreak");
    const auto entry = ring.entries().front();
    const json::Json encoded = encodeJson(entry);
    EXPECT_EQ(json::decodeValue<MemoryLogRing::LogEntry>(encoded), entry);
    for (const char* key : {"id", "timestamp", "level", "category", "message"}) {
        json::Json missing = encoded;
        missing.erase(key);
        EXPECT_EQ(json::decodeValue<MemoryLogRing::LogEntry>(missing), std::nullopt) << key;
    }
    json::Json badLevel = encoded;
    // "WARNING" is the spelling used in the text export; JSON accepts only the stored name of the
    // level.
    badLevel["level"] = "WARNING";
    EXPECT_EQ(json::decodeValue<MemoryLogRing::LogEntry>(badLevel), std::nullopt);
    EXPECT_EQ(fromRawValue<Category>("lifecycle"), Category::lifecycle);
    EXPECT_EQ(allCases<Category>().size(), 9u);
}

TEST(MemoryLogRingTest, ConcurrentAppendsLoseNothing) {
    // Declared before the threads that capture it by reference, so it is destroyed after them.
    MemoryLogRing ring(300);
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&ring] {
            for (int i = 0; i < 1000; ++i) {
                ring.append(Level::debug, Category::engine, "m");
                (void)ring.count();
            }
        });
    }
    // Destroying a jthread joins it, so all 4000 appends are finished before the counts are read.
    writers.clear();
    EXPECT_EQ(ring.count(), 300);
    EXPECT_EQ(ring.entries().size(), 300u);
}

}  // namespace
}  // namespace glimmet

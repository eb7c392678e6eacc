/*
 * Tests the usage counters: triggers per local day and two-hour slot, mean latency, clipboard
 * restore rate and uptime. Dates and monotonic times are passed in explicitly, so results do not
 * depend on when the tests run. Day and slot do depend on the process time zone, so tests that
 * check them hold a ScopedTimeZone while they call the code. The closing tests cover the JSON form
 * and equality, where reading keeps stored values as they are and a later trigger repairs them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/config/RuntimeMetrics.h"

namespace glimmet {
namespace {

using Channel = SelectionCaptureChannel;
using std::chrono::seconds;

// POSIX zone strings need no zone database: "XST-8" is eight hours east of UTC.
constexpr const char* kEast8 = "XST-8";
// POSIX offsets count westward, so a plain 5 means five hours behind UTC.
constexpr const char* kWest5 = "XST5";
// Daylight time runs from the second Sunday in March to the first Sunday in November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
  public:
    // TZ belongs to the whole process, so the change is visible to other threads too. tzset makes
    // the C library take up the new value.
    explicit ScopedTimeZone(const char* zone) {
        // The text is copied because the pointer from getenv may not survive the setenv that
        // follows.
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An unset TZ is not the same as an empty one, so a variable that was absent before is removed
    // again.
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the old zone a second time, possibly in the middle of another test.
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

// Takes seconds since 1970, whereas Date{...} holds seconds since 2001: Date{762508800} is
// 2025-03-01T08:00:00Z, which is 1740816000 in Unix time.
Date utc(double unixSeconds) {
    return Date::fromUnixSeconds(unixSeconds);
}

// 2025-03-02T00:00 in UTC+8.
constexpr double kMarch2Midnight8 = 1740844800;
// A negative hour reaches back into the day before: hour -1 with minute 30 is 23:30 on 1 March.
Date east8(int hour, int minute) {
    return utc(kMarch2Midnight8 + hour * 3600 + minute * 60);
}

// An arbitrary zero point; only differences between monotonic times matter.
const RuntimeMetrics::MonotonicTime kBoot{};

TEST(RuntimeMetricsTest, DateKeyIsTheLocalCalendarDay) {
    struct Case {
        const char* zone;
        Date date;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The same instant can fall on different days: 15:30Z is still 1 March at UTC+8, while 03:00Z
    // is the evening of 28 February at UTC-5. The year is padded to four digits, and a date that
    // is not finite yields the fixed key "2026-01-01".
    const std::vector<Case> cases{
        {"UTC", utc(1740843000), "2025-03-01"},   // 15:30Z
        {kEast8, utc(1740843000), "2025-03-01"},  // 23:30 local
        {kEast8, utc(1740845400), "2025-03-02"},  // 00:10 local
        {kWest5, utc(1740798000), "2025-02-28"},  // 03:00Z is 22:00 the day before
        {kEast8, utc(1767223800), "2026-01-01"},  // new year arrives first in the east
        {"UTC", utc(-59042995200), "0099-01-01"},
        {"UTC", Date{nan}, "2026-01-01"},
        {"UTC", Date{std::numeric_limits<double>::infinity()}, "2026-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.expected);
        // Created inside the loop, so each pass puts the old zone back before the next one sets
        // its own.
        const ScopedTimeZone zone(c.zone);
        EXPECT_EQ(RuntimeMetrics::dateKey(c.date), c.expected);
    }
}

TEST(RuntimeMetricsTest, InitialiserFillsTheDayAndRepairsTheSamples) {
    const ScopedTimeZone zone(kEast8);
    const RuntimeMetrics fresh = RuntimeMetrics::started(utc(1740843000), kBoot);
    EXPECT_EQ(fresh.todayDateKey, "2025-03-01");
    EXPECT_EQ(fresh.sparklineSamples, std::vector<std::int64_t>(12, 0));
    EXPECT_EQ(fresh.lastCaptureChannel, Channel::accessibility);
    EXPECT_EQ(fresh.todayTriggerCount, 0);

    const std::vector<std::int64_t> twelve{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        std::vector<std::int64_t> given;
        std::vector<std::int64_t> expected;
    };
    // A list that does not have exactly twelve entries is replaced by zeros, not padded or cut:
    // five, thirteen and no samples all end the same way.
    for (const auto& c :
         std::vector<Case>{{{1, 2, 3, 4, 5}, std::vector<std::int64_t>(12, 0)},
                           {std::vector<std::int64_t>(13, 1), std::vector<std::int64_t>(12, 0)},
                           {{}, std::vector<std::int64_t>(12, 0)},
                           {twelve, twelve}}) {
        // The given day key is kept although the start date lies in 1970; the constructor does not
        // derive it again.
        const RuntimeMetrics m(utc(0), 4, std::string("2020-01-01"), 1.5, 2, 3, 4, c.given, Channel::manual);
        EXPECT_EQ(m.sparklineSamples, c.expected);
        EXPECT_EQ(m.todayDateKey, "2020-01-01");
    }
}

TEST(RuntimeMetricsTest, FirstTriggerOfANewLocalDayResetsTheDayOnly) {
    const ScopedTimeZone zone(kEast8);
    RuntimeMetrics m = RuntimeMetrics::started(east8(-1, 30), kBoot);  // 2025-03-01 23:00 local
    m.recordTrigger(100, Channel::accessibility, east8(-1, 45));
    m.recordTrigger(200, Channel::copyFallback, east8(-1, 50));
    EXPECT_EQ(m.todayTriggerCount, 2);
    // 23:45 and 23:50 both fall in the last two-hour slot, 23 / 2 = 11.
    EXPECT_EQ(m.sparklineSamples[11], 2);

    // 00:10 on 2 March is a new local day: the count and slots restart and this trigger becomes
    // the first, in slot 0.
    m.recordTrigger(30, Channel::manual, east8(0, 10));
    EXPECT_EQ(m.todayDateKey, "2025-03-02");
    EXPECT_EQ(m.todayTriggerCount, 1);
    std::vector<std::int64_t> expected(12, 0);
    expected[0] = 1;
    EXPECT_EQ(m.sparklineSamples, expected);
    EXPECT_EQ(m.lastCaptureChannel, Channel::manual);
    // Latency is not reset with the day: (100 + 200 + 30) / 3 = 110 over three samples.
    EXPECT_EQ(m.latencySampleCount, 3);
    EXPECT_DOUBLE_EQ(m.averageLatencyMs, 110);

    // The same day goes on counting.
    m.recordTrigger(30, Channel::manual, east8(5, 0));
    EXPECT_EQ(m.todayTriggerCount, 2);
    // 05:00 falls in slot 2, since 5 / 2 rounds down.
    EXPECT_EQ(m.sparklineSamples[2], 1);
}

TEST(RuntimeMetricsTest, TriggersLandInTheirLocalTwoHourBucket) {
    struct Case {
        const char* zone;
        Date at;
        std::size_t bucket;
    };
    // The slot is the local hour divided by two, rounded down, so 21:59 gives 10 and 22:00 gives
    // 11. In New York the clock jumps from 01:59 to 03:00, which moves the slot from 0 to 1 within
    // a minute.
    const std::vector<Case> cases{
        {kEast8, east8(0, 0), 0},       {kEast8, east8(1, 59), 0},  {kEast8, east8(2, 0), 1},
        {kEast8, east8(21, 59), 10},    {kEast8, east8(22, 0), 11}, {kEast8, east8(23, 59), 11},
        {"UTC", east8(0, 0), 8},         // 16:00Z
        {kNewYork, utc(1741503540), 0},  // 01:59 EST, the minute before the clocks go forward
        {kNewYork, utc(1741503600), 1},  // 03:00 EDT, one minute later
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " bucket " + std::to_string(c.bucket));
        const ScopedTimeZone zone(c.zone);
        RuntimeMetrics m = RuntimeMetrics::started(c.at, kBoot);
        m.recordTrigger(1, Channel::accessibility, c.at);
        std::vector<std::int64_t> expected(12, 0);
        expected[c.bucket] = 1;
        EXPECT_EQ(m.sparklineSamples, expected);
    }
}

TEST(RuntimeMetricsTest, LatencyMeanCountsBadSamplesAsZero) {
    const ScopedTimeZone zone("UTC");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> latencies;
        double mean;
    };
    // Negative, NaN and infinite latencies add zero but still raise the sample count: (100 + 0 +
    // 50) / 3 = 50 and (0 + 30) / 2 = 15. A NaN let into the mean would make every later mean NaN
    // as well.
    const std::vector<Case> cases{
        {{100, -20, 50}, 50}, {{nan, 30}, 15}, {{inf, 10}, 5}, {{-inf, 8}, 4}, {{0.5}, 0.5},
    };
    for (const auto& c : cases) {
        RuntimeMetrics m = RuntimeMetrics::started(utc(1740843000), kBoot);
        for (const double latency : c.latencies) {
            m.recordTrigger(latency, Channel::accessibility, utc(1740843000));
        }
        EXPECT_DOUBLE_EQ(m.averageLatencyMs, c.mean);
        EXPECT_EQ(m.latencySampleCount, static_cast<std::int64_t>(c.latencies.size()));
    }
}

TEST(RuntimeMetricsTest, ClipboardRestoreRate) {
    struct Case {
        std::vector<bool> outcomes;
        double percent;
    };
    // With no restores recorded the rate is 100, which avoids dividing zero by zero.
    const std::vector<Case> cases{
        {{}, 100},     {{true, false}, 50}, {{false, false, false}, 0}, {{true, true, false}, 200.0 / 3},
        {{true}, 100},
    };
    for (const auto& c : cases) {
        RuntimeMetrics m = RuntimeMetrics::started(utc(0), kBoot);
        for (const bool success : c.outcomes) {
            m.recordClipboardRestore(success);
        }
        EXPECT_DOUBLE_EQ(m.clipboardRestoreRatePercent(), c.percent);
        EXPECT_EQ(m.clipboardRestoreTotalCount, static_cast<std::int64_t>(c.outcomes.size()));
    }
}

TEST(RuntimeMetricsTest, UptimeRunsOnTheMonotonicClock) {
    const auto start = kBoot + seconds(1000);
    // The wall-clock start is far in the future: a clock set back must not stop the uptime.
    const RuntimeMetrics m = RuntimeMetrics::started(utc(4e9), start);
    struct Case {
        RuntimeMetrics::MonotonicTime now;
        std::string expected;
    };
    // A time before the start is held at zero, and part seconds are cut off, so 999 ms still shows
    // zero. 3725 s is 1 h + 2 min + 5 s. Hours run on past a day and may take three digits.
    const std::vector<Case> cases{
        {start - seconds(5), "00:00:00"},
        {start, "00:00:00"},
        {start + std::chrono::milliseconds(999), "00:00:00"},
        {start + seconds(3725), "01:02:05"},
        {start + seconds(86399), "23:59:59"},
        {start + seconds(360000), "100:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.formattedUptime(c.now), c.expected);
    }
}

TEST(RuntimeMetricsTest, JsonTakesEveryKeyAsItStands) {
    const ScopedTimeZone zone("UTC");
    RuntimeMetrics m = RuntimeMetrics::started(Date{762508800.5}, kBoot);
    // 100 seconds after the start and on the same UTC day, so the trigger adds to the count
    // without a reset.
    m.recordTrigger(12.25, Channel::copyFallback, Date{762508900});
    m.recordClipboardRestore(true);
    const json::Json encoded = encodeJson(m);
    EXPECT_EQ(encoded.size(), 9u);
    // The stored name differs from the enumerator copyFallback. Existing JSON depends on the
    // stored name, so it must stay even if the enumerator is renamed.
    EXPECT_EQ(encoded["lastCaptureChannel"], "pasteboardFallback");
    EXPECT_EQ(encoded["startedAt"], 762508800.5);
    EXPECT_EQ(json::decodeValue<RuntimeMetrics>(encoded), m);

    // No key has a default here: both absence and null are refused. Each pass alters a fresh copy,
    // leaving the object being iterated untouched.
    for (const auto& [key, value] : encoded.items()) {
        SCOPED_TRACE(key);
        json::Json missing = encoded;
        missing.erase(key);
        EXPECT_FALSE(json::decodeValue<RuntimeMetrics>(missing));
        json::Json null = encoded;
        null[key] = nullptr;
        EXPECT_FALSE(json::decodeValue<RuntimeMetrics>(null));
    }
    json::Json badChannel = encoded;
    badChannel["lastCaptureChannel"] = "telepathy";
    EXPECT_FALSE(json::decodeValue<RuntimeMetrics>(badChannel));

    // Read as stored: five samples and any day text stay as they are.
    json::Json odd = encoded;
    // Unlike the constructor, the decoder does not replace a list of the wrong length.
    odd["sparklineSamples"] = {1, 2, 3, 4, 5};
    odd["todayDateKey"] = "whenever";
    const auto read = json::decodeValue<RuntimeMetrics>(odd);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sparklineSamples.size(), 5u);
    EXPECT_EQ(read->todayDateKey, "whenever");

    // A trigger on the same day repairs the samples to twelve before counting.
    odd["todayDateKey"] = "2025-03-01";
    // The stored day now equals the trigger's day, so the daily count goes on from 1 to 2. The
    // five samples are still replaced by twelve zeros, and 08:01 then lands in slot 4.
    auto sameDay = json::decodeValue<RuntimeMetrics>(odd);
    ASSERT_TRUE(sameDay);
    sameDay->recordTrigger(1, Channel::manual, Date{762508900});  // 2025-03-01T08:01:40Z
    std::vector<std::int64_t> expected(12, 0);
    expected[4] = 1;
    EXPECT_EQ(sameDay->sparklineSamples, expected);
    EXPECT_EQ(sameDay->todayTriggerCount, 2);
}

TEST(RuntimeMetricsTest, RecordsCreatedAtDifferentMonotonicTimesCompareEqual) {
    const RuntimeMetrics a = RuntimeMetrics::started(utc(0), kBoot);
    const RuntimeMetrics b = RuntimeMetrics::started(utc(0), kBoot + seconds(9));
    // The monotonic start takes no part in equality, so records with the same data match whatever
    // their uptime origin.
    EXPECT_EQ(a, b);
    RuntimeMetrics c = a;
    // Even a failed restore counts as an attempt and raises the total, which makes the copies
    // differ.
    c.recordClipboardRestore(false);
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace glimmet

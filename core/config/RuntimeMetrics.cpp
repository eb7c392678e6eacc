/*
 * Counts triggers per local day, averages their latency and tracks how often the clipboard was
 * restored. Each recorded trigger first compares its day key with the stored one, starts the daily
 * figures afresh if they differ, and then updates the count, the mean and a two-hour bucket. The
 * latency mean and the restore counts run on across days. Wall time decides the day, while uptime
 * uses the monotonic clock. Nothing here locks, so callers on several threads must arrange that
 * themselves.
 */
#include "core/config/RuntimeMetrics.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/support/JsonFields.h"
#include "core/support/NumberFormat.h"

namespace glimmet {

namespace {

// The local calendar fields of `date`; absent when the C library cannot give them.
std::optional<std::tm> localTime(Date date) {
    // Rounds down, as the cast below cuts toward zero: half a second before 1970 must become -1,
    // not 0.
    const double seconds = std::floor(date.unixSeconds());
    if (!std::isfinite(seconds) || seconds < static_cast<double>(std::numeric_limits<std::time_t>::min()) ||
        seconds > static_cast<double>(std::numeric_limits<std::time_t>::max())) {
        return std::nullopt;
    }
    // Picks up a changed TZ; localtime_r alone keeps the zone it saw first.
    ::tzset();
    const auto time = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::localtime_r(&time, &fields) == nullptr) {
        return std::nullopt;
    }
    return fields;
}

// printf's "%0*d": zero-filled to `width` characters, the sign included.
std::string zeroPadded(std::int64_t value, std::size_t width) {
    // The sign is taken off so that the zeros land behind it: -5 at width 4 becomes "-005". A
    // number longer than the width is not cut.
    const bool negative = value < 0;
    std::string digits = number::formatInteger(value);
    if (negative) {
        digits.erase(0, 1);
    }
    const std::size_t signWidth = negative ? 1 : 0;
    if (digits.size() + signWidth < width) {
        digits.insert(0, width - signWidth - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

std::vector<std::int64_t> zeroSamples() {
    return std::vector<std::int64_t>(RuntimeMetrics::sparklineBucketCount, 0);
}

}  // namespace

// Puts two arguments in order: a missing day key is derived from `startedAt`, and samples of any
// length but `sparklineBucketCount` are replaced by zeros, so a new record can be indexed by
// bucket.
RuntimeMetrics::RuntimeMetrics(Date startedAt, std::int64_t todayTriggerCount,
                               std::optional<std::string> todayDateKey, double averageLatencyMs,
                               std::int64_t latencySampleCount, std::int64_t clipboardRestoreSuccessCount,
                               std::int64_t clipboardRestoreTotalCount,
                               std::vector<std::int64_t> sparklineSamples,
                               SelectionCaptureChannel lastCaptureChannel, MonotonicTime startedAtMonotonic)
    : startedAt(startedAt),
      todayTriggerCount(todayTriggerCount),
      todayDateKey(todayDateKey ? std::move(*todayDateKey) : dateKey(startedAt)),
      averageLatencyMs(averageLatencyMs),
      latencySampleCount(latencySampleCount),
      clipboardRestoreSuccessCount(clipboardRestoreSuccessCount),
      clipboardRestoreTotalCount(clipboardRestoreTotalCount),
      sparklineSamples(sparklineSamples.size() == sparklineBucketCount ? std::move(sparklineSamples)
                                                                       : zeroSamples()),
      lastCaptureChannel(lastCaptureChannel),
      startedAtMonotonic(startedAtMonotonic) {}

// The absent key makes the constructor use the day of `now`, so the first trigger on that day does
// not cause a reset.
RuntimeMetrics RuntimeMetrics::started(Date now, MonotonicTime monotonicNow) {
    return RuntimeMetrics(now, 0, std::nullopt, 0, 0, 0, 0, zeroSamples(),
                          SelectionCaptureChannel::accessibility, monotonicNow);
}

// Gives "YYYY-MM-DD" in local time. tm_year counts from 1900 and tm_mon from 0, hence the two
// corrections. If no local time can be had, the key is 2026-01-01, the same one each time, so
// repeated failures do not keep resetting the day.
std::string RuntimeMetrics::dateKey(Date date) {
    std::int64_t year = 2026;
    std::int64_t month = 1;
    std::int64_t day = 1;
    if (const auto fields = localTime(date)) {
        year = static_cast<std::int64_t>(fields->tm_year) + 1900;
        month = fields->tm_mon + 1;
        day = fields->tm_mday;
    }
    return zeroPadded(year, 4) + "-" + zeroPadded(month, 2) + "-" + zeroPadded(day, 2);
}

void RuntimeMetrics::recordTrigger(double latencyMs, SelectionCaptureChannel channel, Date now) {
    const std::optional<std::tm> local = localTime(now);
    std::string key = dateKey(now);
    // Any different key starts a new day, even an earlier one after the clock or the time zone was
    // changed. This must come before the count goes up, or the first trigger of the day would be
    // lost.
    if (key != todayDateKey) {
        todayDateKey = std::move(key);
        todayTriggerCount = 0;
        sparklineSamples = zeroSamples();
    }
    todayTriggerCount += 1;
    lastCaptureChannel = channel;

    // One infinite sample would pin the mean for the rest of the run.
    const double latency = std::isfinite(latencyMs) && latencyMs >= 0 ? latencyMs : 0;
    const auto n = static_cast<double>(latencySampleCount);
    // Running mean without keeping the samples: a mean of 100 over 3 samples and a new 200 give
    // (200 + 100 * 3) / 4 = 125. A refused latency enters as 0 and still counts as a sample.
    averageLatencyMs = (latency + averageLatencyMs * n) / (n + 1);
    latencySampleCount += 1;

    // A record read back may hold any number of samples.
    if (sparklineSamples.size() != sparklineBucketCount) {
        sparklineSamples = zeroSamples();
    }
    const int hour = local ? local->tm_hour : 0;
    // Two hours share a bucket: 13 o'clock gives 6, 23 o'clock gives 11. The clamp keeps the index
    // inside the vector, and an unknown hour counts as midnight.
    const auto bucket =
        static_cast<std::size_t>(std::clamp(hour / 2, 0, static_cast<int>(sparklineBucketCount) - 1));
    sparklineSamples[bucket] += 1;
}

void RuntimeMetrics::recordClipboardRestore(bool success) {
    clipboardRestoreTotalCount += 1;
    if (success) {
        clipboardRestoreSuccessCount += 1;
    }
}

double RuntimeMetrics::clipboardRestoreRatePercent() const {
    // With no attempts yet the rate is 100, which also avoids dividing zero by zero. Otherwise 3
    // successes in 4 attempts give 75.
    if (clipboardRestoreTotalCount < 1) {
        return 100;
    }
    return static_cast<double>(clipboardRestoreSuccessCount) /
           static_cast<double>(clipboardRestoreTotalCount) * 100;
}

// A `now` before the start shows as zero. 3725 seconds give "01:02:05"; hours are not wrapped into
// days, so 360000 seconds give "100:00:00".
std::string RuntimeMetrics::formattedUptime(MonotonicTime now) const {
    const std::int64_t seconds = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - startedAtMonotonic).count());
    return zeroPadded(seconds / 3600, 2) + ":" + zeroPadded((seconds % 3600) / 60, 2) + ":" +
           zeroPadded(seconds % 60, 2);
}

// Leaves out `startedAtMonotonic`, which encodeJson does not write either, so a record read back
// does not differ on its account.
bool RuntimeMetrics::operator==(const RuntimeMetrics& other) const {
    return startedAt == other.startedAt && todayTriggerCount == other.todayTriggerCount &&
           todayDateKey == other.todayDateKey && averageLatencyMs == other.averageLatencyMs &&
           latencySampleCount == other.latencySampleCount &&
           clipboardRestoreSuccessCount == other.clipboardRestoreSuccessCount &&
           clipboardRestoreTotalCount == other.clipboardRestoreTotalCount &&
           sparklineSamples == other.sparklineSamples && lastCaptureChannel == other.lastCaptureChannel;
}

bool decodeJson(const json::Json& j, RuntimeMetrics& out) {
    RuntimeMetrics value;
    json::ObjectReader reader(j);
    reader.required("startedAt", value.startedAt)
        .required("todayTriggerCount", value.todayTriggerCount)
        .required("todayDateKey", value.todayDateKey)
        .required("averageLatencyMs", value.averageLatencyMs)
        .required("latencySampleCount", value.latencySampleCount)
        .required("clipboardRestoreSuccessCount", value.clipboardRestoreSuccessCount)
        .required("clipboardRestoreTotalCount", value.clipboardRestoreTotalCount)
        .required("sparklineSamples", value.sparklineSamples)
        .required("lastCaptureChannel", value.lastCaptureChannel);
    // The number of samples is not checked here; recordTrigger replaces a vector of the wrong
    // length before it indexes it. `startedAtMonotonic` is not read, so it keeps the value a
    // default-constructed record has.
    if (!reader.ok()) {
        return false;
    }
    out = std::move(value);
    return true;
}

// decodeJson requires every key written here, so a key renamed or dropped on one side alone makes
// stored records unreadable.
json::Json encodeJson(const RuntimeMetrics& value) {
    return json::ObjectWriter()
        .set("startedAt", value.startedAt)
        .set("todayTriggerCount", value.todayTriggerCount)
        .set("todayDateKey", value.todayDateKey)
        .set("averageLatencyMs", value.averageLatencyMs)
        .set("latencySampleCount", value.latencySampleCount)
        .set("clipboardRestoreSuccessCount", value.clipboardRestoreSuccessCount)
        .set("clipboardRestoreTotalCount", value.clipboardRestoreTotalCount)
        .set("sparklineSamples", value.sparklineSamples)
        .set("lastCaptureChannel", value.lastCaptureChannel)
        .take();
}

}  // namespace glimmet

#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/support/Date.h"
#include "core/text/SelectionCaptureChannel.h"

namespace glimmet {

// Usage counters of one run for the overview page; nothing is persisted. Days and two-hour buckets
// follow the user's time zone (the C library's, so TZ is honoured); the uptime runs on the monotonic
// clock, so changing the system time does not move it.
struct RuntimeMetrics {
    using MonotonicTime = std::chrono::steady_clock::time_point;

    static constexpr std::size_t sparklineBucketCount = 12;

    Date startedAt;
    std::int64_t todayTriggerCount = 0;
    // Year-month-day of the day the count and the samples belong to.
    std::string todayDateKey;
    double averageLatencyMs = 0;
    std::int64_t latencySampleCount = 0;
    std::int64_t clipboardRestoreSuccessCount = 0;
    std::int64_t clipboardRestoreTotalCount = 0;
    // Today's triggers per two-hour bucket: bucket 0 holds hours 0 and 1, ..., bucket 11 hours 22 and 23.
    std::vector<std::int64_t> sparklineSamples = std::vector<std::int64_t>(sparklineBucketCount, 0);
    SelectionCaptureChannel lastCaptureChannel = SelectionCaptureChannel::accessibility;
    // The monotonic reading taken together with `startedAt`. Neither stored in JSON nor compared: a
    // record read back counts its uptime from the clock's origin.
    MonotonicTime startedAtMonotonic{};

    // For decoding; takes the values as they stand.
    RuntimeMetrics() = default;
    // An absent day key becomes the day of `startedAt`; samples that are not twelve become twelve zeros.
    RuntimeMetrics(Date startedAt, std::int64_t todayTriggerCount, std::optional<std::string> todayDateKey,
                   double averageLatencyMs, std::int64_t latencySampleCount,
                   std::int64_t clipboardRestoreSuccessCount, std::int64_t clipboardRestoreTotalCount,
                   std::vector<std::int64_t> sparklineSamples, SelectionCaptureChannel lastCaptureChannel,
                   MonotonicTime startedAtMonotonic = {});

    // A run starting now: zero counts, the day of `now`, channel `accessibility`.
    static RuntimeMetrics started(Date now, MonotonicTime monotonicNow);

    // "2025-03-01": the local calendar day of `date`.
    static std::string dateKey(Date date);

    // The first trigger of a new local day resets the day's count and samples; the latency mean covers
    // the whole run. A negative or non-finite latency counts as 0.
    void recordTrigger(double latencyMs, SelectionCaptureChannel channel, Date now);
    void recordClipboardRestore(bool success);

    // 100 when nothing was attempted yet.
    double clipboardRestoreRatePercent() const;
    // "hh:mm:ss" since the start, hours not wrapped; 00:00:00 before the start.
    std::string formattedUptime(MonotonicTime now) const;

    bool operator==(const RuntimeMetrics& other) const;
};

// Every key required; the values are taken as they stand.
bool decodeJson(const nlohmann::json& j, RuntimeMetrics& out);
nlohmann::json encodeJson(const RuntimeMetrics& value);

}  // namespace glimmet

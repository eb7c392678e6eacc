/*
 * Formats measured counts and latencies as short display texts, with one rounding helper that
 * keeps numbers that are not finite out of the integer conversions.
 */
#include "app/models/MetricTexts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace glimmet {

std::int64_t roundedHalfAway(double value) {
    // Converting NaN or an infinity to an integer is undefined behaviour, so both leave here as 0.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::round(value));
}

std::string overviewLatencyText(double averageLatencyMs) {
    // Also guards a negative or broken average, which would otherwise print as a negative time.
    if (!std::isfinite(averageLatencyMs) || averageLatencyMs <= 0) {
        return "0 ms";
    }
    // The branch goes by the unrounded value: 9.96 prints as "10.0 ms", while 10 itself prints as
    // "10 ms".
    if (averageLatencyMs < 10) {
        // to_chars, not printf: the decimal point must not follow the process locale.
        std::array<char, 32> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), averageLatencyMs,
                                       std::chars_format::fixed, 1)
                             .ptr;
        return std::string(buffer.data(), end) + " ms";
    }
    return std::to_string(roundedHalfAway(averageLatencyMs)) + " ms";
}

std::string sidebarActivityText(std::int64_t todayTriggerCount, double averageLatencyMs,
                                const SurfaceTexts& texts) {
    // A negative average clamps to 0 after rounding, and 2.5 gives 3.
    const std::int64_t latency = std::max<std::int64_t>(0, roundedHalfAway(averageLatencyMs));
    return texts.key("今日") + " " + std::to_string(todayTriggerCount) + " · " + std::to_string(latency) +
           "ms";
}

std::int64_t clipboardRestorePercent(std::int64_t successCount, std::int64_t totalCount) {
    if (totalCount < 1) {
        return 100;
    }
    // The casts avoid integer division, which would turn 2 of 3 into 0; here it gives 66.67 and
    // rounds to 67.
    return roundedHalfAway(static_cast<double>(successCount) / static_cast<double>(totalCount) * 100.0);
}

}  // namespace glimmet

#pragma once

#include <cstdint>
#include <string>

#include "app/models/SurfaceTexts.h"

namespace glimmet {

// Rounds halves away from zero; not finite counts as 0.
std::int64_t roundedHalfAway(double value);
// The overview's average response: one decimal below 10 ms, whole milliseconds from 10 on, and
// "0 ms" for an average of 0 or less (never a negative time).
std::string overviewLatencyText(double averageLatencyMs);
// The sidebar's activity line: "今日 12 · 3ms", the latency in whole milliseconds (0 or more).
std::string sidebarActivityText(std::int64_t todayTriggerCount, double averageLatencyMs,
                                const SurfaceTexts& texts);
// The share of clipboard restores that succeeded, in whole percent; 100 before the first one.
std::int64_t clipboardRestorePercent(std::int64_t successCount, std::int64_t totalCount);

}  // namespace glimmet

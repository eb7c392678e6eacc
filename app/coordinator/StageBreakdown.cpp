/*
 * Times consecutive stages by keeping only the moment the last one ended. With a start at 100.0 ms
 * and marks at 100.1 and 102.5, the stages come out as 0.10 and 2.40.
 */
#include "app/coordinator/StageBreakdown.h"

#include "core/support/NumberFormat.h"

namespace glimmet {

StageBreakdown::StageBreakdown(std::string name, Clock now) : name_(std::move(name)), now_(std::move(now)) {}

void StageBreakdown::start() {
    running_ = true;
    last_ = now_();
    stages_.clear();
}

void StageBreakdown::mark(std::string_view stage) {
    if (!running_) {
        return;
    }
    const auto at = now_();
    stages_.emplace_back(std::string(stage), std::chrono::duration<double, std::milli>(at - last_).count());
    last_ = at;
}

std::optional<std::string> StageBreakdown::finish(std::string_view lastStage) {
    if (!running_) {
        return std::nullopt;
    }
    // Must come before running_ is cleared, since mark() does nothing once it is false.
    mark(lastStage);
    running_ = false;
    std::string line = name_ + " stages:";
    for (const auto& [stage, ms] : stages_) {
        line += " " + stage + "=" + number::formatFixed(ms, 2);
    }
    return line;
}

}  // namespace glimmet

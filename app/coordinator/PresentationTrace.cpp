/*
 * Turns clock readings into one log line: a start time, the milliseconds from it to each marked
 * step, and a closing call that joins them and ends the run. Marks and finishes count only between
 * a start and the finish or cancel after it.
 */
#include "app/coordinator/PresentationTrace.h"

#include "core/support/NumberFormat.h"

namespace glimmet {

PresentationTrace::PresentationTrace(std::string name, Clocks clocks)
    : name_(std::move(name)), clocks_(std::move(clocks)) {}

void PresentationTrace::start(Duration alreadySpent) {
    running_ = true;
    // Moving the start back puts the earlier time into each later figure: with 5 ms already spent,
    // a mark 7 ms from now reads 12.00.
    start_ = clocks_.now() - alreadySpent;
    startCpu_ = clocks_.threadCpu ? clocks_.threadCpu() : std::nullopt;
    steps_.clear();
}

double PresentationTrace::sinceStartMs(std::chrono::steady_clock::time_point at) const {
    return std::chrono::duration<double, std::milli>(at - start_).count();
}

void PresentationTrace::mark(std::string_view step) {
    if (running_) {
        steps_.emplace_back(std::string(step), sinceStartMs(clocks_.now()));
    }
}

std::optional<std::string> PresentationTrace::finish(std::string_view lastStep) {
    if (!running_) {
        return std::nullopt;
    }
    running_ = false;
    const double total = sinceStartMs(clocks_.now());
    std::string line = name_ + " timings:";
    for (const auto& [step, ms] : steps_) {
        line += " " + step + "=" + number::formatFixed(ms, 2);
    }
    line += " " + std::string(lastStep) + "=" + number::formatFixed(total, 2);
    line += " totalMs=" + number::formatFixed(total, 2);
    // The CPU field needs both readings; if either is missing, the line goes out without it.
    const auto endCpu = clocks_.threadCpu ? clocks_.threadCpu() : std::nullopt;
    if (startCpu_ && endCpu) {
        line +=
            " mainCpuMs=" +
            number::formatFixed(std::chrono::duration<double, std::milli>(*endCpu - *startCpu_).count(), 2);
    }
    return line;
}

}  // namespace glimmet

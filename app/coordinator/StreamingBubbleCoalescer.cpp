/*
 * Passes the first text on at once and keeps only the newest of those that arrive within the
 * interval, for one scheduled call to deliver. Both routes end in flushNow(), which restarts the
 * interval.
 */
#include "app/coordinator/StreamingBubbleCoalescer.h"

#include <algorithm>

namespace glimmet {

StreamingBubbleCoalescer::StreamingBubbleCoalescer(Scheduler& scheduler, Flush onFlush)
    : scheduler_(scheduler), onFlush_(std::move(onFlush)) {}

void StreamingBubbleCoalescer::submit(const std::string& text, const std::string& engineName) {
    if (cancelled_) {
        return;
    }
    const Scheduler::TimePoint now = scheduler_.now();
    if (!lastFlushTime_ || now - *lastFlushTime_ >= interval) {
        flushTask_.reset();
        pending_.reset();
        flushNow(text, engineName);
        return;
    }
    pending_ = std::make_pair(text, engineName);
    if (flushTask_) {
        return;  // it delivers the newest payload
    }
    // A text 12 ms after the last flush waits 18 ms; one after 29.5 ms waits the 1 ms minimum
    // instead of 0.5.
    const Scheduler::Duration wait = std::max(interval - (now - *lastFlushTime_), minimumWait);
    flushTask_ = scheduler_.schedule(wait, [this] {
        if (cancelled_) {
            return;
        }
        flushTask_.reset();  // this call's own handle
        if (pending_) {
            // Emptied before the callback runs, so a submit() made from inside it does not meet
            // the old payload.
            auto payload = std::move(*pending_);
            pending_.reset();
            flushNow(std::move(payload.first), std::move(payload.second));
        }
    });
}

void StreamingBubbleCoalescer::cancel() {
    cancelled_ = true;
    flushTask_.reset();
    pending_.reset();
}

void StreamingBubbleCoalescer::flushNow(std::string text, std::string engineName) {
    lastFlushTime_ = scheduler_.now();
    if (onFlush_) {
        onFlush_(text, engineName);
    }
}

}  // namespace glimmet

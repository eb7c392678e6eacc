/*
 * Keeps the log lines in a ring and gives the logs page a newest-first copy of them. Each append
 * announces the new lines at once through appended, then marks the copy stale. The copy is rebuilt
 * after a delay, and only while the page shows.
 */
#include "app/coordinator/DiagnosticLog.h"

#include <algorithm>
#include <utility>

#include "app/platform/Scheduler.h"

namespace glimmet {

// The ring's clock copies scheduler_, which therefore has to be initialised first.
DiagnosticLog::DiagnosticLog(std::shared_ptr<Scheduler> scheduler, std::function<bool()> pageShows,
                             QObject* parent)
    : QObject(parent),
      scheduler_(std::move(scheduler)),
      pageShows_(std::move(pageShows)),
      ring_(capacity, [scheduler = scheduler_] { return scheduler->wallNow(); }) {}

DiagnosticLog::~DiagnosticLog() = default;

void DiagnosticLog::append(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category,
                           std::string message) {
    ring_.append(level, category, std::move(message));
    noteChanged();
}

void DiagnosticLog::refresh() {
    stale_ = false;
    auto entries = ring_.reversedEntries();
    // An unchanged list emits no signal.
    if (entries != entries_) {
        entries_ = std::move(entries);
        emit entriesChanged();
    }
}

void DiagnosticLog::noteChanged() {
    announceNewEntries();
    stale_ = true;
    // One pending call covers a burst: ten lines within the delay cause one refresh.
    if (!pageShows_() || refreshCall_) {
        return;
    }
    refreshCall_ = scheduler_->schedule(refreshDelay, [this] { refreshDue(); });
}

void DiagnosticLog::refreshDue() {
    // Released first, so later lines can schedule again.
    refreshCall_.reset();
    if (stale_ && pageShows_()) {
        refresh();
    }
}

void DiagnosticLog::clear() {
    ring_.clear();
    stale_ = false;
    if (!entries_.empty()) {
        entries_.clear();
        emit entriesChanged();
    }
}

std::string DiagnosticLog::exportText() const {
    return ring_.formattedExport();
}

void DiagnosticLog::announceNewEntries() {
    // The capture writes into the ring itself: every line since the last one announced goes out.
    const auto entries = ring_.entries();
    auto next = entries.begin();
    if (lastAnnounced_) {
        const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                       [this](const auto& entry) { return entry.id == *lastAnnounced_; });
        if (last != entries.rend()) {
            // base() points one past the match: with ids 4, 5, 6 and 5 announced last, it starts
            // at 6. Without a match, all lines go out.
            next = last.base();
        }
    }
    for (; next != entries.end(); ++next) {
        lastAnnounced_ = next->id;
        emit appended(*next);
    }
}

}  // namespace glimmet

// The diagnostic log and the traces: lines appended to the ring and announced, the logs page
// refreshed while it shows, and the capsule's and the palette's openings logged once drawn.
#include <algorithm>

#include "app/coordinator/AppCoordinator.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::refreshLogs() {
    logsDirty_ = false;
    auto entries = logRing_.reversedEntries();
    if (entries != logEntries_) {
        logEntries_ = std::move(entries);
        emit logEntriesChanged();
    }
}

void AppCoordinator::noteLogsChanged() {
    announceNewLogEntries();
    logsDirty_ = true;
    if (!mainWindowVisible_ || selectedPage() != MainPage::logs || logRefresh_) {
        return;
    }
    logRefresh_ = services_.scheduler->schedule(logRefreshDelay, [self = weakSelf()] {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        coordinator->logRefresh_.reset();
        if (coordinator->logsDirty_ && coordinator->mainWindowVisible_ &&
            coordinator->selectedPage() == MainPage::logs) {
            coordinator->refreshLogs();
        }
    });
}

void AppCoordinator::clearLogs() {
    logRing_.clear();
    logsDirty_ = false;
    if (!logEntries_.empty()) {
        logEntries_.clear();
        emit logEntriesChanged();
    }
}

std::string AppCoordinator::exportLogsText() const {
    return logRing_.formattedExport();
}

void AppCoordinator::log(LogLevel level, LogCategory category, std::string message) {
    logRing_.append(level, category, std::move(message));
    noteLogsChanged();
}

PresentationTrace::Clocks AppCoordinator::traceClocks() const {
    return {[scheduler = services_.scheduler] { return scheduler->now(); }, services_.threadCpuTime};
}

void AppCoordinator::logTraceWhenDrawn(PresentationTrace& trace, bool palette) {
    const auto drawn = [self = weakSelf(), &trace, palette] {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        // A panel closed before its first frame has no opening to report.
        const bool showing = palette
                                 ? coordinator->isCommandPaletteVisible()
                                 : coordinator->floatingPanel_ && coordinator->floatingPanel_->isVisible();
        if (!showing) {
            trace.cancel();
        } else if (auto line = trace.finish("painted")) {
            coordinator->log(LogLevel::debug, LogCategory::engine, std::move(*line));
            if (!palette) {
                if (auto stages = coordinator->capsuleStages_.finish("paint")) {
                    coordinator->log(LogLevel::debug, LogCategory::engine, std::move(*stages));
                }
            }
        }
    };
    if (palette && paletteRoad_.palette()) {
        paletteRoad_.palette()->whenNextFrameDrawn(drawn);
    } else if (!palette && floatingPanel_) {
        floatingPanel_->whenNextFrameDrawn(drawn);
    }
}

void AppCoordinator::announceNewLogEntries() {
    // The capture writes into the ring itself: every line since the last one announced goes out.
    const auto entries = logRing_.entries();
    auto next = entries.begin();
    if (lastAnnouncedLogEntry_) {
        const auto last = std::find_if(entries.rbegin(), entries.rend(), [this](const auto& entry) {
            return entry.id == *lastAnnouncedLogEntry_;
        });
        if (last != entries.rend()) {
            next = last.base();
        }
    }
    for (; next != entries.end(); ++next) {
        lastAnnouncedLogEntry_ = next->id;
        emit logAppended(*next);
    }
}

}  // namespace glimmet

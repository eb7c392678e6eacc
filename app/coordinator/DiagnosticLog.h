#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/MemoryLogRing.h"

namespace glimmet {

class ScheduledCall;
class Scheduler;

// The diagnostic log: owns the ring every part of the program writes into, the newest-first copy
// the logs page shows (kept fresh only while the page shows, at most once per 0.15 s) and the last
// line announced. AppCoordinator writes through it, hands its ring to the capture, says when the
// page shows and passes its signals on.
class DiagnosticLog final : public QObject {
    Q_OBJECT

  public:
    static constexpr int capacity = 300;
    static constexpr std::chrono::milliseconds refreshDelay{150};

    // `pageShows`: whether the logs page shows now.
    DiagnosticLog(std::shared_ptr<Scheduler> scheduler, std::function<bool()> pageShows,
                  QObject* parent = nullptr);
    ~DiagnosticLog() override;

    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    MemoryLogRing& ring() { return ring_; }
    void append(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message);
    // To be called after every line added to the ring by another writer: the new lines are
    // announced and the page refreshed at most once per refreshDelay.
    void noteChanged();
    // The page's copy may be behind the ring (the capture wrote into it unannounced).
    void markStale() { stale_ = true; }
    void refresh();
    void clear();
    std::string exportText() const;
    // Newest first.
    const std::vector<MemoryLogRing::LogEntry>& entries() const { return entries_; }

  signals:
    // One line was added to the ring.
    void appended(const MemoryLogRing::LogEntry& entry);
    void entriesChanged();

  private:
    void announceNewEntries();
    void refreshDue();

    std::shared_ptr<Scheduler> scheduler_;
    std::function<bool()> pageShows_;
    MemoryLogRing ring_;
    std::vector<MemoryLogRing::LogEntry> entries_;
    bool stale_ = false;
    std::optional<Uuid> lastAnnounced_;
    std::unique_ptr<ScheduledCall> refreshCall_;
};

}  // namespace glimmet

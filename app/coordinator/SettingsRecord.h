#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordinator/ConfigStoring.h"
#include "core/config/AppConfig.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

class ScheduledCall;
class Scheduler;
class SerialQueue;

// The settings in force and their way to the disk: owns the record, the write that waits its
// moment and the reports of the writes on the settings queue. AppCoordinator holds it, replaces
// the record at an edit, an import or a reset and says when it is saved; a failed write is
// reported by saveFailed, never shown or logged here.
class SettingsRecord final : public QObject {
    Q_OBJECT

  public:
    struct Services {
        std::shared_ptr<ConfigStoring> store;
        std::shared_ptr<Scheduler> scheduler;
        // Settings writes, one at a time, off the main thread.
        std::shared_ptr<SerialQueue> ioQueue;
    };

    // A burst of edits gives one write.
    static constexpr std::chrono::milliseconds saveDelay{120};

    // Loads the record from the store.
    explicit SettingsRecord(Services services, QObject* parent = nullptr);
    ~SettingsRecord() override;

    SettingsRecord(const SettingsRecord&) = delete;
    SettingsRecord& operator=(const SettingsRecord&) = delete;

    const AppConfig& config() const { return config_; }
    // Makes `updated` the record in force; nothing is written.
    void replace(AppConfig updated);

    // Writes the record in force `saveDelay` from now, superseding any waiting write.
    void scheduleSave();
    // Writes the record in force on the settings queue now, superseding any waiting write; a
    // failure's log line starts with `failureLogPrefix`.
    void saveSoon(std::string failureLogPrefix);
    // Writes the waiting record now and waits for it.
    void flush();
    // Drops the waiting write and stops one queued but not begun (as the record's owner goes).
    void cancelPendingSave();

    std::string exportData() const;
    // What the bytes of a settings file hold, repaired where a value does not read. Throws when
    // they are no settings file.
    ConfigStoring::ImportReading readImport(std::string_view bytes) const;
    // The same as a function any thread may call: it holds the store, not the record.
    std::function<ConfigStoring::ImportReading(std::string_view)> importReader() const;

    const std::optional<AppConfig>& pendingSave() const { return pendingSave_; }
    std::uint64_t pendingSaveGeneration() const { return pendingSaveGeneration_; }

    // Whether a change between two records must be pushed into the capture machinery.
    static bool captureSettingsChanged(const AppConfig& from, const AppConfig& to);

  signals:
    // A write failed: `description` for the person, `logLine` for the log.
    void saveFailed(const std::string& description, const std::string& logLine);

  private:
    // The write of `record` on the settings queue, reporting back under `generation`.
    void queueWrite(const AppConfig& record, std::uint64_t generation, const CancellationToken& token,
                    std::string failureLogPrefix);
    void writeFinished(std::uint64_t generation, const std::optional<std::string>& failure,
                       const std::string& failureLog);

    Services services_;
    AppConfig config_;
    std::optional<AppConfig> pendingSave_;
    std::uint64_t pendingSaveGeneration_ = 0;
    std::unique_ptr<ScheduledCall> pendingSaveCall_;
    std::optional<CancellationToken> pendingSaveToken_;
    // Late reports of the settings queue check this before touching the record.
    std::shared_ptr<SettingsRecord*> alive_;
};

}  // namespace glimmet

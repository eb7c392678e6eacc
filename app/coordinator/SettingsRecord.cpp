/*
 * Holds the settings in force and takes them to the store through a delayed, an immediate or a
 * blocking write. Each new write cancels the waiting one and raises a generation number. The write
 * itself runs on the settings queue with its own copy of the record, then reports back through the
 * scheduler. The generation tells whether that report still concerns the newest record, the token
 * stops a write that has not begun, and the shared alive_ pointer stops calls that arrive after
 * the record went.
 */
#include "app/coordinator/SettingsRecord.h"

#include <exception>
#include <utility>

#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

std::string describe(const std::exception& error) {
    return error.what();
}

// The log form of an error: the user text may quote what a server sent.
std::string logDescription(const std::exception& error) {
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error)) {
        return userFacing->logDescription();
    }
    return error.what();
}

// Both texts are taken while the exception is at hand, since only strings travel back to the
// record.
struct SaveFailure {
    std::string description;
    std::string logDescription;
};

}  // namespace

// The load reads services_, so that member must stay declared before config_.
SettingsRecord::SettingsRecord(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      config_(services_.store->load()),
      alive_(std::make_shared<SettingsRecord*>(this)) {}

// Nothing is written here: an owner that wants the waiting record on disk calls flush() first.
SettingsRecord::~SettingsRecord() {
    *alive_ = nullptr;
    cancelPendingSave();
}

// A write already waiting keeps the older copy it was given, so the new record reaches the disk
// only after another scheduleSave() or saveSoon().
void SettingsRecord::replace(AppConfig updated) {
    config_ = std::move(updated);
}

void SettingsRecord::scheduleSave() {
    cancelPendingSave();
    const std::uint64_t generation = ++pendingSaveGeneration_;
    const AppConfig record = config_;
    pendingSave_ = record;
    const CancellationToken token;
    // The member and the lambda share one cancellation state, so cancelling here also stops the
    // write after it has moved from the scheduler to the queue.
    pendingSaveToken_ = token;
    std::weak_ptr<SettingsRecord*> weak = alive_;
    pendingSaveCall_ = services_.scheduler->schedule(saveDelay, [record, generation, token, weak] {
        if (const auto alive = weak.lock(); alive && *alive) {
            (*alive)->queueWrite(record, generation, token, "Failed to save config: ");
        }
    });
}

// Takes the same steps as scheduleSave() without the delay. pendingSave_ is set here too, so a
// flush() that comes before the queue has begun still finds the record to write.
void SettingsRecord::saveSoon(std::string failureLogPrefix) {
    cancelPendingSave();
    const std::uint64_t generation = ++pendingSaveGeneration_;
    pendingSave_ = config_;
    const CancellationToken token;
    pendingSaveToken_ = token;
    queueWrite(config_, generation, token, std::move(failureLogPrefix));
}

void SettingsRecord::queueWrite(const AppConfig& record, std::uint64_t generation,
                                const CancellationToken& token, std::string failureLogPrefix) {
    std::weak_ptr<SettingsRecord*> weak = alive_;
    // The store and the scheduler are captured as shared pointers, so a write under way can finish
    // even when the record is destroyed meanwhile.
    services_.ioQueue->async([store = services_.store, scheduler = services_.scheduler, record, generation,
                              token, weak, prefix = std::move(failureLogPrefix)] {
        // Cancelled before it started: a newer record or a flush took over.
        if (token.isCancelled()) {
            return;
        }
        std::optional<SaveFailure> failure;
        try {
            store->save(record);
        } catch (const std::exception& error) {
            failure = SaveFailure{describe(error), prefix + logDescription(error)};
        }
        // The record's members are not touched from the queue; the scheduler carries the result
        // back, and only there is alive_ checked.
        scheduler->post([weak, generation, failure] {
            if (const auto alive = weak.lock(); alive && *alive) {
                (*alive)->writeFinished(generation,
                                        failure ? std::optional(failure->description) : std::nullopt,
                                        failure ? failure->logDescription : std::string());
            }
        });
    });
}

// With write 1 running and an edit starting write 2, the report of 1 finds generation 2 and leaves
// the pending fields alone. The report of 2 then clears them, after a failure as well, so a failed
// record is not tried again by flush().
void SettingsRecord::writeFinished(std::uint64_t generation, const std::optional<std::string>& failure,
                                   const std::string& failureLog) {
    // A report of a superseded write must not clear a newer pending record.
    if (generation == pendingSaveGeneration_) {
        pendingSave_.reset();
        pendingSaveCall_.reset();
        pendingSaveToken_.reset();
    }
    // Outside the generation check: a superseded write that failed is still reported.
    if (failure) {
        emit saveFailed(*failure, failureLog);
    }
}

// Leaves pendingSave_ set, which is what lets flush() call this first and still take the record.
void SettingsRecord::cancelPendingSave() {
    if (pendingSaveCall_) {
        pendingSaveCall_->cancel();
        pendingSaveCall_.reset();
    }
    if (pendingSaveToken_) {
        pendingSaveToken_->cancel();
        pendingSaveToken_.reset();
    }
}

void SettingsRecord::flush() {
    cancelPendingSave();
    // Makes the report of a write already running stale, so it cannot clear what a later save
    // sets.
    ++pendingSaveGeneration_;
    const std::optional<AppConfig> record = std::exchange(pendingSave_, std::nullopt);
    std::optional<SaveFailure> failure;
    // On the queue, so that a write already running finishes first and cannot land after ours.
    services_.ioQueue->sync([&] {
        // Even with nothing to write, the turn on the queue waits for a write that has already
        // begun.
        if (!record) {
            return;
        }
        try {
            services_.store->save(*record);
        } catch (const std::exception& error) {
            failure = SaveFailure{describe(error), logDescription(error)};
        }
    });
    if (failure) {
        emit saveFailed(failure->description, "Failed to save config: " + failure->logDescription);
    }
}

std::string SettingsRecord::exportData() const {
    return services_.store->exportJSON(config_);
}

ConfigStoring::ImportReading SettingsRecord::readImport(std::string_view bytes) const {
    return services_.store->readImport(bytes);
}

std::function<ConfigStoring::ImportReading(std::string_view)> SettingsRecord::importReader() const {
    return [store = services_.store](std::string_view bytes) { return store->readImport(bytes); };
}

// Settings not compared here give false, so a new one that capture depends on must be added to
// this list.
bool SettingsRecord::captureSettingsChanged(const AppConfig& from, const AppConfig& to) {
    // Floating-point inequality on purpose: a not-a-number threshold always counts as changed.
    return from.triggerMode != to.triggerMode || from.autoPopupEnabled != to.autoPopupEnabled ||
           from.hotkey.keyCode != to.hotkey.keyCode || from.hotkey.modifiers != to.hotkey.modifiers ||
           from.hotkey.displayLabel != to.hotkey.displayLabel ||
           from.paletteHotkey.keyCode != to.paletteHotkey.keyCode ||
           from.paletteHotkey.modifiers != to.paletteHotkey.modifiers ||
           from.paletteHotkey.displayLabel != to.paletteHotkey.displayLabel ||
           from.debounceMilliseconds != to.debounceMilliseconds ||
           !(from.dragThresholdPoints == to.dragThresholdPoints) || !(from.rules == to.rules);
}

}  // namespace glimmet

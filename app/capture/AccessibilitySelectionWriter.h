#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/AtSpiSelectionReader.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// Writes a text over the focused selection of a program through accessibility; `done` gets true
// when the write took, on the main thread.
using ReplaceFocusedSelection =
    std::function<void(const std::string& text, std::optional<std::int32_t> targetPID,
                       std::optional<std::string> targetBundleID, std::function<void(bool)> done)>;

// The accessibility write off the main thread: the target program answers every call of it, or
// the call's own time-out does, on the write queue; the answer comes back through the scheduler
// and not at all once this writer is gone. The queue's job touches only the reader and the
// scheduler, which outlive the queue.
class AccessibilitySelectionWriter {
  public:
    AccessibilitySelectionWriter(AtSpiSelectionReader& reader, SerialQueue& queue, Scheduler& scheduler)
        : reader_(reader), queue_(queue), scheduler_(scheduler) {}
    AccessibilitySelectionWriter(const AccessibilitySelectionWriter&) = delete;
    AccessibilitySelectionWriter& operator=(const AccessibilitySelectionWriter&) = delete;

    void replace(const std::string& text, std::optional<std::int32_t> targetPID,
                 std::optional<std::string> targetBundleID, std::function<void(bool)> done) {
        queue_.async([&reader = reader_, &scheduler = scheduler_, alive = std::weak_ptr<int>(alive_), text,
                      targetPID, targetBundleID = std::move(targetBundleID), done = std::move(done)] {
            const bool written = reader.replaceFocusedSelection(text, targetPID, targetBundleID);
            scheduler.post([alive, written, done] {
                if (!alive.expired()) {
                    done(written);
                }
            });
        });
    }

    // The write as the executors and the coordinator take it.
    ReplaceFocusedSelection function() {
        return [this](const std::string& text, std::optional<std::int32_t> targetPID,
                      std::optional<std::string> targetBundleID, std::function<void(bool)> done) {
            replace(text, targetPID, std::move(targetBundleID), std::move(done));
        };
    }

  private:
    AtSpiSelectionReader& reader_;
    SerialQueue& queue_;
    Scheduler& scheduler_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet

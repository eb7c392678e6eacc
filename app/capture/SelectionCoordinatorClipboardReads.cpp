// The selection coordinator's reads of PRIMARY and CLIPBOARD: one read of each a capture, shared by
// the steps that wait for it, and what is known of CLIPBOARD between captures.
#include <utility>

#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

std::optional<bool> SelectionCoordinator::knownClipboardHasText(std::int64_t count) const {
    if (clipboardTextCache_ && clipboardTextCache_->first == count) {
        return clipboardTextCache_->second;
    }
    if (silentClipboardCount_ && *silentClipboardCount_ == count) {
        return false;
    }
    return std::nullopt;
}

void SelectionCoordinator::withClipboardText(const std::shared_ptr<Run>& run, Which which,
                                             std::function<void()> then) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    if (slot.read) {
        then();
        return;
    }
    slot.waiting.push_back(std::move(then));
    if (!slot.reading) {
        startClipboardRead(run, which);
    }
}

void SelectionCoordinator::startClipboardRead(const std::shared_ptr<Run>& run, Which which) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    slot.reading = true;
    Clipboard& pasteboard = which == Which::primary ? services_.primary : services_.clipboard;
    const std::int64_t count = pasteboard.changeCount();
    std::weak_ptr<int> alive = alive_;
    ClipboardReader& reader = which == Which::primary && services_.primaryReader != nullptr
                                  ? *services_.primaryReader
                                  : services_.pasteboardReader;
    reader.read<ClipboardSelectionText>(
        pasteboard, ClipboardReader::limits, &readClipboardSelectionText,
        [this, alive, run, which, count](ClipboardSelectionText read) {
            if (alive.expired()) {
                return;
            }
            if (which == Which::clipboard && !read.exceeded) {
                clipboardTextCache_ = std::pair(count, read.holdsText);
            }
            if (which == Which::clipboard && read.exceeded == ClipboardReadLimit::time) {
                silentClipboardCount_ = count;
                run->clipboardSilent = true;
            }
            ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
            if (std::exchange(slot.readAgain, false)) {
                startClipboardRead(run, which);
                return;
            }
            slot.read = std::move(read);
            slot.reading = false;
            for (auto& step : std::exchange(slot.waiting, {})) {
                step();
            }
        });
}

}  // namespace glimmet

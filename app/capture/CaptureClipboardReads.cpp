/*
 * Fetches the text of the two clipboards for a capture run and lets several steps share one fetch.
 * A step either runs at once on a stored result or queues in the run's slot until the reader's
 * callback fills it. CLIPBOARD results also leave facts keyed by change count, which later runs
 * consult before asking the owner again.
 */
#include "app/capture/CaptureClipboardReads.h"

#include "app/capture/ClipboardSelectionText.h"

namespace glimmet {

CaptureClipboardReads::CaptureClipboardReads(Clipboard& clipboard, Clipboard& primary,
                                             ClipboardReader& reader, ClipboardReader* primaryReader)
    : clipboard_(clipboard), primary_(primary), reader_(reader), primaryReader_(primaryReader) {}

std::optional<bool> CaptureClipboardReads::knownHasText(std::int64_t count) const {
    if (clipboardTextCache_ && clipboardTextCache_->first == count) {
        return clipboardTextCache_->second;
    }
    if (silentClipboardCount_ && *silentClipboardCount_ == count) {
        return false;
    }
    return std::nullopt;
}

void CaptureClipboardReads::readClipboardBeside(const std::shared_ptr<Run>& run) {
    auto& preflight = run->preflight;
    const auto& counts = preflight.mouseDownChangeCounts;
    const std::int64_t clipboardCount = clipboard_.changeCount();
    preflight.clipboardCount = clipboardCount;
    // Empty means unknown, which is distinct from a known false: only the former forces a read
    // below.
    preflight.initialHasClipboardText = knownHasText(clipboardCount);
    if (silentClipboardCount_ && *silentClipboardCount_ == clipboardCount) {
        // Its owner let the last read run out: it is not asked again until the clipboard changes.
        run->clipboardSilent = true;
        // An empty result stored here makes later `withText` calls run their steps at once,
        // without a request to the owner.
        run->clipboard.read = ClipboardSelectionText{};
        run->clipboard.read->exceeded = ClipboardReadLimit::time;
        // Overrides the cache, which is looked up first: if count 5 once read as text and a later
        // read at 5 ran out, `knownHasText(5)` still says true.
        preflight.initialHasClipboardText = false;
    } else if (!preflight.initialHasClipboardText || (counts && clipboardCount != counts->pasteboard)) {
        withText(run, Which::clipboard, [] {});
    }
}

void CaptureClipboardReads::withText(const std::shared_ptr<Run>& run, Which which,
                                     std::function<void()> then) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    if (slot.read) {
        then();
        return;
    }
    slot.waiting.push_back(std::move(then));
    if (!slot.reading) {
        read(run, which);
    }
}

void CaptureClipboardReads::read(const std::shared_ptr<Run>& run, Which which) {
    ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
    slot.reading = true;
    Clipboard& pasteboard = which == Which::primary ? primary_ : clipboard_;
    // Taken before the read: if the count goes from 7 to 8 meanwhile, the finding is filed under 7
    // and a lookup for 8 misses it.
    const std::int64_t count = pasteboard.changeCount();
    std::weak_ptr<int> alive = alive_;
    ClipboardReader& reader =
        which == Which::primary && primaryReader_ != nullptr ? *primaryReader_ : reader_;
    reader.read<ClipboardSelectionText>(
        pasteboard, ClipboardReader::limits, &readClipboardSelectionText,
        [this, alive, run, which, count](ClipboardSelectionText found) {
            if (alive.expired()) {
                return;
            }
            if (which == Which::clipboard && !found.exceeded) {
                clipboardTextCache_ = std::pair(count, found.holdsText);
            }
            if (which == Which::clipboard && found.exceeded == ClipboardReadLimit::time) {
                silentClipboardCount_ = count;
                run->clipboardSilent = true;
            }
            ClipboardSlot& slot = which == Which::primary ? run->primary : run->clipboard;
            // The slot stays marked as reading and its steps stay queued, so they see only the
            // repeated read's result.
            if (std::exchange(slot.readAgain, false)) {
                read(run, which);
                return;
            }
            slot.read = std::move(found);
            slot.reading = false;
            // The queue is emptied first, so a step that calls `withText` again cannot alter the
            // list being walked.
            for (auto& step : std::exchange(slot.waiting, {})) {
                step();
            }
        });
}

}  // namespace glimmet

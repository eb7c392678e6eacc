/*
 * Saves the clipboard, has the program in front copy its selection with a synthetic key, reads the
 * text that arrives and later puts the old content back. A copy read runs as short scheduled steps
 * sharing one CopyRead: wait for modifiers, post the key, poll the change count, finish. Change
 * counts decide everything: whether a copy arrived, whether the cached snapshot still holds, and
 * whether a restore may overwrite the clipboard. A deferred restore still pending is carried out
 * before the next snapshot of the general clipboard or copy read, so that content is not lost.
 */
#include "app/capture/PasteboardSnapshotter.h"

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

using std::chrono::milliseconds;

bool listsType(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// UTF-16 text as clipboards carry it: a byte-order mark when there is one, else little-endian.
std::string utf8FromUtf16(const std::string& bytes) {
    // Without a mark the bytes are read as little-endian from offset 0; FE FF or FF FE sets the
    // byte order and is skipped, so it does not end up in the text.
    std::size_t offset = 0;
    bool bigEndian = false;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) {
            bigEndian = b0 == 0xFE;
            offset = 2;
        }
    }
    const auto unitAt = [&](std::size_t at) -> char32_t {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    std::string out;
    // Needs two whole bytes for each unit, so an odd last byte is dropped.
    for (; offset + 1 < bytes.size(); offset += 2) {
        char32_t unit = unitAt(offset);
        if (unit >= 0xD800 && unit <= 0xDBFF && offset + 3 < bytes.size()) {
            const char32_t low = unitAt(offset + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 keeps the low half from being read again as a unit
                // of its own.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                offset += 2;
            }
        }
        // A surrogate still alone here has no partner and no valid UTF-8 form, so it becomes
        // U+FFFD.
        utf8::append(out, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : unit);
    }
    return out;
}

}  // namespace

// The maps carry no order of preference, so each item's types are listed in the map's sorted
// order. Both vectors are filled in step: orderedTypes[i] belongs to items[i].
Snapshot Snapshot::fromItems(std::vector<std::map<std::string, std::string>> items,
                             std::int64_t changeCount) {
    Snapshot snapshot;
    for (const auto& item : items) {
        std::vector<std::string> types;
        for (const auto& [type, bytes] : item) {
            types.push_back(type);
        }
        snapshot.orderedTypes.push_back(std::move(types));
    }
    snapshot.items = std::move(items);
    snapshot.changeCount = changeCount;
    return snapshot;
}

// State of one copy read, held by shared_ptr in each scheduled step so that it outlives the call
// that began it.
struct PasteboardSnapshotter::CopyRead {
    bool restoreClipboard = false;
    SyntheticKeyProfile profile;
    std::function<void(bool)> onRestoreCompleted;
    CancellationToken cancellation;
    std::function<void(CopyReadResult)> completion;
    // Change count before the key was posted; a different count means the clipboard was written.
    std::int64_t before = 0;
    Snapshot snapshot;
    Scheduler::TimePoint deadline;
    Scheduler::TimePoint start;
    int polls = 0;
    // Set at the first poll that sees a change; from then on the read counts as changed, however
    // it ends.
    std::optional<Scheduler::TimePoint> firstChangeAt;
    bool itemsSeenOnce = false;
    // Count at the latest poll that saw a change. A restore goes ahead only while the clipboard
    // still has this count.
    std::int64_t observedChangeCount = 0;
};

PasteboardSnapshotter::PasteboardSnapshotter(Pasteboard& general, SyntheticKeyPoster& keys,
                                             Scheduler& scheduler)
    : general_(general), keys_(keys), scheduler_(scheduler) {}

PasteboardSnapshotter::~PasteboardSnapshotter() = default;

void PasteboardSnapshotter::flushPendingRestore() {
    if (!pendingDeferredRestore_) {
        return;
    }
    // Moved out before it runs: runNow resets the pending record when the token matches, which
    // would destroy the function while it is executing.
    const DeferredRestore record = std::move(*pendingDeferredRestore_);
    pendingDeferredRestore_.reset();
    deferredRestoreTasks_.erase(record.token);
    record.runNow();
}

// An incomplete snapshot means the clipboard did not answer and must not be relied on for a
// restore. One cut short by the time budget still counts as complete, just with fewer types.
Snapshot PasteboardSnapshotter::captureSnapshot(Pasteboard& pasteboard) {
    Snapshot snapshot;
    if (&pasteboard == &general_) {
        // Must come before the count is read: otherwise the snapshot would hold the text of the
        // last copy instead of the content about to return.
        flushPendingRestore();
        snapshot.changeCount = pasteboard.changeCount();
        // The same count means nothing was written since the cached snapshot, so the data need not
        // be read again.
        if (lastKnownSnapshot_ && lastKnownSnapshot_->changeCount == snapshot.changeCount) {
            snapshot.items = lastKnownSnapshot_->items;
            snapshot.orderedTypes = lastKnownSnapshot_->orderedTypes;
            return snapshot;
        }
    } else {
        snapshot.changeCount = pasteboard.changeCount();
        lastKnownSnapshot_.reset();
    }

    const auto itemTypes = pasteboard.itemTypes();
    if (!itemTypes) {
        snapshot.isComplete = false;
    }
    const std::vector<std::vector<std::string>> noItems;
    const auto& allTypes = itemTypes ? *itemTypes : noItems;
    // One budget for all items and types together. It is checked between reads, so a single slow
    // read can still run past it.
    const Scheduler::TimePoint readDeadline = scheduler_.now() + snapshotReadBudget;
    bool outOfTime = false;
    std::size_t keptTypes = 0;
    std::size_t droppedTypes = 0;
    for (std::size_t index = 0; index < allTypes.size() && snapshot.isComplete; ++index) {
        const auto& types = allTypes[index];
        if (types.empty()) {
            continue;
        }
        const bool hasPNG = listsType(types, pngType);
        const bool hasTIFF = listsType(types, tiffType) || listsType(types, nextTiffType);
        const bool isFilePromise =
            listsType(types, rdpRemoteFilesMarkerType) || listsType(types, promisedFileURLType);
        std::optional<std::string> keptPNG;
        // PNG is read ahead of the loop because TIFF may be left out only once the PNG has really
        // delivered bytes; an empty or absent PNG leaves the TIFF to be read as usual.
        if (hasPNG && hasTIFF && !outOfTime && scheduler_.now() < readDeadline) {
            Pasteboard::DataRead png = pasteboard.data(index, pngType);
            if (png.failed) {
                snapshot.isComplete = false;
                break;
            }
            if (png.data && !png.data->empty()) {
                keptPNG = std::move(png.data);
            }
        }
        const bool pngPreferred = keptPNG.has_value();
        std::map<std::string, std::string> item;
        std::vector<std::string> ordered;
        for (const auto& type : types) {
            // A type listed twice is kept once, at its first place.
            if (item.count(type) != 0) {
                continue;
            }
            if (isFilePromise &&
                (type == fileURLType || type == filenamesType || type == promisedFileURLType)) {
                continue;  // the files are still remote: asking for them would fetch them
            }
            if (pngPreferred && (type == tiffType || type == nextTiffType)) {
                continue;
            }
            // Uses the bytes already read, even when time has run out since, and keeps PNG at its
            // own place in the order.
            if (pngPreferred && type == pngType) {
                item[type] = *keptPNG;
                ordered.push_back(type);
                ++keptTypes;
                continue;
            }
            if (outOfTime || scheduler_.now() >= readDeadline) {
                outOfTime = true;
                ++droppedTypes;
                continue;
            }
            Pasteboard::DataRead read = pasteboard.data(index, type);
            // A failed read gives up the whole snapshot, while a type that merely has no data is
            // left out and the rest goes on.
            if (read.failed) {
                snapshot.isComplete = false;
                break;
            }
            if (read.data) {
                item[type] = std::move(*read.data);
                ordered.push_back(type);
                ++keptTypes;
            }
        }
        // Both vectors grow together, so their indexes still match after an item without data is
        // skipped.
        if (!item.empty() && snapshot.isComplete) {
            snapshot.items.push_back(std::move(item));
            snapshot.orderedTypes.push_back(std::move(ordered));
        }
    }

    if (outOfTime && snapshot.isComplete && onDebugLog) {
        onDebugLog("Clipboard snapshot stopped after " + std::to_string(snapshotReadBudget.count()) +
                   " ms: kept " + std::to_string(keptTypes) + " types, left out " +
                   std::to_string(droppedTypes));
    }
    if (snapshot.items.empty() || !snapshot.isComplete) {
        lastKnownSnapshot_.reset();
        return snapshot;
    }
    // The stored count was taken before the data was read. If someone wrote during the read, the
    // count no longer matches and the next call reads afresh.
    if (&pasteboard == &general_) {
        lastKnownSnapshot_ = KnownSnapshot{snapshot.items, snapshot.orderedTypes, snapshot.changeCount};
    }
    return snapshot;
}

// Returns false only when writing a non-empty snapshot fails. The marks of markTransient go into
// the written items, not into the snapshot, so the cache stays free of them and a later restore
// does not add them twice.
bool PasteboardSnapshotter::restore(const Snapshot& snapshot, Pasteboard& pasteboard, bool markTransient) {
    if (snapshot.isEmpty()) {
        pasteboard.write({});
        lastKnownSnapshot_.reset();
        return true;
    }
    std::vector<PasteboardItem> items;
    for (std::size_t i = 0; i < snapshot.items.size(); ++i) {
        const auto& data = snapshot.items[i];
        std::vector<std::string> order;
        // Falls back to the map's sorted order for an item without a recorded one.
        if (i < snapshot.orderedTypes.size()) {
            order = snapshot.orderedTypes[i];
        } else {
            for (const auto& [type, bytes] : data) {
                order.push_back(type);
            }
        }
        PasteboardItem item;
        for (const auto& type : order) {
            const auto found = data.find(type);
            if (found != data.end()) {
                item.emplace_back(type, found->second);
            }
        }
        // The marks are added once, to the first item, after its real types.
        if (markTransient && i == 0) {
            item.emplace_back(transientType, std::string());
            item.emplace_back(autoGeneratedType, std::string());
            item.emplace_back(passwordManagerHintType, "secret");
        }
        items.push_back(std::move(item));
    }
    const bool written = pasteboard.write(items);
    if (!written || &pasteboard != &general_) {
        lastKnownSnapshot_.reset();
        return written;
    }
    // Cached under the count after the write, so the next snapshot reuses this content without
    // reading it back.
    lastKnownSnapshot_ = KnownSnapshot{snapshot.items, snapshot.orderedTypes, pasteboard.changeCount()};
    return true;
}

// Leaves the cached snapshot alone; captureSnapshot's comparison of counts decides whether it is
// still used.
bool PasteboardSnapshotter::writeString(const std::string& text, Pasteboard& pasteboard, bool transient) {
    PasteboardItem item{{stringType, text}};
    if (transient) {
        item.emplace_back(transientType, std::string());
        item.emplace_back(autoGeneratedType, std::string());
        item.emplace_back(passwordManagerHintType, "secret");
    }
    return pasteboard.write({item});
}

bool PasteboardSnapshotter::containsDeferredRemoteFilePromise(Pasteboard& pasteboard) {
    const auto types = pasteboard.itemTypes();
    // An unanswered type list counts as no promise here. The copy read then asks again through
    // captureSnapshot, which marks the snapshot incomplete if that fails too.
    if (!types) {
        return false;
    }
    return std::any_of(types->begin(), types->end(), [](const std::vector<std::string>& item) {
        return listsType(item, rdpRemoteFilesMarkerType) || listsType(item, promisedFileURLType);
    });
}

// The type outranks the item: every item is searched for the first type before the next type is
// tried. Empty or failed reads are passed over. UTF-16 data holding only a byte-order mark gives
// an empty string, so callers must check for that as well.
std::optional<std::string> PasteboardSnapshotter::readPlainText(Pasteboard& pasteboard) {
    const auto types = pasteboard.itemTypes();
    if (!types) {
        return std::nullopt;
    }
    const auto firstData = [&](const char* type) -> std::optional<std::string> {
        for (std::size_t i = 0; i < types->size(); ++i) {
            if (!listsType((*types)[i], type)) {
                continue;
            }
            Pasteboard::DataRead read = pasteboard.data(i, type);
            if (read.data && !read.data->empty()) {
                return std::move(read.data);
            }
        }
        return std::nullopt;
    };
    if (auto text = firstData(stringType)) {
        return text;
    }
    if (auto text = firstData(plainTextType)) {
        return text;
    }
    if (auto utf16 = firstData(utf16PlainTextType)) {
        return utf8FromUtf16(*utf16);
    }
    return std::nullopt;
}

// Each way out answers through deliver. A call made while another copy read is running gets an
// empty result and leaves that one undisturbed.
void PasteboardSnapshotter::readSelectedTextViaCopyDeferredRestore(
    bool restoreClipboard, int timeoutMs, SyntheticKeyProfile profile,
    std::function<void(bool)> onRestoreCompleted, CancellationToken cancellation,
    std::function<void(CopyReadResult)> completion) {
    auto read = std::make_shared<CopyRead>();
    read->restoreClipboard = restoreClipboard;
    read->profile = profile;
    read->onRestoreCompleted = std::move(onRestoreCompleted);
    read->cancellation = std::move(cancellation);
    read->completion = std::move(completion);

    // The restore writes to the clipboard and would move its count, so it has to be done before
    // `before` is taken, or it would pass for the copy.
    flushPendingRestore();
    if (isCopyReadInProgress_) {
        deliver(read, {});
        return;
    }
    // Files that are still remote cannot be snapshotted, so the clipboard could not come back.
    if (restoreClipboard && containsDeferredRemoteFilePromise(general_)) {
        deliver(read, {});
        return;
    }
    isCopyReadInProgress_ = true;
    read->before = general_.changeCount();
    if (restoreClipboard) {
        read->snapshot = captureSnapshot(general_);
        if (!read->snapshot.isComplete) {
            // The owner of the clipboard stopped answering: a copy now would lose its content.
            isCopyReadInProgress_ = false;
            deliver(read, {});
            return;
        }
    }
    // Zero, negative or tiny timeouts become 15 ms. The deadline starts after the snapshot, so
    // slow reading does not use it up, and it covers both the wait for modifiers and the polling.
    read->deadline = scheduler_.now() + milliseconds(std::max(timeoutMs, 15));
    waitForModifiers(read);
}

void PasteboardSnapshotter::waitForModifiers(const std::shared_ptr<CopyRead>& read) {
    if (read->cancellation.isCancelled()) {
        finishCopyRead(read, std::nullopt, false);
        return;
    }
    // A modifier still held (the Alt of Alt+Space) would make the copy another command.
    if (keys_.modifiersHeld()) {
        const auto left = read->deadline - scheduler_.now();
        if (left <= Scheduler::Duration::zero()) {
            finishCopyRead(read, std::nullopt, false);
            return;
        }
        // Looks again every 2 ms, or sooner when less than that is left, until the keys are up or
        // the deadline passes.
        copyReadStep_ = scheduler_.schedule(std::min<Scheduler::Duration>(milliseconds(2), left),
                                            [this, read] { waitForModifiers(read); });
        return;
    }
    if (!keys_.postCopy(read->profile)) {
        finishCopyRead(read, std::nullopt, false);
        return;
    }
    read->start = scheduler_.now();
    copyReadStep(read);
}

// Before the first change it only watches the count; after it, each poll tries to read text and
// decides whether waiting longer is worthwhile.
void PasteboardSnapshotter::copyReadStep(const std::shared_ptr<CopyRead>& read) {
    const bool changed = read->firstChangeAt.has_value();
    if (read->cancellation.isCancelled()) {
        finishCopyRead(read, std::nullopt, changed);
        return;
    }
    ++read->polls;
    const std::int64_t count = general_.changeCount();
    const auto now = scheduler_.now();
    if (!changed && count == read->before) {
        const auto elapsed = now - read->start;
        Scheduler::Duration sleep = milliseconds(8);
        // Polls quickly at first, then backs off. With punctual timers, polls 1 to 11 (0 to 20 ms)
        // are followed by 2 ms, those from 22 to 70 ms by 4 ms, and the one at 74 ms and later by
        // 8 ms.
        if (read->polls < 12 && elapsed < milliseconds(24)) {
            sleep = milliseconds(2);
        } else if (elapsed < milliseconds(72)) {
            sleep = milliseconds(4);
        }
        sleepThenPoll(read, sleep);
        return;
    }
    if (!changed) {
        read->firstChangeAt = now;
    }
    // Updated at each such poll, since an application may write several times during one copy.
    read->observedChangeCount = count;
    std::optional<std::string> text = readPlainText(general_);
    if (text && !text->empty()) {
        finishCopyRead(read, std::move(text), true);
        return;
    }
    const auto types = general_.itemTypes();
    const bool hasItems = types && !types->empty();
    if (hasItems) {
        // Items without text must be seen at two polls before the read ends, which leaves time for
        // text written just after them.
        if (read->itemsSeenOnce) {
            finishCopyRead(read, std::nullopt, true);  // items without text: an image, say
            return;
        }
        read->itemsSeenOnce = true;
    }
    // Bounds the wait for a clipboard that was emptied and not filled again: 24 ms from the first
    // change.
    if (now - *read->firstChangeAt >= milliseconds(24)) {
        finishCopyRead(read, std::nullopt, true);
        return;
    }
    // The application may have emptied the clipboard first and write the text in a moment.
    sleepThenPoll(read, milliseconds(2));
}

void PasteboardSnapshotter::sleepThenPoll(const std::shared_ptr<CopyRead>& read, Scheduler::Duration sleep) {
    const bool changed = read->firstChangeAt.has_value();
    const auto left = read->deadline - scheduler_.now();
    if (read->cancellation.isCancelled() || left <= Scheduler::Duration::zero()) {
        finishCopyRead(read, std::nullopt, changed);
        return;
    }
    // The sleep is cut to the time left, so 8 ms with 3 ms to go becomes 3 ms and a last poll
    // still happens at about the deadline.
    copyReadStep_ = scheduler_.schedule(std::min(sleep, left), [this, read] { copyReadStep(read); });
}

// Ends the read in one of three ways: no change seen, cancelled after a change, or a result with
// the task that restores the clipboard. Where it restores by itself, onRestoreCompleted is called
// before the empty result is posted.
void PasteboardSnapshotter::finishCopyRead(const std::shared_ptr<CopyRead>& read,
                                           std::optional<std::string> text, bool changed) {
    isCopyReadInProgress_ = false;
    const bool cancelled = read->cancellation.isCancelled();
    if (!changed) {
        // The copy may have landed after the last poll, so a cancelled read compares the count
        // once more before leaving the clipboard as it is.
        if (cancelled && read->restoreClipboard && general_.changeCount() != read->before) {
            const bool restored = restore(read->snapshot, general_, true);
            if (read->onRestoreCompleted) {
                read->onRestoreCompleted(restored);
            }
        }
        deliver(read, {});
        return;
    }
    // Restores at once only while the last write seen is still the latest.
    if (cancelled && read->restoreClipboard && general_.changeCount() == read->observedChangeCount) {
        const bool restored = restore(read->snapshot, general_, true);
        if (read->onRestoreCompleted) {
            read->onRestoreCompleted(restored);
        }
        deliver(read, {});
        return;
    }
    CopyReadResult result{std::move(text), nullptr};
    if (read->restoreClipboard) {
        // The clipboard keeps the copied content until the receiver runs this task.
        result.restoreTask =
            makeRestoreTask(read->snapshot, read->observedChangeCount, read->onRestoreCompleted);
    }
    deliver(read, std::move(result));
}

void PasteboardSnapshotter::deliver(const std::shared_ptr<CopyRead>& read, CopyReadResult result) {
    // Posted rather than called directly, and dropped if the snapshotter is gone by then: the weak
    // pointer expires with alive_.
    scheduler_.post([alive = std::weak_ptr<int>(alive_), read, result = std::move(result)] {
        if (alive.lock() && read->completion) {
            read->completion(result);
        }
    });
}

// The returned task may be called repeatedly or copied, as all copies share one guard: didStart
// lets it schedule a single restore, and didExecute lets that restore run once, whether the timer
// or flushPendingRestore gets there first.
std::function<void()> PasteboardSnapshotter::makeRestoreTask(Snapshot snapshot,
                                                             std::int64_t observedChangeCount,
                                                             std::function<void(bool)> onRestoreCompleted) {
    struct RestoreGuard {
        bool didStart = false;
        bool didExecute = false;
    };
    auto guard = std::make_shared<RestoreGuard>();
    auto kept = std::make_shared<const Snapshot>(std::move(snapshot));
    auto done = std::make_shared<const std::function<void(bool)>>(std::move(onRestoreCompleted));
    const std::weak_ptr<int> alive = alive_;
    return [this, alive, guard, kept, done, observedChangeCount] {
        if (!alive.lock() || guard->didStart) {
            return;
        }
        guard->didStart = true;
        // Tells this restore from later ones, so that a late timer does not clear a newer pending
        // record.
        const std::uint64_t token = nextRestoreToken_++;
        auto runNow = [this, alive, guard, kept, done, observedChangeCount, token] {
            if (!alive.lock() || guard->didExecute) {
                return;
            }
            guard->didExecute = true;
            if (pendingDeferredRestore_ && pendingDeferredRestore_->token == token) {
                pendingDeferredRestore_.reset();
            }
            // Whoever wrote since the copy keeps the clipboard.
            const bool result =
                general_.changeCount() == observedChangeCount ? restore(*kept, general_, true) : true;
            // Hears true also when someone else had written and nothing was put back; false means
            // the write failed.
            if (*done) {
                (*done)(result);
            }
        };
        // A record replaced before it ran is still carried out by its own timer.
        deferredRestoreTasks_[token] = scheduler_.schedule(milliseconds(20), [this, runNow, token] {
            runNow();
            deferredRestoreTasks_.erase(token);
        });
        // Lets flushPendingRestore carry out the restore ahead of the 20 ms timer.
        pendingDeferredRestore_ = DeferredRestore{token, runNow};
    };
}

}  // namespace glimmet

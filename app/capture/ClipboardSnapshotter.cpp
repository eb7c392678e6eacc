/*
 * Saves a clipboard's content, puts it back, and reads the selection of another program by posting
 * a copy and watching the change count. A copy read goes from
 * `readSelectedTextViaCopyDeferredRestore` through `waitForModifiers` to `copyReadStep`, which
 * polls by way of `sleepThenPoll` until `finishCopyRead` settles the outcome and `deliver` posts
 * it. Content is read through the reader, and the results come back to this object's thread. The
 * last known snapshot is shared by all of this and holds only while the change count it was stored
 * with is current. A pending restore is carried out before a new copy read or general snapshot
 * starts.
 */
#include "app/capture/ClipboardSnapshotter.h"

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
    // Stops before a lone last byte, so text of odd length loses that byte and nothing is read
    // past the end.
    for (; offset + 1 < bytes.size(); offset += 2) {
        char32_t unit = unitAt(offset);
        if (unit >= 0xD800 && unit <= 0xDBFF && offset + 3 < bytes.size()) {
            const char32_t low = unitAt(offset + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins a surrogate pair into one code point: 0xD83D 0xDE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600. The extra step of 2 here and the loop's own step skip
                // both units.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                offset += 2;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form and becomes U+FFFD; the unit
        // after it is still decoded on its own.
        utf8::append(out, (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t{0xFFFD} : unit);
    }
    return out;
}

}  // namespace

// The order of types is taken from the map, so it is sorted by name and not the order in which an
// owner offered them.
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

// The state of one copy read, held by shared pointer because timers and reader callbacks carry it
// from step to step.
struct ClipboardSnapshotter::CopyRead {
    bool restoreClipboard = false;
    SyntheticKeyProfile profile;
    KeyDestination destination;
    std::function<void(bool)> onRestoreCompleted;
    CancellationToken cancellation;
    std::function<void(CopyReadResult)> completion;
    std::int64_t before = 0;
    Snapshot snapshot;
    Scheduler::TimePoint deadline;
    Scheduler::TimePoint start;
    int polls = 0;
    // Set at the first poll that sees the count move. From then on the read counts as changed, and
    // the 24 ms wait for text is measured from here.
    std::optional<Scheduler::TimePoint> firstChangeAt;
    bool itemsSeenOnce = false;
    // The count seen just before the copied content was read. A restore goes ahead only while the
    // clipboard still has this count.
    std::int64_t observedChangeCount = 0;
};

ClipboardSnapshotter::ClipboardSnapshotter(Clipboard& general, SyntheticKeyPoster& keys, Scheduler& scheduler,
                                           ClipboardReader& reader)
    : general_(general), keys_(keys), scheduler_(scheduler), reader_(reader) {}

ClipboardSnapshotter::~ClipboardSnapshotter() = default;

void ClipboardSnapshotter::flushPendingRestore() {
    if (!pendingDeferredRestore_) {
        return;
    }
    // The record leaves the member before it runs, so a restore started from within its callback
    // can store its own record without having it wiped here.
    const DeferredRestore record = std::move(*pendingDeferredRestore_);
    pendingDeferredRestore_.reset();
    deferredRestoreTasks_.erase(record.token);
    record.runNow();
}

void ClipboardSnapshotter::logLimit(const char* what, ClipboardReadLimit limit) {
    if (!onLog) {
        return;
    }
    const auto& limits = ClipboardReader::limits;
    onLog(MemoryLogRing::LogLevel::warning,
          std::string(what) +
              (limit == ClipboardReadLimit::time
                   ? " stopped at the time limit (" + std::to_string(limits.time.count()) + " ms)"
                   : " stopped at the size limit (" + std::to_string(limits.bytes) + " bytes)"));
}

// Copies each item type by type, in the order offered. A failed read or a reached limit marks the
// snapshot incomplete, which callers must tell apart from a complete one without items: the latter
// is just an empty clipboard.
Snapshot ClipboardSnapshotter::snapshotOf(ClipboardReading& reading, std::int64_t changeCount) {
    Snapshot snapshot;
    snapshot.changeCount = changeCount;
    const auto itemTypes = reading.itemTypes();
    if (!itemTypes) {
        snapshot.isComplete = false;
    }
    const std::vector<std::vector<std::string>> noItems;
    const auto& allTypes = itemTypes ? *itemTypes : noItems;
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
        // With both PNG and TIFF on offer the PNG is read first, and the TIFF is dropped only once
        // the PNG has proved to hold data. An empty PNG leaves `keptPNG` unset, and the TIFF is
        // then kept like any other type.
        if (hasPNG && hasTIFF) {
            Clipboard::DataRead png = reading.data(index, pngType);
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
            // A type listed twice is read once, so `ordered` has no duplicates.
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
            if (pngPreferred && type == pngType) {
                item[type] = *keptPNG;
                ordered.push_back(type);
                continue;
            }
            Clipboard::DataRead read = reading.data(index, type);
            if (read.failed) {
                snapshot.isComplete = false;
                break;
            }
            if (read.data) {
                item[type] = std::move(*read.data);
                ordered.push_back(type);
            }
        }
        // An item whose reading broke off is left out whole. Items and ordered types are pushed
        // together, so the same index means the same item in both lists.
        if (!item.empty() && snapshot.isComplete) {
            snapshot.items.push_back(std::move(item));
            snapshot.orderedTypes.push_back(std::move(ordered));
        }
    }
    // The limit is asked for at the end because it can be reached without a read reporting failure
    // to the loop.
    snapshot.exceeded = reading.exceeded();
    if (snapshot.exceeded) {
        snapshot.isComplete = false;
    }
    return snapshot;
}

void ClipboardSnapshotter::captureSnapshot(Clipboard& pasteboard, std::function<void(Snapshot)> completion) {
    const bool isGeneral = &pasteboard == &general_;
    const std::weak_ptr<int> alive = alive_;
    if (isGeneral) {
        // A restore still waiting must run first, or the snapshot would hold the copied selection
        // in place of the content it replaced.
        flushPendingRestore();
        const std::int64_t count = pasteboard.changeCount();
        // An unchanged count means the content is already known, so its owner isn't asked again.
        // The answer is still posted, so `completion` never runs inside this call on either road.
        if (lastKnownSnapshot_ && lastKnownSnapshot_->changeCount == count) {
            Snapshot known;
            known.items = lastKnownSnapshot_->items;
            known.orderedTypes = lastKnownSnapshot_->orderedTypes;
            known.changeCount = count;
            scheduler_.post([alive, known = std::move(known), completion = std::move(completion)]() mutable {
                if (!alive.expired()) {
                    completion(std::move(known));
                }
            });
            return;
        }
    } else {
        lastKnownSnapshot_.reset();
    }
    // Taken before the read begins. If another program writes meanwhile, the snapshot carries the
    // older count and won't be taken for current later.
    const std::int64_t count = pasteboard.changeCount();
    reader_.read<Snapshot>(
        pasteboard, ClipboardReader::limits,
        [count](ClipboardReading& reading) { return snapshotOf(reading, count); },
        [this, alive, isGeneral, completion = std::move(completion)](Snapshot snapshot) {
            if (alive.expired()) {
                return;
            }
            if (snapshot.exceeded) {
                logLimit("Clipboard snapshot", *snapshot.exceeded);
            }
            // An empty or partial snapshot is still handed to the caller but never remembered, so
            // the next capture reads afresh.
            if (snapshot.items.empty() || !snapshot.isComplete) {
                lastKnownSnapshot_.reset();
            } else if (isGeneral) {
                lastKnownSnapshot_ =
                    KnownSnapshot{snapshot.items, snapshot.orderedTypes, snapshot.changeCount};
            }
            completion(std::move(snapshot));
        });
}

// Writes the snapshot back and, on the general clipboard, remembers it under the new count.
// `markTransient` adds types that ask clipboard managers not to record the write.
bool ClipboardSnapshotter::restore(const Snapshot& snapshot, Clipboard& pasteboard, bool markTransient) {
    if (snapshot.isEmpty()) {
        pasteboard.write({});
        lastKnownSnapshot_.reset();
        return true;
    }
    std::vector<ClipboardItem> items;
    for (std::size_t i = 0; i < snapshot.items.size(); ++i) {
        const auto& data = snapshot.items[i];
        std::vector<std::string> order;
        // The saved order is used where there is one, since programs may take the first type they
        // understand; the map alone would give an order sorted by name.
        if (i < snapshot.orderedTypes.size()) {
            order = snapshot.orderedTypes[i];
        } else {
            for (const auto& [type, bytes] : data) {
                order.push_back(type);
            }
        }
        ClipboardItem item;
        for (const auto& type : order) {
            const auto found = data.find(type);
            if (found != data.end()) {
                item.emplace_back(type, found->second);
            }
        }
        // The marks go on the first item only and are not added to the snapshot, so the remembered
        // content stays as it was read.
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
    // The count is read after the write, because the write itself moves it. The next capture can
    // then reuse this content without reading it back.
    lastKnownSnapshot_ = KnownSnapshot{snapshot.items, snapshot.orderedTypes, pasteboard.changeCount()};
    return true;
}

bool ClipboardSnapshotter::writeString(const std::string& text, Clipboard& pasteboard, bool transient) {
    ClipboardItem item{{stringType, text}};
    if (transient) {
        item.emplace_back(transientType, std::string());
        item.emplace_back(autoGeneratedType, std::string());
        item.emplace_back(passwordManagerHintType, "secret");
    }
    return pasteboard.write({item});
}

bool ClipboardSnapshotter::containsDeferredRemoteFilePromise(ClipboardReading& reading) {
    const auto types = reading.itemTypes();
    // A list that could not be had counts as no promise; the caller learns of the failure only
    // from a snapshot.
    if (!types) {
        return false;
    }
    return std::any_of(types->begin(), types->end(), [](const std::vector<std::string>& item) {
        return listsType(item, rdpRemoteFilesMarkerType) || listsType(item, promisedFileURLType);
    });
}

void ClipboardSnapshotter::readPlainText(Clipboard& pasteboard,
                                         std::function<void(std::optional<std::string>)> completion) {
    const std::weak_ptr<int> alive = alive_;
    reader_.read<std::optional<std::string>>(
        pasteboard, ClipboardReader::limits, [](ClipboardReading& reading) { return readPlainText(reading); },
        [alive, completion = std::move(completion)](std::optional<std::string> text) {
            if (!alive.expired()) {
                completion(std::move(text));
            }
        });
}

std::optional<std::string> ClipboardSnapshotter::readPlainText(ClipboardReading& reading) {
    const auto types = reading.itemTypes();
    if (!types) {
        return std::nullopt;
    }
    // Looks through all items for one type before the next type is tried, so `stringType` in the
    // second item wins over `plainTextType` in the first. Empty or failed data is passed over and
    // the search goes on.
    const auto firstData = [&](const char* type) -> std::optional<std::string> {
        for (std::size_t i = 0; i < types->size(); ++i) {
            if (!listsType((*types)[i], type)) {
                continue;
            }
            Clipboard::DataRead read = reading.data(i, type);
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

// Reads the selection by having the program in `destination` copy it. With `restoreClipboard` the
// old content is secured first, and the result carries a task with which the caller starts putting
// it back. An empty result without a task means that no change was seen or that the copy was never
// posted.
void ClipboardSnapshotter::readSelectedTextViaCopyDeferredRestore(
    bool restoreClipboard, int timeoutMs, SyntheticKeyProfile profile, KeyDestination destination,
    std::function<void(bool)> onRestoreCompleted, CancellationToken cancellation,
    std::function<void(CopyReadResult)> completion) {
    auto read = std::make_shared<CopyRead>();
    read->restoreClipboard = restoreClipboard;
    read->profile = profile;
    read->destination = std::move(destination);
    read->onRestoreCompleted = std::move(onRestoreCompleted);
    read->cancellation = std::move(cancellation);
    read->completion = std::move(completion);

    // Comes before `before` is read: the restore writes the clipboard, and its own change would
    // otherwise pass for the copy's.
    flushPendingRestore();
    // One copy read runs at a time, since two would take each other's change for their own. The
    // later one gets an empty result at once and leaves the running one alone.
    if (isCopyReadInProgress_) {
        deliver(read, {});
        return;
    }
    isCopyReadInProgress_ = true;
    read->before = general_.changeCount();
    if (!restoreClipboard) {
        // At least 15 ms are given, so a timeout of 0 or 5 still leaves room for a few polls.
        read->deadline = scheduler_.now() + milliseconds(std::max(timeoutMs, 15));
        waitForModifiers(read);
        return;
    }
    // What is on the clipboard now, to put it back: read off the main thread, within the read
    // limits, before the copy may replace it.
    struct Before {
        bool hasRemotePromise = false;
        std::optional<Snapshot> snapshot;
    };
    std::optional<Snapshot> known;
    if (lastKnownSnapshot_ && lastKnownSnapshot_->changeCount == read->before) {
        known.emplace();
        known->items = lastKnownSnapshot_->items;
        known->orderedTypes = lastKnownSnapshot_->orderedTypes;
        known->changeCount = read->before;
    }
    const std::int64_t count = read->before;
    // Even with a known snapshot the reader is still asked about remote files; only the reading of
    // the content is saved.
    const bool needsSnapshot = !known;
    const std::weak_ptr<int> alive = alive_;
    reader_.read<Before>(
        general_, ClipboardReader::limits,
        [count, needsSnapshot](ClipboardReading& reading) {
            Before before;
            before.hasRemotePromise = containsDeferredRemoteFilePromise(reading);
            if (!before.hasRemotePromise && needsSnapshot) {
                before.snapshot = snapshotOf(reading, count);
            }
            return before;
        },
        [this, alive, read, timeoutMs, known = std::move(known)](Before before) mutable {
            if (alive.expired()) {
                return;
            }
            // Files that are still remote cannot be snapshotted, so the clipboard could not come
            // back.
            if (before.hasRemotePromise) {
                isCopyReadInProgress_ = false;
                deliver(read, {});
                return;
            }
            // One of the two is set here: a snapshot is taken whenever `known` is empty, and the
            // one case that skips it, a remote promise, has returned above.
            Snapshot snapshot = before.snapshot ? std::move(*before.snapshot) : std::move(*known);
            if (snapshot.exceeded) {
                logLimit("Clipboard snapshot", *snapshot.exceeded);
            }
            if (!snapshot.isComplete) {
                // The owner of the clipboard stopped answering: a copy now would lose its content.
                lastKnownSnapshot_.reset();
                isCopyReadInProgress_ = false;
                deliver(read, {});
                return;
            }
            if (!snapshot.items.empty()) {
                lastKnownSnapshot_ =
                    KnownSnapshot{snapshot.items, snapshot.orderedTypes, snapshot.changeCount};
            }
            read->snapshot = std::move(snapshot);
            // The time starts only now, so a slow snapshot does not eat into the time for the
            // copy.
            read->deadline = scheduler_.now() + milliseconds(std::max(timeoutMs, 15));
            waitForModifiers(read);
        });
}

// Calls itself through the scheduler every 2 ms, or sooner if less time is left, until the
// modifiers are up. This wait and the later polling share one deadline, so keys held long shorten
// the time for the copy. Nothing has been posted yet, so giving up here leaves the clipboard
// alone.
void ClipboardSnapshotter::waitForModifiers(const std::shared_ptr<CopyRead>& read) {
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
        copyReadStep_ = scheduler_.schedule(std::min<Scheduler::Duration>(milliseconds(2), left),
                                            [this, read] { waitForModifiers(read); });
        return;
    }
    // The snapshot and the held modifiers took their time: the program asked is still in front.
    if (!keys_.postCopy(read->destination, read->profile)) {
        finishCopyRead(read, std::nullopt, false);
        return;
    }
    // The polling pace is measured from the moment the copy was posted, not from the start of the
    // wait for the modifiers.
    read->start = scheduler_.now();
    copyReadStep(read);
}

// One poll: while the count stands still it sleeps and comes back; once it has moved, the content
// is read and either ends the read or leads to another poll.
void ClipboardSnapshotter::copyReadStep(const std::shared_ptr<CopyRead>& read) {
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
        // Polls closely at first, when a quick program answers, then backs off. The first 11 polls
        // within 24 ms are 2 ms apart, later ones 4 ms up to 72 ms, and after that 8 ms.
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
    // Noted before the content is read. A write that comes during the read makes the live count
    // differ, and the restore then leaves that newer content alone.
    read->observedChangeCount = count;
    struct Copied {
        std::optional<std::string> text;
        bool hasItems = false;
        std::optional<ClipboardReadLimit> exceeded;
    };
    const std::weak_ptr<int> alive = alive_;
    reader_.read<Copied>(
        general_, ClipboardReader::limits,
        [](ClipboardReading& reading) {
            Copied copied;
            copied.text = readPlainText(reading);
            // The types are asked for only when there is no text, to tell a clipboard that is
            // still empty from one that holds something else.
            if (!copied.text || copied.text->empty()) {
                const auto types = reading.itemTypes();
                copied.hasItems = types && !types->empty();
            }
            copied.exceeded = reading.exceeded();
            return copied;
        },
        [this, alive, read](Copied copied) {
            if (alive.expired()) {
                return;
            }
            // The token may have been cancelled while the read was on the queue. The change has
            // been seen, so `finishCopyRead` gets true and can put the old content back.
            if (read->cancellation.isCancelled()) {
                finishCopyRead(read, std::nullopt, true);
                return;
            }
            // A limit ends the read at once, even when some text came through, because that text
            // may not be whole.
            if (copied.exceeded) {
                logLimit("Copied selection read", *copied.exceeded);
                finishCopyRead(read, std::nullopt, true);
                return;
            }
            if (copied.text && !copied.text->empty()) {
                finishCopyRead(read, std::move(copied.text), true);
                return;
            }
            if (copied.hasItems) {
                // Items without text must be seen on two reads, since a program may offer its
                // other types a moment before the text.
                if (read->itemsSeenOnce) {
                    finishCopyRead(read, std::nullopt, true);  // items without text: an image, say
                    return;
                }
                read->itemsSeenOnce = true;
            }
            // Without text the wait ends 24 ms after the first change, even if the deadline is
            // further off.
            if (scheduler_.now() - *read->firstChangeAt >= milliseconds(24)) {
                finishCopyRead(read, std::nullopt, true);
                return;
            }
            // The application may have emptied the clipboard first and write the text in a moment.
            sleepThenPoll(read, milliseconds(2));
        });
}

// Never sleeps past the deadline: with 3 ms left and a pause of 8 ms the next poll comes after 3
// ms. That poll still looks at the clipboard, and only a further call here gives up.
void ClipboardSnapshotter::sleepThenPoll(const std::shared_ptr<CopyRead>& read, Scheduler::Duration sleep) {
    const bool changed = read->firstChangeAt.has_value();
    const auto left = read->deadline - scheduler_.now();
    if (read->cancellation.isCancelled() || left <= Scheduler::Duration::zero()) {
        finishCopyRead(read, std::nullopt, changed);
        return;
    }
    copyReadStep_ = scheduler_.schedule(std::min(sleep, left), [this, read] { copyReadStep(read); });
}

// The one way out of a read that has begun waiting or polling. It frees the slot for the next read
// and decides whether the old content goes back now, later through the caller's task, or not at
// all.
void ClipboardSnapshotter::finishCopyRead(const std::shared_ptr<CopyRead>& read,
                                          std::optional<std::string> text, bool changed) {
    isCopyReadInProgress_ = false;
    const bool cancelled = read->cancellation.isCancelled();
    if (!changed) {
        // No poll saw a change, but the copy may have landed between the last poll and the
        // cancellation. The count is compared once more, so the selection does not stay on the
        // clipboard.
        if (cancelled && read->restoreClipboard && general_.changeCount() != read->before) {
            const bool restored = restore(read->snapshot, general_, true);
            if (read->onRestoreCompleted) {
                read->onRestoreCompleted(restored);
            }
        }
        deliver(read, {});
        return;
    }
    // A cancelled caller may never run a restore task, so the content goes back here. If the count
    // has moved on since, someone else wrote and this is skipped.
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
        // Handed out even without text: the copy did change the clipboard, so an image or an
        // emptied clipboard has to be undone too.
        result.restoreTask =
            makeRestoreTask(read->snapshot, read->observedChangeCount, read->onRestoreCompleted);
    }
    deliver(read, std::move(result));
}

// Always posts, so a caller never gets its completion from inside the call that started the read,
// not even when it is refused at once.
void ClipboardSnapshotter::deliver(const std::shared_ptr<CopyRead>& read, CopyReadResult result) {
    scheduler_.post([alive = std::weak_ptr<int>(alive_), read, result = std::move(result)] {
        if (alive.lock() && read->completion) {
            read->completion(result);
        }
    });
}

// Builds the task that the caller runs when it is done with the copied text. Running it only
// schedules the restore 20 ms ahead and records it as pending; the timer or `flushPendingRestore`,
// whichever comes first, carries it out.
std::function<void()> ClipboardSnapshotter::makeRestoreTask(Snapshot snapshot,
                                                            std::int64_t observedChangeCount,
                                                            std::function<void(bool)> onRestoreCompleted) {
    struct RestoreGuard {
        // `didStart` makes a second call of the task do nothing; `didExecute` does the same for
        // the restore, which both the timer and a flush may reach.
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
        const std::uint64_t token = nextRestoreToken_++;
        auto runNow = [this, alive, guard, kept, done, observedChangeCount, token] {
            if (!alive.lock() || guard->didExecute) {
                return;
            }
            guard->didExecute = true;
            // Only its own record is cleared. A later task may have stored a newer one, which must
            // stay there to be flushed.
            if (pendingDeferredRestore_ && pendingDeferredRestore_->token == token) {
                pendingDeferredRestore_.reset();
            }
            // Whoever wrote since the copy keeps the clipboard.
            const bool result =
                general_.changeCount() == observedChangeCount ? restore(*kept, general_, true) : true;
            // Reports true also when the restore was left out because the count had moved; false
            // means that the write itself failed.
            if (*done) {
                (*done)(result);
            }
        };
        // A record replaced before it ran is still carried out by its own timer.
        deferredRestoreTasks_[token] = scheduler_.schedule(milliseconds(20), [this, runNow, token] {
            runNow();
            deferredRestoreTasks_.erase(token);
        });
        // Only the newest restore can be flushed early.
        pendingDeferredRestore_ = DeferredRestore{token, runNow};
    };
}

}  // namespace glimmet

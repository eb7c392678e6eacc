#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimmet {

// One item's representations: a type (a MIME target) and its bytes, in the item's order.
using ClipboardItem = std::vector<std::pair<std::string, std::string>>;

// What one read of a clipboard's content may cost in all, whatever its owner does: a slow or
// endless owner is given up on, never waited for.
struct ClipboardReadLimits {
    std::chrono::milliseconds time{1000};
    std::size_t bytes = std::size_t{32} << 20;
};

enum class ClipboardReadLimit { time, size };

// The bytes of one representation; `failed` when the owner did not answer in time (or the read
// ran past a limit), so the content cannot be known, as opposed to a type that has no data.
struct ClipboardDataRead {
    std::optional<std::string> data;
    bool failed = false;
};

// One read of a clipboard's content, made on a thread other than the main one: another program
// answers it, so it blocks. All its requests share the read's limits; once past one, every later
// request fails at once.
class ClipboardReading {
  public:
    virtual ~ClipboardReading() = default;

    // The types of each item, in the order offered; nothing when the owner did not answer.
    virtual std::optional<std::vector<std::vector<std::string>>> itemTypes() = 0;
    virtual ClipboardDataRead data(std::size_t item, const std::string& type) = 0;
    // The limit the read ran into, once it did.
    virtual std::optional<ClipboardReadLimit> exceeded() const = 0;
};

// One system clipboard (the X11 CLIPBOARD or PRIMARY selection). Used on the main thread; its
// content is read through a `ClipboardReading` on another thread.
class Clipboard {
  public:
    using DataRead = ClipboardDataRead;

    virtual ~Clipboard() = default;

    // Moves whenever anybody, this program included, puts new content there.
    virtual std::int64_t changeCount() = 0;
    // The change count as it stood at the display server's time `serverTime` (milliseconds): a
    // program that answered a click before this program read the click has still changed it
    // after. As it stands now where the clipboard cannot tell, or for a time of 0.
    virtual std::int64_t changeCountAt(std::uint32_t serverTime) {
        static_cast<void>(serverTime);
        return changeCount();
    }
    // A read of the content there now, to be made on one other thread; never blocks.
    virtual std::unique_ptr<ClipboardReading> beginReading(ClipboardReadLimits limits) = 0;
    // Replaces the content (no items: empties it). False when the system refused.
    virtual bool write(const std::vector<ClipboardItem>& items) = 0;
    // How often another program has fetched data of content this program wrote (type lists not
    // counted), so a paste can tell when its target has taken the text; absent where the
    // clipboard cannot tell.
    virtual std::optional<std::int64_t> fetchCount() { return std::nullopt; }
    // At quit: content this program still holds goes to the desktop's clipboard manager, which
    // then serves it, so the clipboard does not empty when the program ends. Waits at most
    // `limit`, answering the manager's requests meanwhile; true when the manager took it.
    virtual bool handOverToClipboardManager(std::chrono::milliseconds /*limit*/) { return false; }
    // Runs `observer` on the main thread after the change count moved, so a watch for another
    // program's claim wakes when it comes instead of asking on a timer; it may run late, or once
    // for several changes (the count tells). None clears it. False where changes are not told.
    virtual bool observeChanges(std::function<void()> /*observer*/) { return false; }
    // Opens now what a read of another program's content would open at its first use (a
    // connection of its own to the display server), so that no gesture waits for it.
    virtual void prepareReading() {}
};

}  // namespace glimmet

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "app/platform/Clipboard.h"
#include "app/platform/linux/X11SelectionReading.h"

namespace glimmet {

// An X11 selection (CLIPBOARD or PRIMARY) as a pasteboard with one item whose types are the
// owner's MIME targets. The change count is kept here: XFixes owner changes move it, and so does
// each write of this program, once. Content of other programs is read through an
// `X11SelectionReading` on another thread; content of this program is read from memory (its own
// windows would have to answer a request over X on the thread that waits). Writes make this
// connection the owner at the server's present time (Qt's idea of the time may be older than the
// current owner's, and the server then refuses the change), which the XFixes notice of the change
// tells without a wait of its own; it serves the content itself, large content in INCR chunks,
// for as long as it owns the selection.
class X11Clipboard final : public Clipboard {
  public:
    enum class Selection { clipboard, primary };

    explicit X11Clipboard(Selection selection);
    ~X11Clipboard() override;

    // False without an X display or the XFIXES extension: nothing then moves the change count.
    bool isAvailable() const { return connection_ != nullptr; }

    std::int64_t changeCount() override;
    // By the times of the XFixes notices, the server's own clock.
    std::int64_t changeCountAt(std::uint32_t serverTime) override;
    std::unique_ptr<ClipboardReading> beginReading(ClipboardReadLimits limits) override;
    bool write(const std::vector<ClipboardItem>& items) override;
    std::optional<std::int64_t> fetchCount() override;
    // Told from the XFixes notices on this connection's socket.
    bool observeChanges(std::function<void()> observer) override;
    // The freedesktop clipboard-manager convention: SAVE_TARGETS asked of the owner of
    // CLIPBOARD_MANAGER, whose requests for the content are answered until it replies.
    bool handOverToClipboardManager(std::chrono::milliseconds limit) override;
    void prepareReading() override;

  private:
    struct Connection;

    // `tellAtOnce`: read from the socket's notifier, where the observer may run at once.
    void readEvents(bool absorbOwnWrite, bool tellAtOnce = false);
    void readQueuedEvents(bool absorbOwnWrite);
    void tellChange(bool atOnce);
    void noteChangeTime(std::uint32_t serverTime);
    void readLaterWhatWasQueued();
    std::unique_ptr<ClipboardReading> beginReadingNow(ClipboardReadLimits limits);
    bool ownedByThisProgram();
    // Content that this program's own windows (through Qt) put there.
    bool ownedByOwnWindows();
    std::vector<ClipboardItem> ownWindowsContent();

    const Selection selection_;
    std::unique_ptr<Connection> connection_;
    std::int64_t count_ = 1;
    // The server's times of the latest changes, oldest first: enough for those of one gesture.
    static constexpr std::size_t recentChangesKept = 32;
    std::deque<std::uint32_t> recentChangeTimes_;
    std::function<void()> observer_;
    bool tellPending_ = false;
    // Made on the first read of another program's content, or ahead of it.
    std::shared_ptr<X11SelectionReading::Connection> reader_;
};

}  // namespace glimmet

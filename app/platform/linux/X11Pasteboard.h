#pragma once

#include <chrono>
#include <memory>

#include "app/platform/Pasteboard.h"

class QMimeData;

namespace glimmet {

// An X11 selection (CLIPBOARD or PRIMARY) as a pasteboard with one item whose types are the
// owner's MIME targets. The change count is kept here: XFixes owner changes move it, and so does
// each write of this program, once. Reads from other programs go through an X connection of its
// own and give up after `readTimeout` (a hung owner would otherwise block for seconds); owners
// that offer only the older text targets (STRING, COMPOUND_TEXT, TEXT) still give UTF-8 text. Writes
// make this connection the owner, with a server timestamp (Qt's idea of the time may be older
// than the current owner's, and the server then refuses the change); it serves the content
// itself, large content in INCR chunks, for as long as it owns the selection.
class X11Pasteboard final : public Pasteboard {
  public:
    enum class Selection { clipboard, primary };

    explicit X11Pasteboard(Selection selection,
                           std::chrono::milliseconds readTimeout = std::chrono::milliseconds(200));
    ~X11Pasteboard() override;

    // False without an X display or the XFIXES extension: nothing then moves the change count.
    bool isAvailable() const { return connection_ != nullptr; }

    std::int64_t changeCount() override;
    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    DataRead data(std::size_t item, const std::string& type) override;
    bool write(const std::vector<PasteboardItem>& items) override;
    std::optional<std::int64_t> fetchCount() override;
    // The freedesktop clipboard-manager convention: SAVE_TARGETS asked of the owner of
    // CLIPBOARD_MANAGER, whose requests for the content are answered until it replies.
    bool handOverToClipboardManager(std::chrono::milliseconds limit) override;

  private:
    struct Connection;
    enum class Fetch { ok, absent, failed };

    void readEvents(bool absorbOwnWrite);
    bool ownedByThisProgram();
    // Content that this program's own windows (through Qt) put there is read in-process: the
    // thread that would have to answer a request over X is the one waiting for the answer.
    bool ownedByOwnWindows();
    const QMimeData* ownWindowsContent();
    // `replyType`, when given, receives the name of the type the owner answered with.
    Fetch fetch(const std::string& target, std::string& out, std::string* replyType = nullptr);
    Fetch fetchFromOwner(const std::string& target, std::string& out, std::string* replyType);
    DataRead legacyText(const std::vector<std::string>& targets);
    std::optional<std::vector<std::string>> targets();
    std::uint64_t serverTime();

    const Selection selection_;
    const std::chrono::milliseconds readTimeout_;
    std::unique_ptr<Connection> connection_;
    std::int64_t count_ = 1;
    // The targets of the current owner, asked once per change.
    std::optional<std::int64_t> targetsCount_;
    std::vector<std::string> targets_;
};

}  // namespace glimmet

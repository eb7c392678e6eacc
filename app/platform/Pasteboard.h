#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimmet {

// One item's representations: a type (a MIME target) and its bytes, in the item's order.
using PasteboardItem = std::vector<std::pair<std::string, std::string>>;

// One system clipboard (the X11 CLIPBOARD or PRIMARY selection). Used on the main thread.
class Pasteboard {
  public:
    // The bytes of one representation; `failed` when the owner did not answer in time, so the
    // content cannot be known (as opposed to a type that simply has no data).
    struct DataRead {
        std::optional<std::string> data;
        bool failed = false;
    };

    virtual ~Pasteboard() = default;

    // Moves whenever anybody, this program included, puts new content there.
    virtual std::int64_t changeCount() = 0;
    // The types of each item, in the order offered; nothing when the owner did not answer.
    virtual std::optional<std::vector<std::vector<std::string>>> itemTypes() = 0;
    virtual DataRead data(std::size_t item, const std::string& type) = 0;
    // Replaces the content (no items: empties it). False when the system refused.
    virtual bool write(const std::vector<PasteboardItem>& items) = 0;
    // How often another program has fetched data of content this program wrote (type lists not
    // counted), so a paste can tell when its target has taken the text; absent where the
    // clipboard cannot tell.
    virtual std::optional<std::int64_t> fetchCount() { return std::nullopt; }
    // At quit: content this program still holds goes to the desktop's clipboard manager, which
    // then serves it, so the clipboard does not empty when the program ends. Waits at most
    // `limit`, answering the manager's requests meanwhile; true when the manager took it.
    virtual bool handOverToClipboardManager(std::chrono::milliseconds /*limit*/) { return false; }
};

}  // namespace glimmet

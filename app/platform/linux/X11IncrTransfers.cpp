/*
 * Keeps outgoing transfers in one flat list, at most one per window and property, and moves an
 * entry on each time its owner reports that the property was deleted. begin() stores the whole
 * content, and next() hands out views into it and drops the entry along with the final empty
 * chunk. forgetRequestor() and forgetIdle() remove entries that will not finish. The time comes in
 * as an argument, so no clock is read here.
 */
#include "app/platform/linux/X11IncrTransfers.h"

#include <algorithm>

namespace glimmet {

std::size_t X11IncrTransfers::chunkBytesFor(std::uint64_t maxRequestUnits) {
    // Room for the request's own header, and at most 256 KiB a chunk.
    constexpr std::uint64_t header = 100;
    constexpr std::uint64_t largest = 256u << 10;
    // The comparison keeps the unsigned subtraction from wrapping: 25 units or fewer leave no room
    // and give 0. With 65535 units there are 262140 bytes, less 100 is 262040, just under the cap
    // of 262144.
    const std::uint64_t room = maxRequestUnits * 4 > header ? maxRequestUnits * 4 - header : 0;
    return static_cast<std::size_t>(std::min(room, largest));
}

void X11IncrTransfers::begin(std::uint32_t requestor, std::uint32_t property, std::uint32_t type,
                             std::string bytes, Clock::time_point now) {
    std::erase_if(transfers_, [&](const Transfer& transfer) {
        return transfer.requestor == requestor && transfer.property == property;
    });
    transfers_.push_back(Transfer{requestor, property, type, std::move(bytes), 0, now});
}

std::optional<X11IncrTransfers::Chunk> X11IncrTransfers::next(std::uint32_t window, std::uint32_t property,
                                                              Clock::time_point now) {
    const auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
        return transfer.requestor == window && transfer.property == property;
    });
    if (it == transfers_.end()) {
        return std::nullopt;
    }
    // The offset never passes the size, so this cannot wrap. Ten bytes in chunks of four go out as
    // 4, 4 and 2, and the fourth call finds 0 left.
    const std::size_t size = std::min(chunkBytes_, it->bytes.size() - it->offset);
    if (size == 0) {
        // The type is copied because the erase invalidates the iterator. The erase must also come
        // before watches(), or this finished transfer would itself count as one still going to the
        // window.
        const std::uint32_t type = it->type;
        transfers_.erase(it);
        return Chunk{type, std::string_view(""), true, !watches(window)};
    }
    const Chunk chunk{it->type, std::string_view(it->bytes).substr(it->offset, size), false, false};
    it->offset += size;
    it->lastAsked = now;
    return chunk;
}

void X11IncrTransfers::forgetRequestor(std::uint32_t window) {
    std::erase_if(transfers_, [&](const Transfer& transfer) { return transfer.requestor == window; });
}

std::vector<std::uint32_t> X11IncrTransfers::forgetIdle(Clock::time_point now) {
    std::vector<std::uint32_t> forgotten;
    std::erase_if(transfers_, [&](const Transfer& transfer) {
        if (now - transfer.lastAsked < idleLimit) {
            return false;
        }
        forgotten.push_back(transfer.requestor);
        return true;
    });
    // Asked only after the erase above is complete, so a window that still has a live transfer
    // stays watched. One window may have lost several transfers, hence the sort and unique.
    std::erase_if(forgotten, [&](std::uint32_t window) { return watches(window); });
    std::sort(forgotten.begin(), forgotten.end());
    forgotten.erase(std::unique(forgotten.begin(), forgotten.end()), forgotten.end());
    return forgotten;
}

bool X11IncrTransfers::watches(std::uint32_t window) const {
    return std::any_of(transfers_.begin(), transfers_.end(),
                       [&](const Transfer& transfer) { return transfer.requestor == window; });
}

}  // namespace glimmet

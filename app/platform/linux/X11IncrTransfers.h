#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// Answers too large for one request, going out in chunks (INCR): the owner names the size first,
// then sends one chunk each time the requestor deletes the property, and an empty chunk last. This
// keeps the transfers under way and says what to send next; the protocol calls are the owner's.
// Windows and atoms are X ids.
class X11IncrTransfers {
  public:
    using Clock = std::chrono::steady_clock;
    // A requestor that took no chunk for this long has given up.
    static constexpr std::chrono::seconds idleLimit{10};

    // The largest piece sent in one property to a server taking requests of `maxRequestUnits`
    // four-byte units (the extended size where the server has one).
    static std::size_t chunkBytesFor(std::uint64_t maxRequestUnits);

    explicit X11IncrTransfers(std::size_t chunkBytes = 0) : chunkBytes_(chunkBytes) {}

    std::size_t chunkBytes() const { return chunkBytes_; }
    // Whether content of `size` bytes goes in chunks rather than in one property.
    bool needsChunks(std::size_t size) const { return size > chunkBytes_; }

    // A transfer to the same window and property gives way to this one.
    void begin(std::uint32_t requestor, std::uint32_t property, std::uint32_t type, std::string bytes,
               Clock::time_point now);

    struct Chunk {
        std::uint32_t type = 0;
        std::string_view bytes;      // valid until the transfers change
        bool last = false;           // the empty chunk: the transfer is over
        bool requestorDone = false;  // it was the window's last transfer: stop watching the window
    };
    // What to write into `property` of `window` now that the requestor deleted it; nothing when no
    // transfer goes there.
    std::optional<Chunk> next(std::uint32_t window, std::uint32_t property, Clock::time_point now);

    // The requestor's window is gone, and with it every transfer to it.
    void forgetRequestor(std::uint32_t window);
    // Forgets the transfers idle past the limit; answers the windows left with none, to stop
    // watching.
    std::vector<std::uint32_t> forgetIdle(Clock::time_point now);
    void clear() { transfers_.clear(); }
    bool empty() const { return transfers_.empty(); }

  private:
    struct Transfer {
        std::uint32_t requestor = 0;
        std::uint32_t property = 0;
        std::uint32_t type = 0;
        std::string bytes;
        std::size_t offset = 0;
        Clock::time_point lastAsked;
    };

    bool watches(std::uint32_t window) const;

    std::size_t chunkBytes_;
    std::vector<Transfer> transfers_;
};

}  // namespace glimmet

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/HttpSessionOptions.h"
#include "core/net/HttpTypes.h"

namespace glimmet::helperwire {

// What the program and its network helper say to each other. The control socket (a sequenced
// packet socket, one message each) carries a new transfer socket, or the end of a session; each
// transfer socket (a stream) carries one request and its answer as frames: a length (4 bytes, little end
// first), a type byte, then the payload.
enum class FrameType : std::uint8_t {
    // Program to helper, on the control socket.
    channel = 1,  // the transfer socket rides along as ancillary data
    closeSession = 2,
    // Program to helper, first on a transfer socket.
    request = 10,
    openLibrary = 11,
    redirectAnswer = 12,
    // Helper to program.
    head = 20,
    body = 21,
    end = 22,
    error = 23,
    redirectQuestion = 24,
    libraryOpened = 25,
};

// Longer frames are refused: a request body (the largest thing sent) stays well below.
inline constexpr std::size_t maxFrameBytes = std::size_t{64} << 20;
// The piece of a collected body sent in one frame.
inline constexpr std::size_t bodyFrameBytes = std::size_t{256} << 10;

struct Frame {
    FrameType type = FrameType::end;
    std::string payload;
};

// Builds a payload.
class Writer {
  public:
    Writer& u8(std::uint8_t value);
    Writer& u32(std::uint32_t value);
    Writer& u64(std::uint64_t value);
    Writer& i64(std::int64_t value);
    Writer& text(std::string_view value);
    Writer& optionalText(const std::optional<std::string>& value);
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// Reads a payload; once anything is missing every later read fails too and ok() is false.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int64_t i64();
    std::string text();
    std::optional<std::string> optionalText();
    // True when everything read was there and nothing is left over.
    bool complete() const { return ok_ && rest_.empty(); }
    bool ok() const { return ok_; }

  private:
    std::string_view take(std::size_t count);
    std::string_view rest_;
    bool ok_ = true;
};

// The whole frame as written on a transfer socket.
std::string encodeFrame(FrameType type, std::string_view payload);
// A frame at the start of the bytes: absent while incomplete; `consumed` says how many bytes it
// took. A length beyond maxFrameBytes is `malformed`.
std::optional<Frame> decodeFrame(std::string_view bytes, std::size_t& consumed, bool& malformed);

// Blocking, on a stream socket; false when the peer is gone.
bool writeFrame(int socket, FrameType type, std::string_view payload);
// The next frame; absent at the end of the stream, on an error or a malformed frame.
std::optional<Frame> readFrame(int socket);

// The parts of a request as the helper needs them to make the same transfer.
struct TransferRequest {
    std::uint64_t session = 0;
    HttpSessionOptions options;  // proxyEnvironment always present
    bool streaming = false;
    bool asksBeforeRedirect = false;  // the request had an allowRedirect hook
    HttpRequest request;              // without its hook
};

std::string encode(const TransferRequest& request);
std::optional<TransferRequest> decodeTransferRequest(std::string_view payload);
std::string encode(const HttpResponseHead& head);
std::optional<HttpResponseHead> decodeHead(std::string_view payload);
std::string encode(const HttpError& error);
std::optional<HttpError> decodeError(std::string_view payload);

}  // namespace glimmet::helperwire

/*
 * Turns requests, response heads and errors into byte strings and back, and moves them over a
 * socket as frames with a length in front. Writer appends the fields and Reader takes them off in
 * the same order; nothing in the bytes names a field, so an encoder and its decoder have to change
 * together. A Reader that runs short stays failed and hands out zeros and empty text, which lets a
 * decoder read straight through and check once at the end.
 */
#include "core/net/NetworkHelperWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/support/Enumeration.h"

namespace glimmet::helperwire {

namespace {

// Four bytes of payload length, not counting the header itself, then one byte of frame type.
constexpr std::size_t frameHeaderBytes = 5;

// Needs at least four bytes, which the callers ensure. The bytes 2C 01 00 00 give 44 + 1 * 256 =
// 300. The cast through unsigned char matters where char is signed: a byte of 0x80 or more would
// otherwise spread ones into the higher bits.
std::uint32_t littleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// A new FrameType has to be listed here too, or decodeFrame reports its frames as malformed.
bool isFrameType(std::uint8_t value) {
    switch (static_cast<FrameType>(value)) {
        case FrameType::channel:
        case FrameType::closeSession:
        case FrameType::request:
        case FrameType::openLibrary:
        case FrameType::redirectAnswer:
        case FrameType::head:
        case FrameType::body:
        case FrameType::end:
        case FrameType::error:
        case FrameType::redirectQuestion:
        case FrameType::libraryOpened:
            return true;
    }
    return false;
}

// recv may deliver less than was asked for, hence the loop. A peer that closes partway counts as
// failure and leaves the buffer partly filled; a count of 0 succeeds without touching the socket,
// as an empty payload needs.
bool readExactly(int socket, char* into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::recv(socket, into, count, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void writeHeaders(Writer& writer, const HttpHeaders& headers) {
    writer.u32(static_cast<std::uint32_t>(headers.size()));
    for (const auto& header : headers) {
        writer.text(header.name).text(header.value);
    }
}

HttpHeaders readHeaders(Reader& reader) {
    HttpHeaders headers;
    const std::uint32_t count = reader.u32();
    // The count comes off the wire, so the loop also stops when the reader fails: a huge count
    // over a short payload ends after the first header that cannot be read.
    for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
        HttpHeader header;
        header.name = reader.text();
        header.value = reader.text();
        headers.push_back(std::move(header));
    }
    return headers;
}

}  // namespace

Writer& Writer::u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
}

Writer& Writer::u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return *this;
}

// The low half goes first, which makes all eight bytes little-endian like the 32-bit fields.
Writer& Writer::u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value & 0xFFFFFFFFU));
    return u32(static_cast<std::uint32_t>(value >> 32));
}

// Negative values survive as their two's complement bits: -1 travels as eight 0xFF bytes, and
// Reader::i64 turns them back.
Writer& Writer::i64(std::int64_t value) {
    return u64(static_cast<std::uint64_t>(value));
}

Writer& Writer::text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
    return *this;
}

// The leading byte keeps an absent text apart from an empty one: absent takes one byte, empty
// takes five (the flag and a zero length).
Writer& Writer::optionalText(const std::optional<std::string>& value) {
    u8(value ? 1 : 0);
    return value ? text(*value) : *this;
}

// Failure is permanent and nothing is taken in part. With 3 bytes left, a u32 fails, and a u8
// asked for afterwards gets nothing either, so later fields are not read from the wrong place. The
// view returned points into the payload, which must outlive it.
std::string_view Reader::take(std::size_t count) {
    if (!ok_ || rest_.size() < count) {
        ok_ = false;
        return {};
    }
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return taken;
}

std::uint8_t Reader::u8() {
    const std::string_view bytes = take(1);
    return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
}

std::uint32_t Reader::u32() {
    const std::string_view bytes = take(4);
    return bytes.empty() ? 0 : littleEndian32(bytes);
}

std::uint64_t Reader::u64() {
    // Two separate statements fix the order of the reads; as operands of one expression they could
    // run in either order and swap the halves.
    const std::uint64_t low = u32();
    const std::uint64_t high = u32();
    return low | (high << 32);
}

std::int64_t Reader::i64() {
    return static_cast<std::int64_t>(u64());
}

std::string Reader::text() {
    const std::uint32_t length = u32();
    // take compares the length with what is left before the string is built, so an oversized
    // length yields empty text and a failed reader, not a large allocation.
    return std::string(take(length));
}

std::optional<std::string> Reader::optionalText() {
    if (u8() == 0) {
        return std::nullopt;
    }
    std::string value = text();
    // An absent text and a failed read both give nullopt; ok() tells them apart.
    return ok_ ? std::optional<std::string>(std::move(value)) : std::nullopt;
}

std::string encodeFrame(FrameType type, std::string_view payload) {
    Writer writer;
    writer.u32(static_cast<std::uint32_t>(payload.size())).u8(static_cast<std::uint8_t>(type));
    std::string frame = writer.take();
    frame.append(payload);
    return frame;
}

// An empty result has two meanings: with malformed false more bytes are needed, with malformed
// true the stream cannot be continued. For a payload of 3 bytes the frame takes 8: given 7 bytes
// it waits, given 10 it sets consumed to 8 and leaves 2 for the next frame.
std::optional<Frame> decodeFrame(std::string_view bytes, std::size_t& consumed, bool& malformed) {
    consumed = 0;
    malformed = false;
    if (bytes.size() < frameHeaderBytes) {
        return std::nullopt;
    }
    const std::uint32_t length = littleEndian32(bytes);
    const auto type = static_cast<std::uint8_t>(bytes[4]);
    if (length > maxFrameBytes || !isFrameType(type)) {
        malformed = true;
        return std::nullopt;
    }
    if (bytes.size() - frameHeaderBytes < length) {
        return std::nullopt;
    }
    consumed = frameHeaderBytes + length;
    return Frame{static_cast<FrameType>(type), std::string(bytes.substr(frameHeaderBytes, length))};
}

bool writeFrame(int socket, FrameType type, std::string_view payload) {
    const std::string frame = encodeFrame(type, payload);
    std::string_view rest = frame;
    while (!rest.empty()) {
        // send may take part of the frame, so the rest is offered again. MSG_NOSIGNAL turns a
        // closed peer into an error return where SIGPIPE could end the process.
        const ssize_t sent = ::send(socket, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads exactly one frame and not a byte beyond it, so successive calls from different places on
// the same socket need no shared buffer.
std::optional<Frame> readFrame(int socket) {
    std::string header(frameHeaderBytes, '\0');
    if (!readExactly(socket, header.data(), header.size())) {
        return std::nullopt;
    }
    std::size_t consumed = 0;
    bool malformed = false;
    const std::uint32_t length = littleEndian32(header);
    // Checked before the resize below, so that a bad length cannot ask for up to 4 GiB.
    if (length > maxFrameBytes) {
        return std::nullopt;
    }
    std::string frame = header;
    frame.resize(frameHeaderBytes + length);
    if (!readExactly(socket, frame.data() + frameHeaderBytes, length)) {
        return std::nullopt;
    }
    // The whole frame is present by now, so an empty result here means an unknown type; the caller
    // sees it just like a closed socket.
    return decodeFrame(frame, consumed, malformed);
}

std::string encode(const TransferRequest& transfer) {
    Writer writer;
    const HttpSessionOptions& options = transfer.options;
    // A missing environment travels as four empty texts, and the decoder sets proxyEnvironment in
    // either case.
    const HttpProxyEnvironment environment = options.proxyEnvironment.value_or(HttpProxyEnvironment{});
    writer.u64(transfer.session)
        .u8(options.proxyMode == HttpProxyMode::none ? 1 : 0)
        .text(environment.httpProxy)
        .text(environment.httpsProxy)
        .text(environment.allProxy)
        .text(environment.noProxy)
        .i64(options.maxConnectionsPerHost)
        .u32(static_cast<std::uint32_t>(options.resolveOverrides.size()));
    for (const auto& entry : options.resolveOverrides) {
        writer.text(entry);
    }
    writer.text(options.userAgent);
    const HttpRequest& request = transfer.request;
    // The allowRedirect callback cannot cross a process boundary; this flag goes in its place, and
    // the receiving side installs a callback that asks over the socket.
    writer.u8(transfer.streaming ? 1 : 0)
        .u8(transfer.asksBeforeRedirect ? 1 : 0)
        .text(request.method)
        .text(request.url);
    writeHeaders(writer, request.headers);
    writer.text(request.body)
        .i64(request.idleTimeout.count())
        .i64(request.totalTimeout.count())
        .u64(request.maxBodyBytes)
        .i64(request.maxRedirects)
        .u8(request.redirectsStayOnOrigin ? 1 : 0);
    return writer.take();
}

std::optional<TransferRequest> decodeTransferRequest(std::string_view payload) {
    Reader reader(payload);
    TransferRequest transfer;
    transfer.session = reader.u64();
    HttpSessionOptions& options = transfer.options;
    options.proxyMode = reader.u8() == 1 ? HttpProxyMode::none : HttpProxyMode::environment;
    HttpProxyEnvironment environment;
    environment.httpProxy = reader.text();
    environment.httpsProxy = reader.text();
    environment.allProxy = reader.text();
    environment.noProxy = reader.text();
    options.proxyEnvironment = std::move(environment);
    options.maxConnectionsPerHost = static_cast<long>(reader.i64());
    const std::uint32_t overrides = reader.u32();
    for (std::uint32_t i = 0; i < overrides && reader.ok(); ++i) {
        options.resolveOverrides.push_back(reader.text());
    }
    options.userAgent = reader.text();
    transfer.streaming = reader.u8() == 1;
    transfer.asksBeforeRedirect = reader.u8() == 1;
    HttpRequest& request = transfer.request;
    request.method = reader.text();
    request.url = reader.text();
    request.headers = readHeaders(reader);
    request.body = reader.text();
    request.idleTimeout = std::chrono::milliseconds(reader.i64());
    request.totalTimeout = std::chrono::milliseconds(reader.i64());
    request.maxBodyBytes = static_cast<std::size_t>(reader.u64());
    request.maxRedirects = static_cast<int>(reader.i64());
    request.redirectsStayOnOrigin = reader.u8() == 1;
    // One check is enough for all the reads above, since a failure anywhere among them sticks.
    if (!reader.complete()) {
        return std::nullopt;
    }
    return transfer;
}

std::string encode(const HttpResponseHead& head) {
    Writer writer;
    writer.i64(head.statusCode);
    writeHeaders(writer, head.headers);
    writer.text(head.effectiveURL).i64(head.redirectCount);
    return writer.take();
}

std::optional<HttpResponseHead> decodeHead(std::string_view payload) {
    Reader reader(payload);
    HttpResponseHead head;
    head.statusCode = static_cast<int>(reader.i64());
    head.headers = readHeaders(reader);
    head.effectiveURL = reader.text();
    head.redirectCount = static_cast<int>(reader.i64());
    if (!reader.complete()) {
        return std::nullopt;
    }
    return head;
}

// The kind travels as its raw value in text; decodeError gives nothing for a kind it does not
// know.
std::string encode(const HttpError& error) {
    return Writer().text(rawValue(error.kind)).text(error.message).take();
}

std::optional<HttpError> decodeError(std::string_view payload) {
    Reader reader(payload);
    const std::string kind = reader.text();
    std::string message = reader.text();
    const auto known = fromRawValue<HttpErrorKind>(kind);
    if (!reader.complete() || !known) {
        return std::nullopt;
    }
    return HttpError{*known, std::move(message)};
}

}  // namespace glimmet::helperwire

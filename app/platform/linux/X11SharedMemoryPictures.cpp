#include "app/platform/linux/X11SharedMemoryPictures.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>

#include "app/platform/linux/ToolkitXcbConnection.h"
#include "app/platform/linux/XcbReply.h"

namespace glimmet {

namespace {

// The server gets a file descriptor only over a local socket; xcb closes a connection on which
// one cannot be sent.
bool isLocal(xcb_connection_t* connection) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address), &length) ==
               0 &&
           address.ss_family == AF_UNIX;
}

// Anonymous memory of `bytes`, as a descriptor for the server; none where it could not be had.
std::optional<int> anonymousMemory(std::size_t bytes) {
    const int descriptor = memfd_create("glimmet-picture", MFD_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    if (ftruncate(descriptor, static_cast<off_t>(bytes)) != 0) {
        close(descriptor);
        return std::nullopt;
    }
    return descriptor;
}

}  // namespace

X11SharedMemoryPictures::X11SharedMemoryPictures(xcb_connection_t* connection) : connection_(connection) {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0 || !isLocal(connection_)) {
        return;
    }
    const xcb_query_extension_reply_t* const extension = xcb_get_extension_data(connection_, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) {
        return;
    }
    const XcbReply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 2)) {
        return;
    }
    // A trial: a server that refuses the memory (its policy, another machine's namespace) says so
    // once here, and not as an error to the toolkit at every put.
    const std::optional<int> trial = anonymousMemory(64);
    if (!trial) {
        return;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(connection_);
    const XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(connection_, xcb_shm_attach_fd_checked(connection_, segment, *trial, 1)));
    if (!refused) {
        xcb_shm_detach(connection_, segment);
        available_ = true;
    }
}

X11SharedMemoryPictures::~X11SharedMemoryPictures() {
    if (!memory_) {
        return;
    }
    // The toolkit may have closed its connection first; the server then let go of the memory
    // with it.
    if (toolkitXcbConnection() == connection_) {
        release(*memory_);
        xcb_flush(connection_);
    } else {
        munmap(memory_->mapped, memory_->bytes);
    }
}

bool X11SharedMemoryPictures::isFree(Memory& memory) const {
    if (!memory.readUntil) {
        return true;
    }
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection_, *memory.readUntil, &reply, &error) == 0) {
        return false;
    }
    std::free(reply);
    std::free(error);
    memory.readUntil.reset();
    return true;
}

void X11SharedMemoryPictures::release(Memory& memory) const {
    if (memory.readUntil) {
        xcb_discard_reply(connection_, *memory.readUntil);
    }
    // The server keeps its own mapping until it handles the detach, after every put sent before.
    xcb_shm_detach(connection_, memory.segment);
    munmap(memory.mapped, memory.bytes);
}

bool X11SharedMemoryPictures::put(xcb_drawable_t drawable, xcb_gcontext_t gc, std::uint8_t depth,
                                  const WindowPicture& picture) {
    if (!available_ || picture.pixels == nullptr || picture.width < 1 || picture.height < 1 ||
        picture.stride < picture.width || picture.stride > 0xFFFF || picture.height > 0xFFFF) {
        return false;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height) * 4;
    if (memory_ && (memory_->bytes < bytes || !isFree(*memory_))) {
        release(*memory_);
        memory_.reset();
    }
    if (!memory_) {
        const std::optional<int> descriptor = anonymousMemory(bytes);
        if (!descriptor) {
            return false;
        }
        void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, *descriptor, 0);
        if (mapped == MAP_FAILED) {
            close(*descriptor);
            return false;
        }
        memory_ = Memory{
            .segment = xcb_generate_id(connection_), .mapped = mapped, .bytes = bytes, .readUntil = {}};
        // xcb closes the descriptor once it is sent; the mapping keeps the memory.
        xcb_shm_attach_fd(connection_, memory_->segment, *descriptor, 1);
    }
    std::memcpy(memory_->mapped, picture.pixels, bytes);
    xcb_shm_put_image(connection_, drawable, gc, static_cast<std::uint16_t>(picture.stride),
                      static_cast<std::uint16_t>(picture.height), 0, 0,
                      static_cast<std::uint16_t>(picture.width), static_cast<std::uint16_t>(picture.height),
                      0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, memory_->segment, 0);
    // The server has read the memory once it answers this; nothing waits for the answer.
    memory_->readUntil = xcb_get_input_focus(connection_).sequence;
    return true;
}

}  // namespace glimmet

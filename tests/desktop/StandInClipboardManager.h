// A clipboard manager as the freedesktop convention has it: it owns CLIPBOARD_MANAGER and, asked for
// SAVE_TARGETS, fetches the clipboard's targets and text from their owner (a large text in INCR
// chunks, as the owner sends it), takes the clipboard over and answers. Its own X connection, on
// a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros break Qt headers that follow them.
#include <X11/Xlib.h>
#include <poll.h>

namespace glimmet::rig {

class StandInClipboardManager {
  public:
    StandInClipboardManager() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~StandInClipboardManager() {
        stop_ = true;
        thread_.join();
    }
    StandInClipboardManager(const StandInClipboardManager&) = delete;
    StandInClipboardManager& operator=(const StandInClipboardManager&) = delete;

    std::optional<std::string> savedText() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    std::vector<std::string> savedTargets() const {
        const std::lock_guard lock(mutex_);
        return targets_;
    }
    // The chunks the text came in after an INCR start, the empty end chunk not counted; 0 when it
    // came whole in one property.
    int textChunks() const {
        const std::lock_guard lock(mutex_);
        return textChunks_;
    }

  private:
    struct Fetched {
        std::string bytes;
        int chunks = 0;
    };

    void run() {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // The owner's chunks come as new values of the property.
        XSelectInput(display_, window_, PropertyChangeMask);
        manager_ = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "STANDIN_SAVED", False);
        incr_ = XInternAtom(display_, "INCR", False);
        XSetSelectionOwner(display_, manager_, window_, CurrentTime);
        XSync(display_, False);
        {
            const std::lock_guard lock(mutex_);
            ready_ = true;
        }
        changed_.notify_all();
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest && event.xselectionrequest.selection == manager_) {
                    save(event.xselectionrequest);
                }
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 20);
        }
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // Waits for an event of `type` on the manager's window; false once `deadline` passed.
    bool waitFor(int type, XEvent& event, std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            if (XCheckTypedWindowEvent(display_, window_, type, &event)) {
                return true;
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            poll(&descriptor, 1, 20);
            XEventsQueued(display_, QueuedAfterReading);
        }
        return false;
    }

    // The property's value, or nothing when it holds none; `type` says what it holds.
    std::optional<std::string> readProperty(bool remove, Atom& type) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property_, 0, 1 << 20, remove ? True : False,
                               AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
            return std::nullopt;
        }
        std::string bytes;
        if (data != nullptr) {
            bytes.assign(reinterpret_cast<const char*>(data),
                         count * static_cast<unsigned long>(format == 32 ? sizeof(long) : format / 8));
            XFree(data);
        }
        return bytes;
    }

    std::optional<Fetched> convert(const char* target) {
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, XInternAtom(display_, target, False), property_, window_,
                          CurrentTime);
        XFlush(display_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        XEvent event;
        if (!waitFor(SelectionNotify, event, deadline) || event.xselection.property == 0) {
            return std::nullopt;
        }
        Atom type = 0;
        std::optional<std::string> bytes = readProperty(false, type);
        if (!bytes) {
            return std::nullopt;
        }
        if (type != incr_) {
            XDeleteProperty(display_, window_, property_);
            return Fetched{std::move(*bytes), 0};
        }
        // INCR: the value named the size. Every notice queued so far came before the answer; the
        // chunks come one new value at a time, each after this side deleted the one before.
        while (XCheckTypedWindowEvent(display_, window_, PropertyNotify, &event)) {
        }
        XDeleteProperty(display_, window_, property_);
        XFlush(display_);
        Fetched fetched;
        while (waitFor(PropertyNotify, event, deadline)) {
            if (event.xproperty.atom != property_ || event.xproperty.state != PropertyNewValue) {
                continue;
            }
            std::optional<std::string> chunk = readProperty(true, type);
            XFlush(display_);
            if (!chunk) {
                return std::nullopt;
            }
            if (chunk->empty()) {
                return fetched;
            }
            fetched.bytes += *chunk;
            ++fetched.chunks;
        }
        return std::nullopt;
    }

    void save(const XSelectionRequestEvent& request) {
        std::vector<std::string> names;
        if (const auto atoms = convert("TARGETS")) {
            for (std::size_t i = 0; i + sizeof(long) <= atoms->bytes.size(); i += sizeof(long)) {
                long atom = 0;
                std::memcpy(&atom, atoms->bytes.data() + i, sizeof(long));
                if (char* name = XGetAtomName(display_, static_cast<Atom>(atom))) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
        }
        const std::optional<Fetched> text = convert("UTF8_STRING");
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = text ? request.property : 0;
        reply.time = request.time;
        // Kept before the reply: the program may look the moment it hears back.
        {
            const std::lock_guard lock(mutex_);
            targets_ = std::move(names);
            text_ = text ? std::optional<std::string>(text->bytes) : std::nullopt;
            textChunks_ = text ? text->chunks : 0;
        }
        XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::optional<std::string> text_;
    std::vector<std::string> targets_;
    int textChunks_ = 0;
    Display* display_ = nullptr;
    ::Window window_ = 0;
    Atom manager_ = 0;
    Atom clipboard_ = 0;
    Atom property_ = 0;
    Atom incr_ = 0;
};

}  // namespace glimmet::rig

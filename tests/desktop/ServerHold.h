// Another client's hold of the X server (a server grab), during which the server reads nothing
// from any other client: what this process sends waits in its socket until the hold ends.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/platform/linux/XcbReply.h"

namespace glimmet::rig {

class ServerHold {
  public:
    // Held once this returns. A caller held up by it cannot end it: a thread of its own lets go
    // after `limit` in any case, and says so.
    explicit ServerHold(std::chrono::seconds limit = std::chrono::seconds(10))
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            return;
        }
        xcb_grab_server(connection_.get());
        // Answered only once the grab is in effect.
        held_ = XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(
                    connection_.get(), xcb_get_input_focus(connection_.get()), nullptr)) != nullptr;
        guard_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            letGoByItself_ = !ended_.wait_for(lock, limit, [this] { return ending_; });
            xcb_ungrab_server(connection_.get());
            xcb_flush(connection_.get());
        });
    }
    ~ServerHold() {
        if (guard_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                ending_ = true;
            }
            ended_.notify_one();
            guard_.join();
        }
    }
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;

    bool isHeld() const { return held_; }
    // Whether the hold ran to its limit before it was ended.
    bool letGoByItself() {
        const std::lock_guard lock(mutex_);
        return letGoByItself_;
    }

  private:
    const XcbConnection connection_;
    bool held_ = false;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    bool letGoByItself_ = false;
    std::thread guard_;
};

}  // namespace glimmet::rig

#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/platform/WorkspacePort.h"
#include "app/platform/linux/WindowListRecord.h"

namespace glimmet {

// The window list kept by the X notices about it (see WindowListRecord), so that a capture's hit
// test, right after the release when the server is busiest, takes it without a round trip.
// A thread of its own owns the record's connections: it follows the notices as they come and reads
// the list again as soon as one drops the record, on nobody's path (the capture queue only waits
// for the server when the record does not hold, the main thread never). The record lives with
// that thread because only it can tell which notices it has read; the callers take a short lock to
// copy the list and look, without reading them, whether notices wait on its socket.
class X11WindowListWatch {
  public:
    // `devicePixelRatio`: as the workspace's, for the same bounds.
    explicit X11WindowListWatch(double devicePixelRatio);
    ~X11WindowListWatch();
    X11WindowListWatch(const X11WindowListWatch&) = delete;
    X11WindowListWatch& operator=(const X11WindowListWatch&) = delete;

    // The list as a read of the server would give it, by every notice delivered until now, when
    // the record holds and no notice waits unread; none otherwise (the caller reads it afresh).
    std::optional<std::optional<std::vector<WindowDescription>>> current();

  private:
    void run();

    const double devicePixelRatio_;
    // Wakes the thread to end.
    int wake_ = -1;
    std::atomic<bool> stopping_ = false;
    std::mutex lock_;
    // What follows is the thread's, read by the callers under the lock.
    std::optional<WindowListRecord> record_;
    // The thread has followed every notice it took off the socket and waits for the next.
    bool settled_ = false;
    // The socket the notices come on, -1 before it connects.
    int socket_ = -1;
    std::thread thread_;
};

}  // namespace glimmet

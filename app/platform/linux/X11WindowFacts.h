#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// libxcb's connection, named without its header.
struct xcb_connection_t;

namespace glimmet {

// What the window list and the frontmost application need to know of top-level windows, read on
// an X connection of its own with every request of a batch in flight at once: one wait for the
// server per batch instead of one per property and window (each wait grows while the server is
// busy with the window manager or the program the user just selected in).
class X11WindowFacts {
  public:
    struct Facts {
        std::vector<std::uint32_t> pids;  // _NET_WM_PID
        std::optional<std::string> gtkApplicationID;
        std::optional<std::string> kdeDesktopFile;
        // The class part of WM_CLASS, as Xlib's XGetClassHint gives it.
        std::optional<std::string> wmClass;
        // Its instance part.
        std::optional<std::string> wmInstance;
        // Read only with the placement.
        bool viewable = false;
        int width = 0;
        int height = 0;
        int rootX = 0;
        int rootY = 0;
        std::vector<std::uint32_t> states;        // _NET_WM_STATE
        std::vector<std::uint32_t> types;         // _NET_WM_WINDOW_TYPE
        std::vector<std::uint32_t> opacity;       // _NET_WM_WINDOW_OPACITY
        std::vector<std::uint32_t> frameExtents;  // _NET_FRAME_EXTENTS
    };

    X11WindowFacts();
    ~X11WindowFacts();
    X11WindowFacts(const X11WindowFacts&) = delete;
    X11WindowFacts& operator=(const X11WindowFacts&) = delete;

    bool isOpen() const;
    // One entry per window, none for a window that is gone. `withPlacement` adds the map state,
    // size, position on the root window, states, types, opacity and frame extents.
    std::vector<std::optional<Facts>> read(const std::vector<unsigned long>& windows, bool withPlacement);
    // How many requests it sent so far.
    std::uint64_t requestsSent() const { return requests_; }
    // The atom of a name, asked of the server once; XCB_ATOM_NONE where it cannot say.
    std::uint32_t atom(const char* name);

  private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::map<std::string, std::uint32_t> atoms_;
    std::uint64_t requests_ = 0;
};

}  // namespace glimmet

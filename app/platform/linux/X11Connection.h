#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationIdentity.h"

// Xlib's display, named without its header: its macros (Bool, Status, None) clash with Qt's.
struct _XDisplay;

namespace glimmet {

// A connection of its own to the default X display, closed with it, and the window property reads
// the X11 backends share. Windows and atoms are Xlib's XIDs.
class X11Connection {
  public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* handle() const { return handle_; }
    bool isOpen() const { return handle_ != nullptr; }

    unsigned long atom(const char* name) const;
    // A 32-bit property of `type`, at most `length` items; empty when missing or of another format.
    std::vector<unsigned long> cardinals(unsigned long window, const char* name, unsigned long type,
                                         long length = 4096) const;
    // An 8-bit property; none when missing or empty.
    std::optional<std::string> text(unsigned long window, const char* name) const;
    // The process of the local client that created `window`, as the X server knows it; 0 when the
    // server cannot tell (a remote client, no X-Resource extension).
    std::int32_t creatorPID(unsigned long window) const;
    // The processes of every local client of the server, as it knows them; empty when it cannot
    // tell.
    std::vector<std::int32_t> clientPIDs() const;
    // What the window says about its application: its GTK and KDE names, the Flatpak sandbox of
    // `pid` (when above 0) and the class part of WM_CLASS.
    ApplicationIdentity::WindowClues windowClues(unsigned long window, std::int64_t pid) const;
    // The application id of the Flatpak sandbox `pid` runs in; none outside one.
    static std::optional<std::string> flatpakID(std::int64_t pid);

  private:
    // The processes the server knows for the clients `window` names (0: every client).
    std::vector<std::int32_t> processesOf(unsigned long window) const;

    _XDisplay* handle_;
};

}  // namespace glimmet

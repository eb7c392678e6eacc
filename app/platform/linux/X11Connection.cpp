/*
 * Wraps an Xlib display connection and reads from it what identifies a window's application.
 * windowClues() gathers window properties through text(), the class hint, and details from /proc
 * for a given process, while creatorPID() and clientPIDs() both rest on processesOf(). The members
 * that query the server hand handle_ to Xlib as it is, so isOpen() has to be checked first;
 * flatpakID() needs no display.
 */
#include "app/platform/linux/X11Connection.h"

#include "core/support/TextFile.h"

// Xlib after everything else: its macros (Bool, Status, None) clash with Qt's headers.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
// clang-format on

namespace glimmet {

X11Connection::X11Connection() : handle_(XOpenDisplay(nullptr)) {}

X11Connection::~X11Connection() {
    if (handle_ != nullptr) {
        XCloseDisplay(handle_);
    }
}

// False lets the server create a missing name, so a valid atom does not mean that a window has
// such a property.
unsigned long X11Connection::atom(const char* name) const {
    return XInternAtom(handle_, name, False);
}

std::vector<unsigned long> X11Connection::cardinals(unsigned long window, const char* name,
                                                    unsigned long type, long length) const {
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(handle_, window, atom(name), 0, length, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out 32-bit items as unsigned long, 8 bytes each on 64-bit Linux, so the data
        // is read as longs. A property of another type comes back with count 0.
        if (format == 32) {
            const auto* items = reinterpret_cast<unsigned long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

std::optional<std::string> X11Connection::text(unsigned long window, const char* name) const {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> value;
    // The length counts 4-byte units, so at most 4096 bytes are read and a longer text is cut. Any
    // 8-bit type is accepted, its bytes unconverted.
    if (XGetWindowProperty(handle_, window, atom(name), 0, 1024, False, AnyPropertyType, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8 && count > 0) {
            value = std::string(reinterpret_cast<char*>(data), count);
        }
        XFree(data);
    }
    return value;
}

std::vector<std::int32_t> X11Connection::processesOf(unsigned long window) const {
    int major = 0, minor = 0;
    // Client ids need X-Resource 1.2: 1.1 is turned away, 1.2 and 2.0 pass. The first call only
    // fills the variables with event and error bases, which the version then overwrites.
    if (XResQueryExtension(handle_, &major, &minor) == 0 || XResQueryVersion(handle_, &major, &minor) == 0 ||
        major < 1 || (major == 1 && minor < 2)) {
        return {};
    }
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(handle_, 1, &spec, &count, &ids) != Success) {
        return {};
    }
    std::vector<std::int32_t> pids;
    for (long i = 0; i < count; ++i) {
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID) {
            pids.push_back(static_cast<std::int32_t>(XResGetClientPid(&ids[i])));
        }
    }
    XResClientIdsDestroy(count, ids);
    return pids;
}

std::int32_t X11Connection::creatorPID(unsigned long window) const {
    const auto pids = processesOf(window);
    // The last entry counts if there are several; an empty list or a value that is not positive
    // gives 0.
    const std::int32_t pid = pids.empty() ? 0 : pids.back();
    return pid > 0 ? pid : 0;
}

// A process with two connections to the server is listed twice.
std::vector<std::int32_t> X11Connection::clientPIDs() const {
    return processesOf(0);
}

ApplicationIdentity::WindowClues X11Connection::windowClues(unsigned long window, std::int64_t pid) const {
    ApplicationIdentity::WindowClues clues;
    clues.gtkApplicationID = text(window, "_GTK_APPLICATION_ID");
    clues.kdeDesktopFile = text(window, "_KDE_NET_WM_DESKTOP_FILE");
    clues.flatpakID = flatpakID(pid);
    if (pid > 0) {
        // The kernel ends comm with a newline: "bash\n" becomes "bash". An unreadable file gives
        // an empty name, and processName stays unset.
        auto name = TextFile::read("/proc/" + std::to_string(pid) + "/comm").value_or("");
        while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
            name.pop_back();
        }
        if (!name.empty()) {
            clues.processName = std::move(name);
        }
    }
    XClassHint hint{};
    // Xlib allocates both strings separately, so each is copied and freed by itself.
    if (XGetClassHint(handle_, window, &hint) != 0) {
        if (hint.res_class != nullptr) {
            clues.wmClass = std::string(hint.res_class);
            XFree(hint.res_class);
        }
        if (hint.res_name != nullptr) {
            clues.wmInstance = std::string(hint.res_name);
            XFree(hint.res_name);
        }
    }
    return clues;
}

std::optional<std::string> X11Connection::flatpakID(std::int64_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto info = TextFile::read("/proc/" + std::to_string(pid) + "/root/.flatpak-info").value_or("");
    // The newline in the pattern ties the key to the start of a line. In
    // "[Application]\nname=org.example.App\n" it is found at 13, the value starts at 19 and the
    // next newline is at 34, which leaves 15 characters. Without a closing newline substr() stops
    // at the end of the text.
    const auto name = info.find("\nname=");
    if (name == std::string::npos) {
        return std::nullopt;
    }
    const auto start = name + 6;
    return info.substr(start, info.find('\n', start) - start);
}

}  // namespace glimmet

/*
 * Reads a selection by asking its owner to write each target into a property of a window of our
 * own and collecting the bytes there. itemTypes() and data() learn what is offered from targets(),
 * and data() turns to legacyText() when the owner lacks the UTF-8 type; all of them convert
 * through fetch(), which applies the time and byte limits. A Connection can serve several
 * readings, so its mutex is held for a whole fetch and again for later Xlib calls. The mutex is
 * not recursive: whoever calls fetch() must not hold it.
 */
#include "app/platform/linux/X11SelectionReading.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <mutex>

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "app/platform/linux/X11WindowEventWait.h"

namespace glimmet {

namespace {

constexpr const char* utf8TextType = "text/plain;charset=utf-8";

// Targets that describe the transfer rather than the content, and the legacy text encodings
// that the UTF-8 type stands for.
bool isProtocolTarget(const std::string& name) {
    // Names are compared exactly. A plain text/plain is not among them, so itemTypes() passes it
    // on as a type of its own.
    static const char* const names[] = {
        "TARGETS",          "MULTIPLE",    "TIMESTAMP", "SAVE_TARGETS", "DELETE",       "INSERT_PROPERTY",
        "INSERT_SELECTION", "UTF8_STRING", "STRING",    "TEXT",         "COMPOUND_TEXT"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// Text targets older than UTF8_STRING, asked for in this order when it is missing.
constexpr const char* legacyTextTargets[] = {"UTF8_STRING", "COMPOUND_TEXT", "STRING", "TEXT"};

bool offersTarget(const std::vector<std::string>& names, const char* target) {
    return std::find(names.begin(), names.end(), target) != names.end();
}

std::string utf8FromLatin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Compound text through Xlib's converters; plain Latin-1 (no escape sequences) needs none.
std::optional<std::string> utf8FromCompoundText(Display* display, const std::string& bytes) {
    // XTextProperty takes a pointer to writable bytes, hence the copy, which has to live until the
    // conversion returns.
    std::string copy = bytes;
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()),
                           XInternAtom(display, "COMPOUND_TEXT", False), 8, copy.size()};
    char** list = nullptr;
    int count = 0;
    const int converted = Xutf8TextPropertyToTextList(display, &property, &list, &count);
    // A positive result counts characters that could not be converted and still comes with a list;
    // only negative values are errors. Several strings in the list are joined without a separator.
    if (converted >= Success && list != nullptr) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += list[i];
        }
        XFreeStringList(list);
        return out;
    }
    if (bytes.find('\x1b') == std::string::npos) {
        return utf8FromLatin1(bytes);
    }
    // Bytes with escape sequences would turn into garbage if read as Latin-1. Giving none lets
    // legacyText() try the next target.
    return std::nullopt;
}

}  // namespace

struct X11SelectionReading::Connection {
    // One read at a time, from whichever thread makes it.
    std::mutex lock;
    // Stays null when the display cannot be opened, which the destructor checks because connect()
    // then drops the half-made connection.
    Display* display = nullptr;
    ::Window window = 0;
    Atom selection = 0;
    // Every answer is written to this one property, so what an abandoned request left there must
    // be cleared before the next request.
    Atom property = 0;
    Atom incr = 0;

    ~Connection() {
        if (display != nullptr) {
            if (window != 0) {
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
        }
    }

    // Answers of requests given up on may still come: they must not pass for the next one's.
    void dropLateAnswers() {
        // The round trip brings the events the server has already sent into the local queue, where
        // the loop below can remove them.
        XSync(display, False);
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, SelectionNotify, &event) ||
               XCheckTypedWindowEvent(display, window, PropertyNotify, &event)) {
        }
        XDeleteProperty(display, window, property);
    }

    // Waits for an event of `type` on the window that `accept` takes, until the deadline.
    template <typename Accept>
    bool waitFor(int type, std::chrono::steady_clock::time_point deadline, XEvent& event, Accept accept) {
        return waitForWindowEvent(display, window, type, deadline, event, accept);
    }
};

std::shared_ptr<X11SelectionReading::Connection> X11SelectionReading::connect(const char* selection) {
    auto connection = std::make_shared<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        return nullptr;
    }
    Display* display = connection->display;
    connection->selection = XInternAtom(display, selection, False);
    connection->property = XInternAtom(display, "GLIMMET_SELECTION", False);
    connection->incr = XInternAtom(display, "INCR", False);
    connection->window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    // The mask is needed for the PropertyNotify events that announce the chunks of a large
    // transfer. SelectionNotify is sent straight to the requestor and needs no mask.
    XSelectInput(display, connection->window, PropertyChangeMask);
    XSync(display, False);
    return connection;
}

X11SelectionReading::X11SelectionReading(std::shared_ptr<Connection> connection, ClipboardReadLimits limits)
    : connection_(std::move(connection)), limits_(limits) {}

X11SelectionReading::~X11SelectionReading() = default;

// The clock starts at the first call, not at construction, and is not restarted. With a limit of
// 500 ms, a first fetch that takes 300 ms leaves 200 ms for all that follow.
std::chrono::steady_clock::time_point X11SelectionReading::deadline() {
    if (!deadline_) {
        deadline_ = std::chrono::steady_clock::now() + limits_.time;
    }
    return *deadline_;
}

X11SelectionReading::Fetch X11SelectionReading::fetch(const std::string& target, std::string& out,
                                                      std::string* replyType) {
    if (exceeded_ || !connection_) {
        return Fetch::failed;
    }
    // Taken before the lock, so time spent waiting for another read on the same connection counts
    // against this one's limit.
    const auto until = deadline();
    const std::lock_guard guard(connection_->lock);
    Display* display = connection_->display;
    const ::Window window = connection_->window;
    const Atom property = connection_->property;
    connection_->dropLateAnswers();
    const Atom targetAtom = XInternAtom(display, target.c_str(), False);
    XConvertSelection(display, connection_->selection, targetAtom, property, window, CurrentTime);
    XFlush(display);

    // Setting exceeded_ also ends the reading: later fetches fail at their first check, without a
    // request.
    const auto outOfTime = [&] {
        exceeded_ = ClipboardReadLimit::time;
        return Fetch::failed;
    };
    // XGetWindowProperty deletes a property only when it was read to its end, so a value that was
    // cut short has to be deleted here.
    const auto tooLarge = [&] {
        exceeded_ = ClipboardReadLimit::size;
        XDeleteProperty(display, window, property);
        return Fetch::failed;
    };
    XEvent event;
    if (!connection_->waitFor(SelectionNotify, until, event, [&](const XEvent& e) {
            return e.xselection.requestor == window && e.xselection.target == targetAtom;
        })) {
        return outOfTime();
    }
    // An answer without a property is a refusal, which also comes when nobody owns the selection.
    // It is no failure: the caller may go on to another target.
    if (event.xselection.property == 0) {
        return Fetch::absent;
    }
    // Reads and deletes the property; format-32 items arrive as longs and leave as 4 bytes each.
    // Nothing beyond what is left of the budget is taken.
    const auto readProperty = [&](Atom& type, std::string& bytes, bool& fits) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is asked in units of 4 bytes, one more than the budget fills. With 10 bytes
        // left that is 10 / 4 + 1 = 3 units, so up to 12 bytes: a value of 11 arrives whole and is
        // caught by the sum below, a longer one by `after`. The inner min keeps the unsigned
        // subtraction from wrapping.
        const std::size_t left = limits_.bytes - std::min(limits_.bytes, bytesRead_);
        const long units = static_cast<long>(std::min<std::size_t>(left / 4 + 1, LONG_MAX / 4));
        if (XGetWindowProperty(display, window, property, 0, units, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success) {
            return false;
        }
        if (format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                const auto value = static_cast<std::uint32_t>(values[i]);
                bytes.append(reinterpret_cast<const char*>(&value), 4);
            }
        } else if (data != nullptr) {
            bytes.append(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
        }
        if (data != nullptr) {
            XFree(data);
        }
        fits = after == 0 && bytesRead_ + bytes.size() <= limits_.bytes;
        return true;
    };
    Atom type = 0;
    std::string bytes;
    bool fits = true;
    if (!readProperty(type, bytes, fits)) {
        return Fetch::failed;
    }
    const auto noteType = [&](Atom answered) {
        if (replyType == nullptr || answered == 0) {
            return;
        }
        if (char* name = XGetAtomName(display, answered)) {
            *replyType = name;
            XFree(name);
        }
    };
    // Any type but INCR means the whole content is already here. For INCR, the read above has also
    // deleted the property, which is the owner's signal to send the first chunk.
    if (type != connection_->incr) {
        if (!fits) {
            return tooLarge();
        }
        noteType(type);
        bytesRead_ += bytes.size();
        out = std::move(bytes);
        return Fetch::ok;
    }
    // Large content comes in chunks, each announced by a new value of the property. The owner
    // names a lower bound of the size first.
    if (bytes.size() >= 4) {
        std::uint32_t announced = 0;
        std::copy_n(bytes.data(), 4, reinterpret_cast<char*>(&announced));
        // Refuses before any chunk is taken: with a limit of 1000 bytes and 400 already read, an
        // announced 700 makes 1100. A smaller announcement proves nothing, so the loop below keeps
        // counting.
        if (bytesRead_ + announced > limits_.bytes) {
            return tooLarge();
        }
    }
    out.clear();
    while (true) {
        if (!connection_->waitFor(PropertyNotify, until, event, [&](const XEvent& e) {
                return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            })) {
            return outOfTime();
        }
        std::string chunk;
        if (!readProperty(type, chunk, fits)) {
            return Fetch::failed;
        }
        // Must come before the test for an empty chunk: a property that is gone also gives no
        // bytes, and would pass for the end of the transfer. The real end is a property that
        // exists, with a type, and is empty.
        if (type == 0) {
            continue;  // a notice from before the transfer began: the property is gone already
        }
        if (chunk.empty()) {
            // Chunks are charged to the budget only here, at the end, so the loop has to add
            // out.size() itself when it checks the limit.
            bytesRead_ += out.size();
            return Fetch::ok;
        }
        // INCR was only the type of the announcement; the type of the content comes with the first
        // chunk that holds bytes.
        if (out.empty()) {
            noteType(type);
        }
        out += chunk;
        if (!fits || bytesRead_ + out.size() > limits_.bytes) {
            return tooLarge();
        }
    }
}

std::optional<std::vector<std::string>> X11SelectionReading::targets() {
    // Only a successful answer is kept, so a failed request leaves targets_ empty and the next
    // call asks again, unless a limit was exceeded.
    if (targets_) {
        return targets_;
    }
    std::string bytes;
    const Fetch result = fetch("TARGETS", bytes);
    if (result == Fetch::failed) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    if (result == Fetch::absent) {
        // An owner from before TARGETS: it can only give text.
        names.push_back("UTF8_STRING");
        names.push_back("STRING");
    } else {
        const std::lock_guard guard(connection_->lock);
        // Each target is a 4-byte atom, as fetch() packs format-32 items. An incomplete tail is
        // ignored: 10 bytes give the atoms at 0 and 4, and the last two bytes are left.
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            std::uint32_t value = 0;
            std::copy_n(bytes.data() + at, 4, reinterpret_cast<char*>(&value));
            if (char* name = XGetAtomName(connection_->display, value)) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    targets_ = std::move(names);
    return targets_;
}

std::optional<std::vector<std::vector<std::string>>> X11SelectionReading::itemTypes() {
    const auto names = targets();
    if (!names) {
        return std::nullopt;
    }
    std::vector<std::string> types;
    // Any older text target stands for the UTF-8 type, which then comes first. An owner offering
    // TARGETS, STRING and text/html yields text/plain;charset=utf-8 and text/html; data() must be
    // able to serve the type added here.
    const bool offersText = std::any_of(std::begin(legacyTextTargets), std::end(legacyTextTargets),
                                        [&](const char* target) { return offersTarget(*names, target); });
    if (offersText && !offersTarget(*names, utf8TextType)) {
        types.push_back(utf8TextType);
    }
    for (const std::string& name : *names) {
        if (!isProtocolTarget(name) && std::find(types.begin(), types.end(), name) == types.end()) {
            types.push_back(name);
        }
    }
    // An owner with nothing but protocol targets gives an empty list of items, as distinct from
    // none, which means the targets could not be read.
    if (types.empty()) {
        return std::vector<std::vector<std::string>>{};
    }
    return std::vector<std::vector<std::string>>{types};
}

ClipboardDataRead X11SelectionReading::data(std::size_t item, const std::string& type) {
    // A selection is presented as a single item, so any other index has no data.
    if (item != 0) {
        return {};
    }
    if (type == utf8TextType) {
        const auto names = targets();
        if (!names) {
            return ClipboardDataRead{std::nullopt, true};
        }
        // The type may be one that itemTypes() added and the owner does not know by name, in which
        // case the text has to come from an older target.
        if (!offersTarget(*names, utf8TextType)) {
            return legacyText(*names);
        }
    }
    std::string bytes;
    switch (fetch(type, bytes)) {
        case Fetch::ok:
            return ClipboardDataRead{std::move(bytes), false};
        case Fetch::absent:
            return {};
        case Fetch::failed:
            break;
    }
    return ClipboardDataRead{std::nullopt, true};
}

// Tries the older targets in their fixed order, whatever order the owner lists them in, and
// returns the first that gives text. A refused target moves on to the next; a failed fetch ends
// the search.
ClipboardDataRead X11SelectionReading::legacyText(const std::vector<std::string>& names) {
    for (const char* target : legacyTextTargets) {
        if (!offersTarget(names, target)) {
            continue;
        }
        std::string bytes;
        std::string answered;
        switch (fetch(target, bytes, &answered)) {
            case Fetch::failed:
                return ClipboardDataRead{std::nullopt, true};
            case Fetch::absent:
                continue;
            case Fetch::ok:
                // Leaves only the switch, towards the decoding below, whereas `continue` in the
                // case above goes on with the loop.
                break;
        }
        // TEXT lets the owner choose: the type of its answer names the encoding.
        if (answered == "STRING") {
            return ClipboardDataRead{utf8FromLatin1(bytes), false};
        }
        if (answered == "COMPOUND_TEXT") {
            // fetch() has released the lock by now, and the conversion uses the shared display
            // again.
            const std::lock_guard guard(connection_->lock);
            if (auto text = utf8FromCompoundText(connection_->display, bytes)) {
                return ClipboardDataRead{std::move(*text), false};
            }
            continue;
        }
        // Bytes answered under any other type name, UTF8_STRING among them, are passed on
        // unchanged.
        return ClipboardDataRead{std::move(bytes), false};
    }
    return {};
}

}  // namespace glimmet

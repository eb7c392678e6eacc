/*
 * Reads, writes and watches one X selection over a display connection of its own. Owner changes
 * arrive as XFixes events, which readEvents() turns into a count, either when the notifier fires
 * or when changeCount() forces a round trip. Content this program owns is read straight from Qt's
 * clipboard, while another program's content is fetched by converting the selection, with a time
 * limit. Writes go through Qt's clipboard and are counted once. Without a connection the public
 * methods report nothing to read and refuse to write.
 */
#include "app/platform/linux/X11Pasteboard.h"

#include <poll.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <algorithm>
#include <climits>

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace glimmet {

namespace {

constexpr std::size_t maximumSelectionBytes = 64u << 20;
constexpr const char* utf8TextType = "text/plain;charset=utf-8";

// Targets that describe the transfer rather than the content, and the legacy text encodings
// that the UTF-8 type stands for.
bool isProtocolTarget(const std::string& name) {
    static const char* const names[] = {
        "TARGETS",          "MULTIPLE",    "TIMESTAMP", "SAVE_TARGETS", "DELETE",       "INSERT_PROPERTY",
        "INSERT_SELECTION", "UTF8_STRING", "STRING",    "TEXT",         "COMPOUND_TEXT"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

QClipboard::Mode clipboardMode(X11Pasteboard::Selection selection) {
    return selection == X11Pasteboard::Selection::clipboard ? QClipboard::Clipboard : QClipboard::Selection;
}

}  // namespace

struct X11Pasteboard::Connection {
    Display* display = nullptr;
    ::Window window = 0;
    Atom selection = 0;
    Atom property = 0;
    Atom incr = 0;
    // The server assigns extension event numbers at run time, so an event's type is compared with
    // this base plus XFixesSelectionNotify.
    int xfixesEventBase = 0;
    // The owner window of the program's last write (Qt's clipboard window), or 0.
    ::Window ownWindow = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        // The notifier watches the display's descriptor, so it must go before XCloseDisplay closes
        // that. The checks below let a connection whose setup stopped halfway be destroyed too.
        notifier.reset();
        if (display != nullptr) {
            if (window != 0) {
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
        }
    }

    // Waits for an event of `type` on the window that `accept` takes, until the deadline.
    template <typename Accept>
    bool waitFor(int type, std::chrono::steady_clock::time_point deadline, XEvent& event, Accept accept) {
        // Takes only events of the given type off Xlib's queue: those `accept` refuses are
        // dropped, and other types, such as owner changes, stay queued for readEvents(). The queue
        // is looked at before the clock, so an answer that has already arrived is taken even when
        // the deadline has passed.
        while (true) {
            while (XCheckTypedWindowEvent(display, window, type, &event)) {
                if (accept(event)) {
                    return true;
                }
            }
            // Rounded up, so that a rest of 0.4 ms polls for 1 ms; rounded down it would be 0 and
            // end the wait early.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
            if (poll(&descriptor, 1, static_cast<int>(left.count())) > 0) {
                // Moves what arrived from the socket into Xlib's queue, where the next pass looks
                // for it.
                XEventsQueued(display, QueuedAfterReading);
            }
        }
    }
};

X11Pasteboard::X11Pasteboard(Selection selection, std::chrono::milliseconds readTimeout)
    : selection_(selection), readTimeout_(readTimeout) {
    // Held locally until everything is set up: an early return closes the display again and leaves
    // connection_ null, which the other methods test for.
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) {
        return;
    }
    Display* display = connection->display;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &connection->xfixesEventBase, &errorBase)) {
        return;
    }
    connection->selection =
        XInternAtom(display, selection == Selection::clipboard ? "CLIPBOARD" : "PRIMARY", False);
    connection->property = XInternAtom(display, "GLIMMET_SELECTION", False);
    connection->incr = XInternAtom(display, "INCR", False);
    const ::Window root = DefaultRootWindow(display);
    connection->window = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    // Without this mask the window would get no PropertyNotify, which fetch() waits for when
    // content comes in chunks. SelectionNotify needs no mask.
    XSelectInput(display, connection->window, PropertyChangeMask);
    // The three masks cover a new owner as well as an owner lost because its window was destroyed
    // or its client disconnected, so content that vanishes counts as a change too.
    XFixesSelectSelectionInput(display, root, connection->selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(display, False);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    // Capturing `this` is sound because the notifier belongs to connection_ and so is destroyed
    // with this object.
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, [this] { readEvents(false); });
    connection_ = std::move(connection);
}

X11Pasteboard::~X11Pasteboard() = default;

void X11Pasteboard::readEvents(bool absorbOwnWrite) {
    if (!connection_) {
        return;
    }
    Display* display = connection_->display;
    // XPending counts events already in Xlib's queue as well as those on the socket, so owner
    // changes that fetch() pulled in while waiting are counted here. Events of other types are
    // thrown away, so this must not run between a conversion request and its answer.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != connection_->xfixesEventBase + XFixesSelectionNotify) {
            continue;  // late answers of reads that gave up
        }
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection != connection_->selection) {
            continue;
        }
        // With absorbOwnWrite, notices naming the window of the last write are skipped, and those
        // naming another owner still count. ownWindow must therefore be up to date before the
        // call.
        if (absorbOwnWrite && notify.owner == connection_->ownWindow) {
            continue;  // counted once by the write itself
        }
        ++count_;
    }
}

std::int64_t X11Pasteboard::changeCount() {
    if (connection_) {
        // Every owner change the server made so far is in the queue after a round trip.
        XSync(connection_->display, False);
        readEvents(false);
    }
    return count_;
}

bool X11Pasteboard::ownedByThisProgram() {
    // The test for 0 matters: a selection without an owner also reports 0, and the comparison
    // below would then claim it for this program.
    return connection_ && connection_->ownWindow != 0 &&
           XGetSelectionOwner(connection_->display, connection_->selection) == connection_->ownWindow;
}

// Asks the selection's owner to convert the content to `target` and store it in this window's
// property. `absent` means the conversion was refused, `failed` that no usable answer came in
// time; after `failed`, `out` may hold part of the content. Blocks the calling thread while it
// waits.
X11Pasteboard::Fetch X11Pasteboard::fetch(const std::string& target, std::string& out) {
    Display* display = connection_->display;
    const ::Window window = connection_->window;
    const Atom property = connection_->property;
    const Atom targetAtom = XInternAtom(display, target.c_str(), False);
    // Clears what an abandoned read may have left, so that it is not taken for the new answer.
    XDeleteProperty(display, window, property);
    XConvertSelection(display, connection_->selection, targetAtom, property, window, CurrentTime);
    XFlush(display);
    // Limits the wait for the first answer. The waits for chunks share one later limit, a further
    // timeout on, rather than starting afresh: with 500 ms, they end 1000 ms after the start
    // however many chunks came.
    const auto deadline = std::chrono::steady_clock::now() + readTimeout_;

    XEvent event;
    if (!connection_->waitFor(SelectionNotify, deadline, event, [&](const XEvent& e) {
            // Matching the target passes over a late answer to an earlier request for a different
            // one.
            return e.xselection.requestor == window && e.xselection.target == targetAtom;
        })) {
        return Fetch::failed;
    }
    if (event.xselection.property == 0) {
        return Fetch::absent;
    }
    // Reads and deletes the property; format-32 items arrive as longs and leave as 4 bytes each.
    const auto readProperty = [&](Atom& type, std::string& bytes) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is given in 4-byte units, so this asks for the whole property at once. True
        // deletes it after the read, which is also how the owner of chunked content learns that it
        // may send more.
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success) {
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
        return true;
    };
    Atom type = 0;
    std::string bytes;
    if (!readProperty(type, bytes)) {
        return Fetch::failed;
    }
    if (type != connection_->incr) {
        out = std::move(bytes);
        return Fetch::ok;
    }
    // Large content comes in chunks, each announced by a new value of the property.
    out.clear();
    while (true) {
        if (!connection_->waitFor(PropertyNotify, deadline + readTimeout_, event, [&](const XEvent& e) {
                return e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            })) {
            return Fetch::failed;
        }
        std::string chunk;
        if (!readProperty(type, chunk)) {
            return Fetch::failed;
        }
        if (chunk.empty()) {
            return Fetch::ok;
        }
        out += chunk;
        // Checked after the append, so `out` can pass 64 MiB by up to one chunk before the read is
        // given up.
        if (out.size() > maximumSelectionBytes) {
            return Fetch::failed;
        }
    }
}

std::optional<std::vector<std::string>> X11Pasteboard::targets() {
    // The count is taken before the fetch. If the owner changes while the list is being read, the
    // next call sees a higher count and asks again instead of using the stored list. A failed
    // fetch stores nothing, so it is retried as well.
    const std::int64_t count = changeCount();
    if (targetsCount_ == count) {
        return targets_;
    }
    std::string bytes;
    const Fetch result = fetch("TARGETS", bytes);
    if (result == Fetch::failed) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    if (result == Fetch::absent) {
        names.push_back("UTF8_STRING");  // an owner from before TARGETS: it can only give text
    } else {
        std::vector<Atom> atoms;
        // fetch() packs each atom into 4 bytes whatever the size of a long, so 12 bytes give three
        // atoms. A tail shorter than 4 bytes is ignored.
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
            std::uint32_t value = 0;
            std::copy_n(bytes.data() + at, 4, reinterpret_cast<char*>(&value));
            atoms.push_back(value);
        }
        for (const Atom atom : atoms) {
            if (char* name = XGetAtomName(connection_->display, atom)) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    targets_ = std::move(names);
    targetsCount_ = count;
    return targets_;
}

std::optional<std::vector<std::vector<std::string>>> X11Pasteboard::itemTypes() {
    // An empty list means there is nothing to offer, while nullopt further down means that the
    // owner did not answer.
    if (!connection_ || XGetSelectionOwner(connection_->display, connection_->selection) == 0) {
        return std::vector<std::vector<std::string>>{};
    }
    std::vector<std::string> types;
    // Qt answers requests for its own selection on this thread, so a fetch here would block the
    // very thread that has to reply.
    if (ownedByThisProgram()) {
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(clipboardMode(selection_))) {
            for (const QString& format : mime->formats()) {
                types.push_back(format.toStdString());
            }
        }
        return std::vector<std::vector<std::string>>{types};
    }
    const auto names = targets();
    if (!names) {
        return std::nullopt;
    }
    const bool offersUtf8 = std::find(names->begin(), names->end(), "UTF8_STRING") != names->end();
    const bool offersUtf8Type = std::find(names->begin(), names->end(), utf8TextType) != names->end();
    // Text offered only as UTF8_STRING is listed under the MIME name, which data() maps back.
    // TARGETS, UTF8_STRING and image/png become the UTF-8 text type followed by image/png. An
    // owner that names the MIME type itself keeps its own order.
    if (offersUtf8 && !offersUtf8Type) {
        types.push_back(utf8TextType);
    }
    for (const std::string& name : *names) {
        if (!isProtocolTarget(name) && std::find(types.begin(), types.end(), name) == types.end()) {
            types.push_back(name);
        }
    }
    if (types.empty()) {
        return std::vector<std::vector<std::string>>{};
    }
    return std::vector<std::vector<std::string>>{types};
}

Pasteboard::DataRead X11Pasteboard::data(std::size_t item, const std::string& type) {
    if (!connection_ || item != 0) {
        return {};
    }
    if (ownedByThisProgram()) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(clipboardMode(selection_));
        const QString format = QString::fromStdString(type);
        if (mime == nullptr || !mime->hasFormat(format)) {
            return {};
        }
        const QByteArray bytes = mime->data(format);
        return DataRead{std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), false};
    }
    std::string target = type;
    if (type == utf8TextType) {
        // The UTF-8 type may be one that itemTypes() put in for UTF8_STRING, so the owner's list
        // decides which target to ask for. If that list cannot be read, the result is a failure
        // rather than missing content.
        const auto names = targets();
        if (!names) {
            return DataRead{std::nullopt, true};
        }
        if (std::find(names->begin(), names->end(), utf8TextType) == names->end()) {
            target = "UTF8_STRING";
        }
    }
    std::string bytes;
    switch (fetch(target, bytes)) {
        case Fetch::ok:
            return DataRead{std::move(bytes), false};
        case Fetch::absent:
            return {};
        case Fetch::failed:
            break;
    }
    // The true flag sets a failed read apart from a type the owner does not have, for which the
    // empty DataRead is returned.
    return DataRead{std::nullopt, true};
}

// The order keeps the count right: earlier changes are counted first, then the selection is set,
// ownWindow is updated, the write's own notices are absorbed and one is added. From 7, with one
// unseen change by another program, the count goes to 8 and then to 9.
bool X11Pasteboard::write(const std::vector<PasteboardItem>& items) {
    if (!connection_) {
        return false;
    }
    Display* display = connection_->display;
    changeCount();  // what others did before counts as theirs
    bool written = false;
    if (items.empty()) {
        XSetSelectionOwner(display, connection_->selection, 0, CurrentTime);
        XSync(display, False);
        // Set before readEvents() runs: the notice of the clearing names owner 0 and is absorbed
        // because it equals this.
        connection_->ownWindow = 0;
        written = XGetSelectionOwner(display, connection_->selection) == 0;
    } else {
        // An X selection holds one item.
        auto mime = std::make_unique<QMimeData>();
        for (const auto& [type, bytes] : items.front()) {
            if (type == utf8TextType) {
                // Also stored as Qt's plain text, from which Qt offers the older X text targets
                // such as UTF8_STRING; the exact type is added below like the others.
                mime->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
            }
            mime->setData(QString::fromStdString(type),
                          QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
        // Qt's clipboard takes ownership of the data, hence the release().
        QGuiApplication::clipboard()->setMimeData(mime.release(), clipboardMode(selection_));
        XSync(display, False);
        // Qt sets the owner over its own connection, so the server is asked which window it used.
        // ownedByThisProgram() compares later owners with this one.
        connection_->ownWindow = XGetSelectionOwner(display, connection_->selection);
        written = connection_->ownWindow != 0;
    }
    readEvents(true);
    ++count_;
    return written;
}

}  // namespace glimmet

#include "app/platform/linux/X11Clipboard.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QString>
#include <algorithm>

#include "app/platform/InProcessClipboardReading.h"
#include "app/platform/ServerTime.h"
#include "app/platform/linux/QuitDeadline.h"
#include "app/platform/linux/ToolkitXcbConnection.h"
#include "app/platform/linux/X11ClipboardHandOver.h"
#include "app/platform/linux/X11IncrTransfers.h"
#include "app/platform/linux/X11SelectionContent.h"

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

namespace glimmet {

namespace {

constexpr const char* utf8TextType = "text/plain;charset=utf-8";
// Requests of other programs answered in one turn of the event loop.
constexpr int requestsPerTurn = 64;

// The largest piece of content sent in one property; more goes in INCR chunks.
std::size_t chunkBytes(Display* display) {
    const long units =
        XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
    return X11IncrTransfers::chunkBytesFor(static_cast<std::uint64_t>(std::max(units, 0L)));
}

}  // namespace

struct X11Clipboard::Connection {
    Display* display = nullptr;
    ::Window window = 0;
    Atom selection = 0;
    Atom property = 0;
    Atom incr = 0;
    int xfixesEventBase = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // What this program put there, while it owns the selection.
    struct Owned {
        ClipboardItem item;
        Time time = CurrentTime;
    };
    std::optional<Owned> owned;
    // Large answers going out in chunks.
    X11IncrTransfers transfers;
    // Data requests answered with content (not type lists or timestamps).
    std::int64_t fetches = 0;

    void answer(const XEvent& event);
    void continueTransfer(const XPropertyEvent& event);
    // Stops watching requestors whose transfers went idle.
    void forgetIdleTransfers();

    ~Connection() {
        notifier.reset();
        if (display != nullptr) {
            if (window != 0) {
                XDestroyWindow(display, window);
            }
            XCloseDisplay(display);
        }
    }
};

X11Clipboard::X11Clipboard(Selection selection) : selection_(selection) {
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
    connection->transfers = X11IncrTransfers(chunkBytes(display));
    const ::Window root = DefaultRootWindow(display);
    connection->window = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, connection->window, PropertyChangeMask);
    XFixesSelectSelectionInput(display, root, connection->selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(display, False);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated,
                     [this] { readEvents(false, true); });
    connection_ = std::move(connection);
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::readEvents(bool absorbOwnWrite, bool tellAtOnce) {
    if (!connection_) {
        return;
    }
    const auto countBefore = count_;
    readQueuedEvents(absorbOwnWrite);
    if (count_ != countBefore) {
        tellChange(tellAtOnce);
    }
}

void X11Clipboard::tellChange(bool atOnce) {
    if (!observer_) {
        return;
    }
    if (atOnce) {
        observer_();
        return;
    }
    // Asked from inside a question of the count: the observer runs once that is answered.
    if (!std::exchange(tellPending_, true)) {
        QMetaObject::invokeMethod(
            connection_->notifier.get(),
            [this] {
                tellPending_ = false;
                if (observer_) {
                    observer_();
                }
            },
            Qt::QueuedConnection);
    }
}

void X11Clipboard::readLaterWhatWasQueued() {
    // A round trip takes every event that came before its reply off the socket into Xlib's queue,
    // where the socket's notifier no longer sees them.
    if (connection_ && XEventsQueued(connection_->display, QueuedAlready) > 0) {
        QMetaObject::invokeMethod(
            connection_->notifier.get(), [this] { readEvents(false, true); }, Qt::QueuedConnection);
    }
}

bool X11Clipboard::observeChanges(std::function<void()> observer) {
    observer_ = std::move(observer);
    return connection_ != nullptr;
}

void X11Clipboard::readQueuedEvents(bool absorbOwnWrite) {
    Display* display = connection_->display;
    // A client that keeps asking for the content must not hold the event loop: the requests are
    // answered a batch at a time, the rest on a later turn; owner changes are always counted.
    int answered = 0;
    while (XPending(display) > 0) {
        XEvent event;
        if (answered >= requestsPerTurn) {
            if (!XCheckTypedEvent(display, connection_->xfixesEventBase + XFixesSelectionNotify, &event)) {
                QMetaObject::invokeMethod(
                    connection_->notifier.get(), [this] { readEvents(false, true); }, Qt::QueuedConnection);
                return;
            }
        } else {
            XNextEvent(display, &event);
        }
        if (event.type == SelectionRequest) {
            connection_->answer(event);
            ++answered;
            continue;
        }
        if (event.type == SelectionClear && event.xselectionclear.selection == connection_->selection) {
            connection_->owned.reset();
            connection_->transfers.clear();
            continue;
        }
        if (event.type == PropertyNotify && event.xproperty.window != connection_->window) {
            connection_->continueTransfer(event.xproperty);
            continue;
        }
        if (event.type == DestroyNotify) {
            connection_->transfers.forgetRequestor(static_cast<std::uint32_t>(event.xdestroywindow.window));
            continue;
        }
        if (event.type != connection_->xfixesEventBase + XFixesSelectionNotify) {
            continue;  // late answers of reads that gave up
        }
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection != connection_->selection) {
            continue;
        }
        if (connection_->owned && notify.owner == connection_->window &&
            connection_->owned->time == CurrentTime) {
            connection_->owned->time = notify.selection_timestamp;  // what TIMESTAMP answers
        }
        noteChangeTime(static_cast<std::uint32_t>(notify.timestamp));
        if (absorbOwnWrite && notify.owner == (connection_->owned ? connection_->window : 0)) {
            continue;  // counted once by the write itself
        }
        ++count_;
    }
}

void X11Clipboard::noteChangeTime(std::uint32_t serverTime) {
    recentChangeTimes_.push_back(serverTime);
    if (recentChangeTimes_.size() > recentChangesKept) {
        recentChangeTimes_.pop_front();
    }
}

std::int64_t X11Clipboard::changeCountAt(std::uint32_t serverTime) {
    const std::int64_t now = changeCount();
    if (serverTime == 0) {
        return now;
    }
    const auto since =
        std::count_if(recentChangeTimes_.begin(), recentChangeTimes_.end(),
                      [&](std::uint32_t at) { return ServerTime::isAtOrAfter(at, serverTime); });
    return now - static_cast<std::int64_t>(since);
}

std::optional<std::int64_t> X11Clipboard::fetchCount() {
    if (!connection_) {
        return std::nullopt;
    }
    // Requests already queued are answered (and counted) first.
    readEvents(false);
    return connection_->fetches;
}

std::int64_t X11Clipboard::changeCount() {
    if (connection_) {
        // Every owner change the server made so far is in the queue after a round trip.
        XSync(connection_->display, False);
        readEvents(false);
    }
    return count_;
}

bool X11Clipboard::ownedByThisProgram() {
    return connection_ && connection_->owned &&
           XGetSelectionOwner(connection_->display, connection_->selection) == connection_->window;
}

std::unique_ptr<ClipboardReading> X11Clipboard::beginReading(ClipboardReadLimits limits) {
    auto reading = beginReadingNow(limits);
    readLaterWhatWasQueued();
    return reading;
}

std::unique_ptr<ClipboardReading> X11Clipboard::beginReadingNow(ClipboardReadLimits limits) {
    if (!connection_ || XGetSelectionOwner(connection_->display, connection_->selection) == 0) {
        return std::make_unique<InProcessClipboardReading>(std::vector<ClipboardItem>{});
    }
    if (ownedByThisProgram()) {
        return std::make_unique<InProcessClipboardReading>(
            std::vector<ClipboardItem>{connection_->owned->item});
    }
    if (ownedByOwnWindows()) {
        return std::make_unique<InProcessClipboardReading>(ownWindowsContent());
    }
    prepareReading();
    return std::make_unique<X11SelectionReading>(reader_, limits);
}

void X11Clipboard::prepareReading() {
    if (connection_ && !reader_) {
        reader_ = X11SelectionReading::connect(selection_ == Selection::clipboard ? "CLIPBOARD" : "PRIMARY");
    }
}

bool X11Clipboard::ownedByOwnWindows() {
    xcb_connection_t* const toolkit = toolkitXcbConnection();
    if (toolkit == nullptr) {
        return false;
    }
    // Every window of Qt's connection has an id inside that connection's resource range.
    const xcb_setup_t* setup = xcb_get_setup(toolkit);
    const ::Window owner = XGetSelectionOwner(connection_->display, connection_->selection);
    return setup != nullptr && owner != 0 && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

std::vector<ClipboardItem> X11Clipboard::ownWindowsContent() {
    const QMimeData* local = QGuiApplication::clipboard()->mimeData(
        selection_ == Selection::clipboard ? QClipboard::Clipboard : QClipboard::Selection);
    if (local == nullptr) {
        return {};
    }
    ClipboardItem item;
    if (local->hasText()) {
        item.emplace_back(utf8TextType, local->text().toStdString());
    }
    for (const QString& format : local->formats()) {
        const auto name = format.toStdString();
        if (std::none_of(item.begin(), item.end(), [&](const auto& entry) { return entry.first == name; })) {
            item.emplace_back(name, local->data(format).toStdString());
        }
    }
    if (item.empty()) {
        return {};
    }
    return {item};
}

bool X11Clipboard::write(const std::vector<ClipboardItem>& items) {
    if (!connection_) {
        return false;
    }
    Display* display = connection_->display;
    changeCount();  // what others did before counts as theirs
    connection_->transfers.clear();
    bool written = false;
    // The server answers who owns the selection after it made the change: that one exchange checks
    // the write and brings the change's own notice, read below.
    if (items.empty()) {
        connection_->owned.reset();
        XSetSelectionOwner(display, connection_->selection, 0, CurrentTime);
        written = XGetSelectionOwner(display, connection_->selection) == 0;
    } else {
        // An X selection holds one item. Taken at the server's present time, which no owner can be
        // newer than; the XFixes notice of the change, read below, says what time that was.
        connection_->owned = Connection::Owned{items.front(), CurrentTime};
        XSetSelectionOwner(display, connection_->selection, connection_->window, CurrentTime);
        written = XGetSelectionOwner(display, connection_->selection) == connection_->window;
        if (!written) {
            connection_->owned.reset();
        }
    }
    readEvents(true);
    ++count_;
    return written;
}

bool X11Clipboard::handOverToClipboardManager(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (selection_ != Selection::clipboard || !ownedByThisProgram()) {
        return false;
    }
    Display* display = connection_->display;
    if (XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False)) == 0) {
        return false;
    }
    // A slow manager takes its whole time: the quit's deadline waits for the hand-over's own bound.
    QuitDeadline::leaveTimeFor(limit);
    // On a connection of its own: the requests a client sends meanwhile never reach this one, whose
    // reads would take every event the server has for it before they return.
    X11ClipboardHandOver handOver(DisplayString(display), connection_->owned->item,
                                  static_cast<std::uint32_t>(connection_->owned->time));
    return handOver.run(deadline);
}

void X11Clipboard::Connection::answer(const XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Obsolete clients name no property: the target is the property then.
    const Atom property = request.property != 0 ? request.property : request.target;
    reply.property = 0;

    const auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
    const Atom targetsAtom = atom("TARGETS");
    const bool ours = owned && request.selection == selection &&
                      (request.time == CurrentTime || request.time >= owned->time);
    if (ours && request.target == targetsAtom) {
        std::vector<long> atoms = {static_cast<long>(targetsAtom), static_cast<long>(atom("TIMESTAMP"))};
        for (const std::string& name : X11SelectionContent(owned->item).targets()) {
            atoms.push_back(static_cast<long>(atom(name.c_str())));
        }
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.property = property;
    } else if (ours && request.target == atom("TIMESTAMP")) {
        const long time = static_cast<long>(owned->time);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        reply.property = property;
    } else if (ours) {
        char* name = XGetAtomName(display, request.target);
        const std::string target = name != nullptr ? name : "";
        if (name != nullptr) {
            XFree(name);
        }
        if (const auto data = X11SelectionContent(owned->item).data(target)) {
            const std::string_view bytes = data->bytes();
            const Atom type = atom(data->type.c_str());
            if (!transfers.needsChunks(bytes.size())) {
                XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
            } else {
                // Too large for one request: the requestor deletes the property for each next chunk;
                // its window going away ends the transfer.
                forgetIdleTransfers();
                XSelectInput(display, request.requestor, PropertyChangeMask | StructureNotifyMask);
                const long size = static_cast<long>(bytes.size());
                XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                transfers.begin(static_cast<std::uint32_t>(request.requestor),
                                static_cast<std::uint32_t>(property), static_cast<std::uint32_t>(type),
                                std::string(bytes), X11IncrTransfers::Clock::now());
            }
            reply.property = property;
            ++fetches;
        }
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

void X11Clipboard::Connection::continueTransfer(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) {
        return;
    }
    forgetIdleTransfers();
    const auto chunk = transfers.next(static_cast<std::uint32_t>(event.window),
                                      static_cast<std::uint32_t>(event.atom), X11IncrTransfers::Clock::now());
    if (!chunk) {
        return;
    }
    XChangeProperty(display, event.window, event.atom, chunk->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(chunk->bytes.data()),
                    static_cast<int>(chunk->bytes.size()));
    if (chunk->requestorDone) {
        XSelectInput(display, event.window, NoEventMask);
    }
    XFlush(display);
}

void X11Clipboard::Connection::forgetIdleTransfers() {
    for (const std::uint32_t requestor : transfers.forgetIdle(X11IncrTransfers::Clock::now())) {
        XSelectInput(display, requestor, NoEventMask);
    }
}

}  // namespace glimmet

#include "app/platform/linux/AtspiAccessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <set>
#include <span>

#include "app/platform/linux/AtspiPeerLinks.h"
#include "app/platform/linux/AtspiRangeEnds.h"
#include "app/platform/linux/StalledPeers.h"

namespace glimmet {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kDocument = QStringLiteral("org.a11y.atspi.Document");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
constexpr unsigned kScreenCoordinates = 0;
// How long the registry's list of applications is trusted to hold every program on the bus. It
// changes when an application joins or leaves the bus, and the registry says so: a program that is
// not on the bus (a terminal) then costs no call at all. The bound covers a notice of a program
// joining that never came.
constexpr std::chrono::milliseconds kApplicationsKept{5000};
// The registry's list and the programs' processes read after a change, on a pool thread.
constexpr AtSpiTimeout kApplicationsReadAside{500};
// Embedded objects whose selected words one read gathers, at most.
constexpr int kEmbeddedObjectBudget = 64;
// The toolkit name Chromium and Electron programs give on the bus.
const QString kChromiumToolkit = QStringLiteral("Chromium");
// Windows of one application whose attributes are read to reveal their contents, at most.
constexpr std::size_t kRevealedWindows = 16;
// The role whose text is never read, counted or written.
constexpr const char* kPasswordRole = "password text";

// AT-SPI state bits.
constexpr int kStateActive = 1;
constexpr int kStateEditable = 7;
constexpr int kStateEnabled = 8;
constexpr int kStateFocused = 12;
constexpr int kStateSensitive = 24;
constexpr int kStateShowing = 25;
constexpr int kStateVisible = 30;

// U+FFFC, the placeholder a document puts where a child object holds the text.
const QString kObjectReplacement = QString(QChar(0xFFFC));

// The standard names of the AT-SPI roles, by role number. Toolkits answer GetRoleName in words of
// their own (Qt says "text" and GTK 4 "text box" for a password field), so the number decides.
constexpr std::array<const char*, 130> kRoleNames{"invalid",
                                                  "accelerator label",
                                                  "alert",
                                                  "animation",
                                                  "arrow",
                                                  "calendar",
                                                  "canvas",
                                                  "check box",
                                                  "check menu item",
                                                  "color chooser",
                                                  "column header",
                                                  "combo box",
                                                  "date editor",
                                                  "desktop icon",
                                                  "desktop frame",
                                                  "dial",
                                                  "dialog",
                                                  "directory pane",
                                                  "drawing area",
                                                  "file chooser",
                                                  "filler",
                                                  "focus traversable",
                                                  "font chooser",
                                                  "frame",
                                                  "glass pane",
                                                  "html container",
                                                  "icon",
                                                  "image",
                                                  "internal frame",
                                                  "label",
                                                  "layered pane",
                                                  "list",
                                                  "list item",
                                                  "menu",
                                                  "menu bar",
                                                  "menu item",
                                                  "option pane",
                                                  "page tab",
                                                  "page tab list",
                                                  "panel",
                                                  "password text",
                                                  "popup menu",
                                                  "progress bar",
                                                  "push button",
                                                  "radio button",
                                                  "radio menu item",
                                                  "root pane",
                                                  "row header",
                                                  "scroll bar",
                                                  "scroll pane",
                                                  "separator",
                                                  "slider",
                                                  "spin button",
                                                  "split pane",
                                                  "status bar",
                                                  "table",
                                                  "table cell",
                                                  "table column header",
                                                  "table row header",
                                                  "tearoff menu item",
                                                  "terminal",
                                                  "text",
                                                  "toggle button",
                                                  "tool bar",
                                                  "tool tip",
                                                  "tree",
                                                  "tree table",
                                                  "unknown",
                                                  "viewport",
                                                  "window",
                                                  "extended",
                                                  "header",
                                                  "footer",
                                                  "paragraph",
                                                  "ruler",
                                                  "application",
                                                  "autocomplete",
                                                  "editbar",
                                                  "embedded",
                                                  "entry",
                                                  "chart",
                                                  "caption",
                                                  "document frame",
                                                  "heading",
                                                  "page",
                                                  "section",
                                                  "redundant object",
                                                  "form",
                                                  "link",
                                                  "input method window",
                                                  "table row",
                                                  "tree item",
                                                  "document spreadsheet",
                                                  "document presentation",
                                                  "document text",
                                                  "document web",
                                                  "document email",
                                                  "comment",
                                                  "list box",
                                                  "grouping",
                                                  "image map",
                                                  "notification",
                                                  "info bar",
                                                  "level bar",
                                                  "title bar",
                                                  "block quote",
                                                  "audio",
                                                  "video",
                                                  "definition",
                                                  "article",
                                                  "landmark",
                                                  "log",
                                                  "marquee",
                                                  "math",
                                                  "rating",
                                                  "timer",
                                                  "static",
                                                  "math fraction",
                                                  "math root",
                                                  "subscript",
                                                  "superscript",
                                                  "description list",
                                                  "description term",
                                                  "description value",
                                                  "footnote",
                                                  "content deletion",
                                                  "content insertion",
                                                  "mark",
                                                  "suggestion",
                                                  "push button menu"};

// The standard name of an element's role, from the GetRole number it answered.
std::optional<std::string> atspiRoleName(const std::optional<QVariant>& number) {
    if (!number) {
        return std::nullopt;
    }
    bool ok = false;
    const uint role = number->toUInt(&ok);
    if (!ok || role >= kRoleNames.size()) {
        return std::string("unknown");
    }
    return std::string(kRoleNames[role]);
}

struct AtspiRef {
    QString service;
    QString path;
};

std::optional<AtspiRef> atspiReadRef(const QDBusArgument& argument) {
    AtspiRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    if (ref.service.isEmpty() || ref.path.isEmpty() || ref.path == kNullPath) {
        return std::nullopt;
    }
    return ref;
}

std::optional<AtspiRef> atspiRefFromVariant(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    return atspiReadRef(value.value<QDBusArgument>());
}

std::vector<AtspiRef> atspiRefList(const QVariant& value) {
    std::vector<AtspiRef> refs;
    if (!value.canConvert<QDBusArgument>()) {
        return refs;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        if (auto ref = atspiReadRef(argument)) {
            refs.push_back(*ref);
        }
    }
    argument.endArray();
    return refs;
}

AtSpiElement atspiElement(const AtspiRef& ref) {
    return AtSpiElement{ref.service.toStdString(), ref.path.toStdString()};
}

bool atspiHasState(const std::vector<unsigned>& states, int bit) {
    const auto word = static_cast<std::size_t>(bit / 32);
    return word < states.size() && (states[word] & (1u << (bit % 32))) != 0;
}

int atspiMs(AtSpiTimeout timeout) {
    return static_cast<int>(std::max<std::int64_t>(1, timeout.count()));
}

// The bounds a GetRangeExtents reply gives, in logical pixels; none for a short reply.
std::optional<AtSpiRect> atspiRangeExtents(const std::optional<QList<QVariant>>& reply, double ratio) {
    if (!reply || reply->size() < 4) {
        return std::nullopt;
    }
    return AtSpiRect{reply->at(0).toInt() / ratio, reply->at(1).toInt() / ratio, reply->at(2).toInt() / ratio,
                     reply->at(3).toInt() / ratio};
}

// The x, y, width and height a GetExtents reply's structure gives, in device pixels.
std::array<int, 4> atspiExtents(const QVariant& extents) {
    std::array<int, 4> box{};
    const auto structure = extents.value<QDBusArgument>();
    structure.beginStructure();
    structure >> box[0] >> box[1] >> box[2] >> box[3];
    structure.endStructure();
    return box;
}

// The same in logical pixels.
std::optional<AtSpiRect> atspiExtentsBox(const std::optional<QVariant>& extents, double ratio) {
    if (!extents) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = atspiExtents(*extents);
    return AtSpiRect{x / ratio, y / ratio, w / ratio, h / ratio};
}

// A call's key among the answers of calls sent ahead.
QString atspiCallKey(const QString& interface, const QString& method, const QList<QVariant>& arguments) {
    QString key = interface + QLatin1Char('.') + method;
    for (const auto& argument : arguments) {
        key += QLatin1Char(' ') + argument.toString();
    }
    return key;
}

bool atspiWants(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

class AtspiAccessibility::Bus {
  public:
    Bus(QDBusConnection bus, Roads roads)
        : connection(std::move(bus)), direct(roads == Roads::direct), peers(connection) {}

    std::optional<QList<QVariant>> call(const QString& service, const QString& path, const QString& interface,
                                        const QString& method, const QList<QVariant>& arguments,
                                        AtSpiTimeout timeout) {
        if (isStalled(service)) {
            return std::nullopt;
        }
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (auto direct = road(service)) {
            auto reply = direct->call(message, QDBus::Block, atspiMs(timeout));
            if (!isLost(reply)) {
                return settle(service, reply);
            }
            peers.lost(service);
        }
        ++exchanges;
        return settle(service, connection.call(message, QDBus::Block, atspiMs(left(deadline))));
    }

    struct Request {
        Request(QString interface, QString method, QList<QVariant> arguments, QString path = {})
            : interface(std::move(interface)),
              method(std::move(method)),
              arguments(std::move(arguments)),
              path(std::move(path)) {}
        QString interface;
        QString method;
        QList<QVariant> arguments;
        // Another object of the same program; empty for the one all the others go to.
        QString path;
    };

    // Calls that do not hang on each other's answers, sent together: the program answers them all
    // on one turn of its loop, and this thread waits for the bus once, where one call after the
    // other costs a wake-up of both sides each, the most of a call's time on a busy machine. Each
    // answer is the one `call` would give.
    std::vector<std::optional<QList<QVariant>>> callTogether(const QString& service, const QString& path,
                                                             const std::vector<Request>& requests,
                                                             AtSpiTimeout timeout) {
        std::vector<std::optional<QList<QVariant>>> replies(requests.size());
        if (isStalled(service)) {
            return replies;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const auto sendAll = [&](const QDBusConnection& over, AtSpiTimeout within) {
            std::vector<QDBusPendingCall> pending;
            pending.reserve(requests.size());
            for (const auto& request : requests) {
                auto message = QDBusMessage::createMethodCall(
                    service, request.path.isEmpty() ? path : request.path, request.interface, request.method);
                message.setArguments(request.arguments);
                pending.push_back(over.asyncCall(message, atspiMs(within)));
            }
            std::vector<QDBusMessage> answers;
            answers.reserve(pending.size());
            for (auto& call : pending) {
                call.waitForFinished();
                answers.push_back(call.reply());
            }
            return answers;
        };
        std::vector<QDBusMessage> answers;
        if (auto direct = road(service)) {
            answers = sendAll(*direct, timeout);
            if (std::any_of(answers.begin(), answers.end(), isLost)) {
                peers.lost(service);
                answers.clear();
            }
        }
        if (answers.empty()) {
            ++exchanges;
            answers = sendAll(connection, left(deadline));
        }
        for (std::size_t index = 0; index < answers.size(); ++index) {
            replies[index] = settle(service, answers[index]);
        }
        return replies;
    }

    // The program's own connection where it is ready, counted as an exchange on it; else none,
    // and the program is offered one for the reads to come.
    std::optional<QDBusConnection> road(const QString& service) {
        if (!direct) {
            return std::nullopt;
        }
        auto ready = peers.ready(service);
        if (ready) {
            ++exchanges;
            ++directExchanges;
        } else {
            peers.offer(service);
        }
        return ready;
    }

    void offer(const QString& service) {
        if (direct) {
            peers.offer(service);
        }
    }

    // A program's own connection that went under a call (the program quit or closed it): the call
    // is sent again on the bus, in what is left of its time.
    static bool isLost(const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ErrorMessage &&
               reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
    }

    static AtSpiTimeout left(std::chrono::steady_clock::time_point deadline) {
        return std::max(AtSpiTimeout(1), std::chrono::duration_cast<AtSpiTimeout>(
                                             deadline - std::chrono::steady_clock::now()));
    }

    // A reply's arguments; none for an error, and a program that let a call time out is left
    // alone for a while.
    std::optional<QList<QVariant>> settle(const QString& service, const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
                const std::lock_guard lock(cacheLock);
                stalled.timedOut(service.toStdString(), std::chrono::steady_clock::now());
                ++timedOut;
            }
            return std::nullopt;
        }
        {
            const std::lock_guard lock(cacheLock);
            stalled.answered(service.toStdString());
        }
        return reply.arguments();
    }

    bool isStalled(const QString& service) {
        const std::lock_guard lock(cacheLock);
        return stalled.isLeftAlone(service.toStdString(), std::chrono::steady_clock::now());
    }

    // The process behind a connection to the bus, asked once per connection.
    ConnectionOwner owner(const QString& service, AtSpiTimeout timeout) {
        {
            const std::lock_guard lock(cacheLock);
            const auto found = pidByService.find(service);
            if (found != pidByService.end()) {
                return {found->second, false};
            }
        }
        auto message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        message.setArguments({service});
        const auto reply = connection.call(message, QDBus::Block, atspiMs(timeout));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // A connection that is gone is nobody's; any other failure could hide the process asked
            // for.
            const bool gone =
                reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
            return {0, !gone};
        }
        const auto pid = static_cast<std::int32_t>(reply.arguments().front().toUInt());
        if (pid <= 0) {
            return {0, false};
        }
        const std::lock_guard lock(cacheLock);
        pidByService[service] = pid;
        return {pid, false};
    }

    // The registry's applications, asked for now and kept with the time of asking, unless the
    // registry told of a change meanwhile (the caller still gets them); none where the registry
    // did not answer. Not an exchange: those count the reads of the programs.
    std::optional<std::vector<AtSpiElement>> readApplications(AtSpiTimeout timeout) {
        const QString registry = QStringLiteral("org.a11y.atspi.Registry");
        if (isStalled(registry)) {
            return std::nullopt;
        }
        const auto changesBefore = applicationChanges.load();
        const auto message =
            QDBusMessage::createMethodCall(registry, kRootPath, kAccessible, QStringLiteral("GetChildren"));
        const auto children =
            firstOf(settle(registry, connection.call(message, QDBus::Block, atspiMs(timeout))));
        if (!children) {
            return std::nullopt;
        }
        std::vector<AtSpiElement> list;
        for (const auto& ref : atspiRefList(*children)) {
            list.push_back(atspiElement(ref));
        }
        const std::lock_guard lock(cacheLock);
        if (applicationChanges == changesBefore) {
            applications = std::pair(std::chrono::steady_clock::now(), list);
        }
        return list;
    }

    // The toolkit behind an application ("GTK", "Qt", "Gecko", ...), asked once per application.
    QString toolkit(const std::string& service, AtSpiTimeout timeout) {
        const auto key = QString::fromStdString(service);
        if (const auto ask = toolkitAhead(key)) {
            noteToolkit(key, call(key, ask->path, ask->interface, ask->method, ask->arguments, timeout));
        }
        return knownToolkit(key);
    }

    // The toolkit's name where a read asked for it; empty otherwise.
    QString knownToolkit(const QString& service) {
        const std::lock_guard lock(cacheLock);
        const auto found = toolkitByService.find(service);
        return found != toolkitByService.end() ? found->second : QString();
    }

    // GTK 3's bridge names a hidden entry "password text" (again whenever its text is hidden or
    // shown) and gives its words as the entry shows them, mask characters.
    bool masksHiddenFields(const QString& service) { return knownToolkit(service) == QStringLiteral("gtk"); }

    // Whether the program measures a range one character at a time, by its toolkit's name where a
    // read asked for it.
    bool measuresEachCharacter(const QString& service) {
        return AtspiRangeEnds::measuresEachCharacter(knownToolkit(service));
    }

    // The toolkit's name, asked with a read's first calls where it is not known yet, so that the
    // words' bounds are asked for the way the program answers quickly.
    std::optional<Request> toolkitAhead(const QString& service) {
        const std::lock_guard lock(cacheLock);
        if (toolkitByService.contains(service)) {
            return std::nullopt;
        }
        return Request{kProperties,
                       QStringLiteral("Get"),
                       {QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName")},
                       kRootPath};
    }

    void noteToolkit(const QString& service, const std::optional<QList<QVariant>>& reply) {
        if (const auto name = propertyOf(firstOf(reply))) {
            const std::lock_guard lock(cacheLock);
            toolkitByService[service] = name->toString();
        }
    }

    // What gives a range's bounds: the range's extents, or where the program measures each
    // character, its first and last characters' and, unless known already, the element's.
    static std::vector<Request> boundsRequests(int start, int end, bool byEnds, bool elementKnown) {
        std::vector<Request> requests;
        if (!byEnds) {
            requests.push_back(
                Request{kText, QStringLiteral("GetRangeExtents"), {start, end, kScreenCoordinates}});
            return requests;
        }
        requests.push_back(
            Request{kText, QStringLiteral("GetCharacterExtents"), {start, kScreenCoordinates}});
        requests.push_back(Request{
            kText, QStringLiteral("GetCharacterExtents"), {std::max(start, end - 1), kScreenCoordinates}});
        if (!elementKnown) {
            requests.push_back(Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}});
        }
        return requests;
    }

    // The words of a range, with what gives their bounds.
    static std::vector<Request> wordsWithBounds(int start, int end, bool byEnds, bool elementKnown) {
        std::vector<Request> requests{Request{kText, QStringLiteral("GetText"), {start, end}}};
        const auto bounds = boundsRequests(start, end, byEnds, elementKnown);
        requests.insert(requests.end(), bounds.begin(), bounds.end());
        return requests;
    }

    // The bounds the answers to `boundsRequests` give, in order, in logical pixels; `element`: the
    // element's extents where they were known already.
    static std::optional<AtSpiRect> boundsOf(std::span<const std::optional<QList<QVariant>>> replies,
                                             bool byEnds, const std::optional<QList<QVariant>>& element,
                                             double ratio) {
        if (!byEnds) {
            return replies.empty() ? std::nullopt : atspiRangeExtents(replies[0], ratio);
        }
        if (replies.size() < 2) {
            return std::nullopt;
        }
        const auto& extents = replies.size() > 2 ? replies[2] : element;
        return AtspiRangeEnds::box(atspiRangeExtents(replies[0], ratio), atspiRangeExtents(replies[1], ratio),
                                   atspiExtentsBox(firstOf(extents), ratio));
    }

    // The object an element names: a menu's entry point is its menu's own object.
    static QString objectPath(const AtSpiElement& element) {
        auto path = QString::fromStdString(element.path);
        if (path.endsWith(QStringLiteral("#menu"))) {
            path.chop(5);
        }
        return path;
    }

    // The calls of `calls`, as requests.
    static std::vector<Request> requestsAhead(const std::vector<CallAhead>& calls) {
        std::vector<Request> requests;
        for (const auto& entry : calls) {
            const auto interface = QString::fromStdString(entry.interface);
            const auto member = QString::fromStdString(entry.member);
            if (entry.isProperty) {
                requests.push_back(Request{kProperties, QStringLiteral("Get"), {interface, member}});
            } else if (entry.argument) {
                requests.push_back(Request{interface, member, {*entry.argument}});
            } else {
                requests.push_back(Request{interface, member, {}});
            }
        }
        return requests;
    }

    // A reply's first value.
    static std::optional<QVariant> firstOf(const std::optional<QList<QVariant>>& reply) {
        if (!reply || reply->isEmpty()) {
            return std::nullopt;
        }
        return reply->front();
    }

    // The value a Properties.Get reply holds.
    static std::optional<QVariant> propertyOf(const std::optional<QVariant>& value) {
        if (!value) {
            return std::nullopt;
        }
        return value->value<QDBusVariant>().variant();
    }

    std::optional<QVariant> first(const AtSpiElement& element, const QString& interface,
                                  const QString& method, const QList<QVariant>& arguments,
                                  AtSpiTimeout timeout) {
        return firstOf(call(QString::fromStdString(element.service), objectPath(element), interface, method,
                            arguments, timeout));
    }

    std::optional<QVariant> property(const AtSpiElement& element, const QString& interface,
                                     const QString& name, AtSpiTimeout timeout) {
        return propertyOf(first(element, kProperties, QStringLiteral("Get"), {interface, name}, timeout));
    }

    QDBusConnection connection;
    const bool direct;
    // Each program's own connection, for its calls; the registry and the bus are asked on the bus.
    AtspiPeerLinks peers;
    std::mutex cacheLock;
    std::map<QString, std::int32_t> pidByService;
    std::map<AtSpiElement, std::set<std::string>> interfacesByElement;
    std::map<QString, QString> toolkitByService;
    StalledPeers stalled;
    std::int64_t timedOut = 0;
    std::atomic<std::int64_t> exchanges = 0;
    // Those of them on a program's own connection.
    std::atomic<std::int64_t> directExchanges = 0;
    // The registry's applications and when they were asked for.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<AtSpiElement>>> applications;
    // A read of them runs off the callers' threads.
    std::atomic<bool> readingApplications = false;
    // The registry's notices of a program joining or leaving so far.
    std::atomic<std::uint64_t> applicationChanges = 0;
    // The owner has gone: work left on pool threads stops at its next call (the program's end
    // waits for the pool).
    std::atomic<bool> closing = false;
};

// The connection, made once on a pool thread: the session bus is asked for the accessibility
// bus's address and the new connection says hello to it, and either may wait on a peer that
// does not answer. Set once, before `done`; the owner only reads it after waiting for `done`.
struct AtspiAccessibility::Link {
    std::mutex lock;
    std::condition_variable settled;
    bool done = false;
    // The session has no accessibility bus (rather than one that did not answer or failed).
    bool noBus = false;
    AtspiAccessibility* owner = nullptr;  // none once the owner is gone
    std::unique_ptr<Bus> bus;
};

AtspiAccessibility::AtspiAccessibility(double devicePixelRatio, Roads roads)
    : link_(std::make_shared<Link>()), devicePixelRatio_(devicePixelRatio > 0 ? devicePixelRatio : 1.0) {
    link_->owner = this;
    const QString name = QStringLiteral("glimmet-atspi-") + QUuid::createUuid().toString(QUuid::Id128);
    // The pool is waited for when the application object goes, so the thread never outlives Qt.
    QThreadPool::globalInstance()->start([link = link_, name, roads] {
        auto addressCall =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusReply<QString> address =
            QDBusConnection::sessionBus().call(addressCall, QDBus::Block, 2000);
        auto bus = std::make_unique<Bus>(address.isValid() && !address.value().isEmpty()
                                             ? QDBusConnection::connectToBus(address.value(), name)
                                             : QDBusConnection(name),
                                         roads);
        const bool connected = bus->connection.isConnected();
        const bool noBus = !QDBusConnection::sessionBus().isConnected() ||
                           (address.isValid() && address.value().isEmpty()) ||
                           (!address.isValid() && address.error().type() == QDBusError::ServiceUnknown);
        if (connected) {
            // Toolkits send focus changes only while someone has asked the registry for them. Not
            // waited for: a registry that hangs must not hold up this thread either.
            auto registerEvent = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                                QStringLiteral("/org/a11y/atspi/registry"),
                                                                kRegistry, QStringLiteral("RegisterEvent"));
            registerEvent.setArguments({QStringLiteral("object:state-changed:focused")});
            bus->connection.send(registerEvent);
        }
        const std::lock_guard lock(link->lock);
        if (link->owner == nullptr) {
            QDBusConnection::disconnectFromBus(name);
            return;
        }
        link->bus = std::move(bus);
        link->noBus = noBus;
        link->done = true;
        link->settled.notify_all();
        if (connected) {
            // The focus events arrive on the owner's thread; the owner cannot go while this holds
            // the lock, and a call it posts goes with it.
            AtspiAccessibility* owner = link->owner;
            QMetaObject::invokeMethod(
                owner, [owner] { owner->listenForFocus(); }, Qt::QueuedConnection);
        }
    });
}

AtspiAccessibility::~AtspiAccessibility() {
    const std::lock_guard lock(link_->lock);
    link_->owner = nullptr;
    if (link_->bus) {
        link_->bus->closing = true;
    }
    if (link_->bus && link_->bus->connection.isConnected()) {
        if (listening_) {
            auto& connection = link_->bus->connection;
            connection.disconnect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
            connection.disconnect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                                  QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
            connection.disconnect(QStringLiteral("org.freedesktop.DBus"),
                                  QStringLiteral("/org/freedesktop/DBus"),
                                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                  this, SLOT(onNameOwnerChanged(QString, QString, QString)));
        }
        QDBusConnection::disconnectFromBus(link_->bus->connection.name());
    }
}

void AtspiAccessibility::listenForFocus() {
    auto& connection = bus().connection;
    listening_ = connection.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                    QStringLiteral("StateChanged"), this, SLOT(onStateChanged(QDBusMessage)));
    // The registry's own notice of an application joining or leaving, and a connection that goes.
    connection.connect(QString(), kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("ChildrenChanged"), this, SLOT(onApplicationsChanged()));
    connection.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                       SLOT(onNameOwnerChanged(QString, QString, QString)));
    readApplicationsAside(kApplicationsReadAside);
}

AtspiAccessibility::Bus* AtspiAccessibility::connected(AtSpiTimeout timeout) const {
    std::unique_lock lock(link_->lock);
    if (!link_->settled.wait_for(lock, timeout, [this] { return link_->done; })) {
        return nullptr;  // still connecting: the call's own time-out is over
    }
    return link_->bus && link_->bus->connection.isConnected() ? link_->bus.get() : nullptr;
}

AtspiAccessibility::Bus& AtspiAccessibility::bus() const {
    return *link_->bus;
}

bool AtspiAccessibility::hasNoBus() const {
    const std::lock_guard lock(link_->lock);
    return link_->done && link_->noBus;
}

bool AtspiAccessibility::isConnected() const {
    std::unique_lock lock(link_->lock);
    // The attempt asks for the address within 2 s, then says hello; one that takes longer is
    // stuck on a peer and counts as no connection.
    constexpr std::chrono::milliseconds connectionWait{3000};
    if (!link_->settled.wait_for(lock, connectionWait, [this] { return link_->done; })) {
        return false;
    }
    return link_->bus && link_->bus->connection.isConnected();
}

std::int64_t AtspiAccessibility::callsTimedOut() const {
    if (!isConnected()) {
        return 0;
    }
    const std::lock_guard lock(bus().cacheLock);
    return bus().timedOut;
}

std::int64_t AtspiAccessibility::exchanges() const {
    return isConnected() ? bus().exchanges.load() : 0;
}

std::int64_t AtspiAccessibility::directExchanges() const {
    return isConnected() ? bus().directExchanges.load() : 0;
}

bool AtspiAccessibility::hasDirectConnection(const AtSpiElement& application) const {
    return isConnected() && bus().peers.isReady(QString::fromStdString(application.service));
}

void AtspiAccessibility::onApplicationsChanged() {
    {
        const std::lock_guard lock(bus().cacheLock);
        bus().applications.reset();
        ++bus().applicationChanges;
    }
    // The new list and its programs' processes, before a gesture in the program that joined asks.
    readApplicationsAside(kApplicationsReadAside);
}

void AtspiAccessibility::onNameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                            const QString& newOwner) {
    onApplicationsChanged();
    if (newOwner.isEmpty()) {
        bus().peers.left(name);
    }
}

void AtspiAccessibility::onStateChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments[0].toString() != QStringLiteral("focused") ||
        arguments[1].toInt() != 1) {
        return;
    }
    {
        const std::lock_guard lock(focusLock_);
        focusedByApplication_[message.service()] = message.path();
        lastFocusedApplication_ = message.service();
    }
    // The program's own connection, made long before a gesture in it is read.
    bus().offer(message.service());
    learnParent(message.service(), message.path());
}

AtspiAccessibility::TranslatedRole AtspiAccessibility::translateRole(const std::string& name) {
    static const std::map<std::string, TranslatedRole> table{
        {"entry", {"textField", {}}},
        {"password text", {"secureTextField", {}}},
        {"text", {"textArea", {}}},
        {"terminal", {"textArea", "terminal"}},
        {"document text", {"textArea", {}}},
        {"paragraph", {"staticText", {}}},
        {"label", {"staticText", {}}},
        {"static", {"staticText", {}}},
        {"heading", {"staticText", {}}},
        {"caption", {"staticText", {}}},
        {"document web", {"webArea", {}}},
        {"document frame", {"webArea", {}}},
        {"frame", {"window", {}}},
        {"window", {"window", {}}},
        {"dialog", {"window", "dialog"}},
        {"alert", {"window", "dialog"}},
        {"file chooser", {"window", "dialog"}},
        {"combo box", {"comboBox", {}}},
        {"scroll bar", {"scrollBar", {}}},
        {"menu bar", {"menuBar", {}}},
        {"menu", {"menu", {}}},
        {"menu item", {"menuItem", {}}},
        {"check menu item", {"menuItem", {}}},
        {"radio menu item", {"menuItem", {}}},
        {"tearoff menu item", {"menuItem", {}}},
        {"push button", {"button", {}}},
        {"toggle button", {"button", {}}},
        {"check box", {"checkBox", {}}},
        {"radio button", {"radioButton", {}}},
        {"slider", {"slider", {}}},
        {"spin button", {"incrementor", {}}},
        {"progress bar", {"progressIndicator", {}}},
        {"scroll pane", {"scrollArea", {}}},
        {"split pane", {"splitGroup", {}}},
        {"panel", {"group", {}}},
        {"filler", {"group", {}}},
        {"grouping", {"group", {}}},
        {"section", {"group", {}}},
        {"tool bar", {"toolbar", {}}},
        {"page tab list", {"tabGroup", {}}},
        {"page tab", {"tab", {}}},
        {"link", {"link", {}}},
        {"image", {"image", {}}},
        {"icon", {"image", {}}},
        {"application", {"application", {}}},
        // Containers, and elements that name no role of their own.
        {"root pane", {"group", {}}},
        {"layered pane", {"group", {}}},
        {"glass pane", {"group", {}}},
        {"internal frame", {"group", {}}},
        {"desktop frame", {"group", {}}},
        {"html container", {"group", {}}},
        {"embedded", {"group", {}}},
        {"redundant object", {"group", {}}},
        {"unknown", {"group", {}}},
        {"invalid", {"group", {}}},
        {"viewport", {"scrollArea", {}}},
    };
    const auto found = table.find(name);
    return found == table.end() ? TranslatedRole{"unknown", {}} : found->second;
}

std::optional<AtspiAccessibility::MenuShortcut> AtspiAccessibility::parseKeyBinding(
    const std::string& binding) {
    // GTK writes "mnemonic;path;accelerator"; others write the accelerator alone.
    std::string accelerator;
    std::size_t start = 0;
    while (start <= binding.size()) {
        const auto end = std::min(binding.find(';', start), binding.size());
        const auto field = binding.substr(start, end - start);
        if (field.find('<') != std::string::npos) {
            accelerator = field;
        }
        start = end + 1;
    }
    if (accelerator.empty()) {
        return std::nullopt;
    }
    bool command = false;
    std::int64_t modifiers = 0;
    std::size_t position = 0;
    while (position < accelerator.size() && accelerator[position] == '<') {
        const auto close = accelerator.find('>', position);
        if (close == std::string::npos) {
            return std::nullopt;
        }
        std::string name = accelerator.substr(position + 1, close - position - 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (name == "control" || name == "ctrl" || name == "primary") {
            command = true;
        } else if (name == "shift") {
            modifiers |= 1;
        } else if (name == "alt" || name == "mod1") {
            modifiers |= 2;
        } else if (name == "super" || name == "meta" || name == "mod4") {
            modifiers |= 4;
        }
        position = close + 1;
    }
    const auto key = accelerator.substr(position);
    if (key.empty()) {
        return std::nullopt;
    }
    if (!command) {
        modifiers |= 8;  // no command key at all
    }
    std::string character = key;
    if (character.size() == 1) {
        character[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(character[0])));
    }
    return MenuShortcut{character, modifiers};
}

std::optional<std::int32_t> AtspiAccessibility::processID(const AtSpiElement& element, AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const auto owner = connectionOwner(element, timeout);
    return owner.pid > 0 ? std::optional(owner.pid) : std::nullopt;
}

AtspiAccessibility::ConnectionOwner AtspiAccessibility::connectionOwner(const AtSpiElement& element,
                                                                        AtSpiTimeout timeout) {
    return bus().owner(QString::fromStdString(element.service), timeout);
}

AtSpiApplicationLookup AtspiAccessibility::findApplication(std::int32_t pid, AtSpiTimeout timeout) {
    using Presence = AtSpiApplicationLookup::Presence;
    if (connected(timeout) == nullptr) {
        // Without an accessibility bus in the session no program is on it; a bus still being
        // connected to, or one that failed, may hold it.
        return {hasNoBus() ? Presence::absent : Presence::unknown, std::nullopt};
    }
    // The registry's list is asked for once, and kept until the registry tells of a change. A
    // program found in it is taken at once however old the list is (one that left is dropped with
    // the notice of its going); one missing from it is looked for in a new list once the list is
    // older than the bound, for a notice of its coming that never arrived.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<AtSpiElement>>> kept;
    {
        const std::lock_guard lock(bus().cacheLock);
        kept = bus().applications;
    }
    // Absent only when every application of the list named its process.
    const auto find = [&](const std::vector<AtSpiElement>& applications) -> AtSpiApplicationLookup {
        bool unnamed = false;
        for (const auto& element : applications) {
            const auto owner = connectionOwner(element, timeout);
            if (owner.pid == pid) {
                return {Presence::found, AtSpiElement{element.service, kRootPath.toStdString()}};
            }
            unnamed = unnamed || owner.unknown;
        }
        return {unnamed ? Presence::unknown : Presence::absent, std::nullopt};
    };
    if (kept) {
        auto found = find(kept->second);
        if (found.presence != Presence::found &&
            std::chrono::steady_clock::now() - kept->first >= kApplicationsKept) {
            // Read again off the caller's thread: a program off the bus (xterm) is asked about at
            // every gesture in it, and the registry's answer would be waited for each time.
            readApplicationsAside(timeout);
        }
        return found;
    }
    const auto applications = bus().readApplications(timeout);
    if (!applications) {
        return {Presence::unknown, std::nullopt};  // the registry ran out or failed
    }
    return find(*applications);
}

void AtspiAccessibility::readApplicationsAside(AtSpiTimeout timeout) {
    if (bus().readingApplications.exchange(true)) {
        return;
    }
    QThreadPool::globalInstance()->start([link = link_, timeout] {
        Bus& bus = *link->bus;
        // Until a list is read with no change told of meanwhile (a few tries: programs join in
        // bursts).
        for (int tries = 0; tries < 3 && !bus.closing; ++tries) {
            const auto changesBefore = bus.applicationChanges.load();
            // The processes of the programs, for the next lookup.
            if (const auto applications = bus.readApplications(timeout)) {
                for (const auto& application : *applications) {
                    if (bus.closing) {
                        break;
                    }
                    bus.owner(QString::fromStdString(application.service), timeout);
                }
            }
            if (bus.applicationChanges == changesBefore) {
                break;
            }
        }
        bus.readingApplications = false;
    });
}

namespace {

// The calls one element answers, bundled so the attribute table below stays readable.
class AtspiNode {
  public:
    AtspiNode(
        std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call,
        std::function<std::optional<QVariant>(const QString&, const QString&)> property)
        : call_(std::move(call)), property_(std::move(property)) {}

    std::vector<unsigned> states() {
        if (!states_) {
            states_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetState"), {})) {
                const auto list = qdbus_cast<QList<uint>>(*value);
                states_->assign(list.begin(), list.end());
            }
        }
        return *states_;
    }
    bool has(int state) { return atspiHasState(states(), state); }

    const std::set<std::string>& interfaces() {
        if (!interfaces_ && lookup_) {
            interfaces_ = lookup_();
        }
        if (!interfaces_) {
            interfaces_.emplace();
            if (const auto value = call_(kAccessible, QStringLiteral("GetInterfaces"), {})) {
                for (const auto& name : value->toStringList()) {
                    interfaces_->insert(name.toStdString());
                }
                if (remember_) {
                    remember_(*interfaces_);
                }
            }
        }
        return *interfaces_;
    }

    // An element's interfaces never change: a cache shared across calls.
    void shareInterfaces(std::function<std::optional<std::set<std::string>>()> lookup,
                         std::function<void(const std::set<std::string>&)> remember) {
        lookup_ = std::move(lookup);
        remember_ = std::move(remember);
    }
    bool implements(const QString& interface) { return interfaces().contains(interface.toStdString()); }

    std::optional<std::string> roleName() {
        if (!roleName_) {
            roleName_ = atspiRoleName(call_(kAccessible, QStringLiteral("GetRole"), {}));
            if (!roleName_) {
                return std::nullopt;
            }
        }
        return roleName_;
    }

    bool editable() { return implements(kEditableText) && has(kStateEditable); }

    // Selection 0 as start and end, else the caret as an empty range.
    // Read once per element and call: several attributes derive from it.
    template <typename CallAll>
    std::optional<std::pair<int, int>> selection(const CallAll& callAll) {
        if (!selection_) {
            selection_ = readSelection(callAll);
        }
        return *selection_;
    }

    std::optional<std::pair<int, int>> readSelection(
        const std::function<std::optional<QList<QVariant>>(const QString&, const QString&,
                                                           const QList<QVariant>&)>& callAll) {
        if (!implements(kText)) {
            return std::nullopt;
        }
        const auto count = call_(kText, QStringLiteral("GetNSelections"), {});
        selectionCount_ = count ? count->toInt() : 0;
        if (count && count->toInt() > 0) {
            const auto reply = callAll(kText, QStringLiteral("GetSelection"), {0});
            if (reply && reply->size() >= 2) {
                const int start = reply->at(0).toInt();
                const int end = reply->at(1).toInt();
                return std::pair{std::min(start, end), std::max(start, end)};
            }
        }
        const auto caret = property_(kText, QStringLiteral("CaretOffset"));
        if (caret && caret->toInt() >= 0) {
            return std::pair{caret->toInt(), caret->toInt()};
        }
        return std::nullopt;
    }

    // How many selections the element reported when its selection was read.
    int selectionCount() const { return selectionCount_; }

    std::optional<QString> text(int start, int end) {
        const auto value = call_(kText, QStringLiteral("GetText"), {start, end});
        if (!value) {
            return std::nullopt;
        }
        return value->toString();
    }

  private:
    std::function<std::optional<QVariant>(const QString&, const QString&, const QList<QVariant>&)> call_;
    std::function<std::optional<QVariant>(const QString&, const QString&)> property_;
    std::optional<std::vector<unsigned>> states_;
    std::optional<std::set<std::string>> interfaces_;
    std::function<std::optional<std::set<std::string>>()> lookup_;
    std::function<void(const std::set<std::string>&)> remember_;
    std::optional<std::string> roleName_;
    std::optional<std::optional<std::pair<int, int>>> selection_;
    int selectionCount_ = 0;
};

}  // namespace

std::vector<AtspiAccessibility::CallAhead> AtspiAccessibility::callsAhead(
    const std::vector<std::string>& names, const std::optional<std::set<std::string>>& interfaces) {
    const auto wants = [&](std::initializer_list<const char*> any) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return std::any_of(any.begin(), any.end(), [&](const char* one) { return name == one; });
        });
    };
    // Where the interfaces are not known yet, the calls of an interface the element may lack are
    // sent anyway: such a call only gets an error back.
    const auto mayImplement = [&](const QString& interface) {
        return !interfaces || interfaces->contains(interface.toStdString());
    };
    const std::string accessible = kAccessible.toStdString();
    const std::string text = kText.toStdString();
    std::vector<CallAhead> calls;
    if (wants({"role", "subrole", "selectedText", "value", "url"})) {
        calls.push_back(CallAhead{accessible, "GetRole", false, std::nullopt});
    }
    if (wants({"editable", "focused", "enabled"})) {
        calls.push_back(CallAhead{accessible, "GetState", false, std::nullopt});
    }
    if (!interfaces && wants({"editable", "selectedText", "selectedTextRange", "numberOfCharacters", "value",
                              "position", "size", "menuItemCmdChar", "menuItemCmdModifiers", "url"})) {
        calls.push_back(CallAhead{accessible, "GetInterfaces", false, std::nullopt});
    }
    if (mayImplement(kText)) {
        // The selection's bounds, or the caret where there is none: offsets, never the words.
        if (wants({"selectedText", "selectedTextRange"})) {
            calls.push_back(CallAhead{text, "GetNSelections", false, std::nullopt});
            calls.push_back(CallAhead{text, "GetSelection", false, 0});
            calls.push_back(CallAhead{text, "CaretOffset", true, std::nullopt});
        }
        if (wants({"numberOfCharacters", "value"})) {
            calls.push_back(CallAhead{text, "CharacterCount", true, std::nullopt});
        }
    }
    if (wants({"parent", "parentRole", "parentSubrole"})) {
        calls.push_back(CallAhead{accessible, "Parent", true, std::nullopt});
    }
    if (wants({"title"})) {
        calls.push_back(CallAhead{accessible, "Name", true, std::nullopt});
    }
    if (wants({"description"})) {
        calls.push_back(CallAhead{accessible, "Description", true, std::nullopt});
    }
    return calls;
}

std::optional<AtSpiElement> AtspiAccessibility::focusedApplication(AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    // Only an application with an active window holds the keyboard focus: the one that sent the
    // last focus event keeps its focused element when the user moves on to a program that is not
    // on the bus (xterm), and would otherwise still be named.
    const auto hasActiveWindow = [&](const AtSpiElement& app) {
        const auto windows = bus().first(app, kAccessible, QStringLiteral("GetChildren"), {}, timeout);
        if (!windows) {
            return false;
        }
        const auto list = atspiRefList(*windows);
        for (std::size_t w = 0; w < list.size() && w < 8; ++w) {
            const auto states =
                bus().first(atspiElement(list[w]), kAccessible, QStringLiteral("GetState"), {}, timeout);
            if (states) {
                const auto bits = qdbus_cast<QList<uint>>(*states);
                if (atspiHasState(std::vector<unsigned>(bits.begin(), bits.end()), kStateActive)) {
                    return true;
                }
            }
        }
        return false;
    };
    QString service;
    {
        const std::lock_guard lock(focusLock_);
        service = lastFocusedApplication_;
    }
    if (!service.isEmpty()) {
        const AtSpiElement last{service.toStdString(), kRootPath.toStdString()};
        if (hasActiveWindow(last)) {
            return last;
        }
    }
    // No focus event yet, or its application is no longer in front.
    const auto children = bus().first(AtSpiElement{"org.a11y.atspi.Registry", kRootPath.toStdString()},
                                      kAccessible, QStringLiteral("GetChildren"), {}, timeout);
    if (!children) {
        return std::nullopt;
    }
    const auto apps = atspiRefList(*children);
    for (std::size_t a = 0; a < apps.size() && a < 32; ++a) {
        const auto app = atspiElement(apps[a]);
        if (QString::fromStdString(app.service) != service && hasActiveWindow(app)) {
            return AtSpiElement{app.service, kRootPath.toStdString()};
        }
    }
    return std::nullopt;
}

std::optional<AtSpiValue> AtspiAccessibility::attribute(const AtSpiElement& element, const std::string& name,
                                                        AtSpiTimeout timeout) {
    auto found = copyAttributes(element, {name}, timeout);
    const auto value = found.find(name);
    if (value == found.end()) {
        return std::nullopt;
    }
    return value->second;
}

AtSpiAttributes AtspiAccessibility::copyAttributes(const AtSpiElement& element,
                                                   const std::vector<std::string>& names,
                                                   AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return {};
    }
    return readAttributes(element, names, timeout, {}, std::nullopt);
}

AtSpiAttributes AtspiAccessibility::readAttributes(const AtSpiElement& element,
                                                   const std::vector<std::string>& names,
                                                   AtSpiTimeout timeout, Answers answered,
                                                   const std::optional<ParentRoleAhead>& parentAhead) {
    AtSpiAttributes answer;
    const auto service = QString::fromStdString(element.service);
    const auto path = Bus::objectPath(element);
    const auto knownInterfaces = [&]() -> std::optional<std::set<std::string>> {
        const std::lock_guard lock(bus().cacheLock);
        const auto found = bus().interfacesByElement.find(element);
        if (found == bus().interfacesByElement.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    // The answers of the calls sent ahead together, by call; each is taken as often as it is asked.
    Answers ahead = std::move(answered);
    const auto callAll = [&](const QString& interface, const QString& method,
                             const QList<QVariant>& arguments) -> std::optional<QList<QVariant>> {
        if (const auto found = ahead.find(atspiCallKey(interface, method, arguments)); found != ahead.end()) {
            return found->second;
        }
        return bus().call(service, path, interface, method, arguments, timeout);
    };
    const auto call = [&](const QString& interface, const QString& method, const QList<QVariant>& arguments) {
        return Bus::firstOf(callAll(interface, method, arguments));
    };
    const auto property = [&](const QString& interface, const QString& name) {
        return Bus::propertyOf(call(kProperties, QStringLiteral("Get"), {interface, name}));
    };
    // Those not answered yet, and the role of the parent the element named before where the
    // parent's role is asked for.
    const bool checksParent = atspiWants(names, "parentRole") || atspiWants(names, "parentSubrole");
    std::vector<Bus::Request> requests;
    for (auto& request : Bus::requestsAhead(callsAhead(names, knownInterfaces()))) {
        if (!ahead.contains(atspiCallKey(request.interface, request.method, request.arguments))) {
            requests.push_back(std::move(request));
        }
    }
    std::optional<ParentRoleAhead> parentGuess = parentAhead;
    const auto parentPath =
        !parentGuess && checksParent && !requests.empty() ? knownParent(element) : std::nullopt;
    const auto toolkit = atspiWants(names, "selectedTextBounds") && !requests.empty()
                             ? bus().toolkitAhead(service)
                             : std::nullopt;
    if (toolkit) {
        requests.push_back(*toolkit);
    }
    if (parentPath) {
        requests.push_back(Bus::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
    }
    if (requests.size() > 1) {
        auto replies = bus().callTogether(service, path, requests, timeout);
        if (parentPath) {
            parentGuess = ParentRoleAhead{*parentPath, std::move(replies.back())};
            requests.pop_back();
            replies.pop_back();
        }
        if (toolkit) {
            bus().noteToolkit(service, replies.back());
            requests.pop_back();
            replies.pop_back();
        }
        for (std::size_t index = 0; index < requests.size(); ++index) {
            const auto& request = requests[index];
            ahead[atspiCallKey(request.interface, request.method, request.arguments)] =
                std::move(replies[index]);
        }
    }
    AtspiNode node(call, property);
    node.shareInterfaces(knownInterfaces, [&](const std::set<std::string>& interfaces) {
        const std::lock_guard lock(bus().cacheLock);
        if (bus().interfacesByElement.size() >= 4096) {
            bus().interfacesByElement.clear();
        }
        bus().interfacesByElement[element] = interfaces;
    });
    const auto children = [&](const AtSpiElement& of) {
        std::vector<AtSpiElement> list;
        if (const auto value = bus().first(of, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
            for (const auto& ref : atspiRefList(*value)) {
                list.push_back(atspiElement(ref));
            }
        }
        return list;
    };
    const auto statesOf = [&](const AtSpiElement& of) {
        std::vector<unsigned> bits;
        if (const auto value = bus().first(of, kAccessible, QStringLiteral("GetState"), {}, timeout)) {
            const auto list = qdbus_cast<QList<uint>>(*value);
            bits.assign(list.begin(), list.end());
        }
        return bits;
    };
    const auto roleOf = [&](const AtSpiElement& of) {
        const auto name = atspiRoleName(bus().first(of, kAccessible, QStringLiteral("GetRole"), {}, timeout));
        return name ? translateRole(*name).role : std::string();
    };
    const auto activeWindow = [&]() -> std::optional<AtSpiElement> {
        const AtSpiElement app{element.service, kRootPath.toStdString()};
        for (const auto& window : children(app)) {
            if (atspiHasState(statesOf(window), kStateActive)) {
                return window;
            }
        }
        return std::nullopt;
    };
    // The parent named now, asked once.
    std::optional<std::optional<AtSpiElement>> parentNow;
    const auto parent = [&]() -> std::optional<AtSpiElement> {
        if (!parentNow) {
            const auto value = property(kAccessible, QStringLiteral("Parent"));
            const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
            parentNow = ref ? std::optional(atspiElement(*ref)) : std::nullopt;
            if (*parentNow && (*parentNow)->service == element.service) {
                noteParent(element, QString::fromStdString((*parentNow)->path));
            }
        }
        return *parentNow;
    };
    // The parent's role, asked once: the answer sent ahead counts only for the parent named now.
    std::optional<std::optional<std::string>> parentRoleNow;
    const auto parentRole = [&]() -> std::optional<std::string> {
        if (!parentRoleNow) {
            const auto of = parent();
            if (!of) {
                parentRoleNow.emplace();
            } else if (parentGuess && of->service == element.service &&
                       QString::fromStdString(of->path) == parentGuess->path) {
                parentRoleNow = atspiRoleName(Bus::firstOf(parentGuess->role));
            } else {
                parentRoleNow =
                    atspiRoleName(bus().first(*of, kAccessible, QStringLiteral("GetRole"), {}, timeout));
            }
        }
        return *parentRoleNow;
    };
    // The words are read only once the element's role, and its parent's where that was asked for,
    // say no password: a toolkit's password field may hold a text part of its own.
    const auto mayReadWords = [&] {
        if (node.roleName().value_or("") == kPasswordRole) {
            return false;
        }
        return !checksParent || !parent() || parentRole().value_or(kPasswordRole) != kPasswordRole;
    };

    for (const auto& name : names) {
        if (name == "role" || name == "subrole") {
            const auto roleName = node.roleName();
            if (!roleName) {
                continue;
            }
            const auto translated = translateRole(*roleName);
            if (name == "role") {
                answer[name] = translated.role;
            } else if (translated.subrole) {
                answer[name] = *translated.subrole;
            }
        } else if (name == "parentRole" || name == "parentSubrole") {
            if (const auto role = parentRole()) {
                const auto translated = translateRole(*role);
                if (name == "parentRole") {
                    answer[name] = translated.role;
                } else if (translated.subrole) {
                    answer[name] = *translated.subrole;
                }
            }
        } else if (name == "selectedText" || name == "selectedTextRange") {
            if (name == "selectedText" && !mayReadWords()) {
                continue;
            }
            const auto range = node.selection(callAll);
            if (!range) {
                continue;
            }
            if (name == "selectedTextRange") {
                answer[name] = AtSpiRange{range->first, range->second - range->first};
            } else if (range->second > range->first) {
                int budget = kEmbeddedObjectBudget;
                // One selection, already read: only its words are left to ask for, with their
                // bounds where those are wanted.
                if (node.selectionCount() == 1 && atspiWants(names, "selectedTextBounds")) {
                    const bool byEnds = bus().measuresEachCharacter(service);
                    const auto extents = ahead.find(
                        atspiCallKey(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}));
                    const bool extentsKnown = extents != ahead.end();
                    const auto replies = bus().callTogether(
                        service, path,
                        Bus::wordsWithBounds(range->first, range->second, byEnds, extentsKnown), timeout);
                    if (const auto words = Bus::firstOf(replies[0])) {
                        const auto text = expandEmbeddedObjects(element, words->toString(), range->first,
                                                                timeout, 0, budget);
                        if (!text.isEmpty()) {
                            answer[name] = text.toStdString();
                            if (const auto bounds = Bus::boundsOf(
                                    std::span(replies).subspan(1), byEnds,
                                    extentsKnown ? extents->second : std::nullopt, devicePixelRatio_)) {
                                answer["selectedTextBounds"] = *bounds;
                            }
                        }
                    }
                } else if (node.selectionCount() == 1) {
                    if (const auto words = node.text(range->first, range->second)) {
                        const auto text =
                            expandEmbeddedObjects(element, *words, range->first, timeout, 0, budget);
                        if (!text.isEmpty()) {
                            answer[name] = text.toStdString();
                        }
                    }
                } else if (const auto text = selectedWords(element, timeout, 0, budget)) {
                    answer[name] = text->toStdString();
                }
            } else {
                answer[name] = std::string();
            }
        } else if (name == "editable") {
            if (node.implements(kText)) {
                answer[name] = node.editable();
            }
        } else if (name == "numberOfCharacters") {
            if (node.implements(kText)) {
                if (const auto count = property(kText, QStringLiteral("CharacterCount"))) {
                    answer[name] = static_cast<std::int64_t>(count->toInt());
                }
            }
        } else if (name == "value") {
            if (node.implements(kText) && node.roleName().value_or("") != kPasswordRole) {
                const auto count = property(kText, QStringLiteral("CharacterCount"));
                if (const auto text = node.text(0, std::min(count ? count->toInt() : 0, 100000))) {
                    answer[name] = text->toStdString();
                }
            }
        } else if (name == "parent") {
            if (const auto of = parent()) {
                answer[name] = *of;
            }
        } else if (name == "children" || name == "windows") {
            const std::string menuSuffix = "#menu";
            if (element.path.ends_with(menuSuffix)) {
                const AtSpiElement real{element.service,
                                        element.path.substr(0, element.path.size() - menuSuffix.size())};
                answer[name] = children(real);
                continue;
            }
            // A menu-bar title holds its items itself; present them inside a menu of their own, as
            // the menu walk expects (title -> menu -> items).
            if (node.roleName().value_or("") == "menu") {
                const auto parent = property(kAccessible, QStringLiteral("Parent"));
                const auto ref = parent ? atspiRefFromVariant(*parent) : std::nullopt;
                if (ref && roleOf(atspiElement(*ref)) == "menuBar") {
                    answer[name] =
                        std::vector<AtSpiElement>{AtSpiElement{element.service, element.path + menuSuffix}};
                    continue;
                }
            }
            answer[name] = children(element);
        } else if (name == "title") {
            if (const auto value = property(kAccessible, QStringLiteral("Name"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "description") {
            if (const auto value = property(kAccessible, QStringLiteral("Description"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "identifier") {
            if (const auto value = property(kAccessible, QStringLiteral("AccessibleId"))) {
                answer[name] = value->toString().toStdString();
            }
        } else if (name == "position" || name == "size") {
            if (!node.implements(kComponent)) {
                continue;
            }
            if (const auto box =
                    atspiExtentsBox(call(kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}),
                                    devicePixelRatio_)) {
                if (name == "position") {
                    answer[name] = AtSpiPoint{box->x, box->y};
                } else {
                    answer[name] = AtSpiSize{box->width, box->height};
                }
            }
        } else if (name == "focused") {
            const bool focused = node.has(kStateFocused);
            answer[name] = focused;
            // Found without a focus event (the program had the focus before this one listened).
            if (focused) {
                noteFocused(element);
            }
        } else if (name == "enabled") {
            answer[name] = node.has(kStateEnabled) || node.has(kStateSensitive);
        } else if (name == "menuItemCmdChar" || name == "menuItemCmdModifiers") {
            if (!node.implements(kAction)) {
                continue;
            }
            if (const auto value = call(kAction, QStringLiteral("GetKeyBinding"), {0})) {
                if (const auto shortcut = parseKeyBinding(value->toString().toStdString())) {
                    if (name == "menuItemCmdChar") {
                        answer[name] = shortcut->character;
                    } else {
                        answer[name] = shortcut->modifiers;
                    }
                }
            }
        } else if (name == "url") {
            if (node.roleName().value_or("") == "document web" && node.implements(kDocument)) {
                for (const char* key : {"DocURL", "URI"}) {
                    const auto value =
                        call(kDocument, QStringLiteral("GetAttributeValue"), {QString::fromLatin1(key)});
                    if (value && !value->toString().isEmpty()) {
                        answer[name] = value->toString().toStdString();
                        break;
                    }
                }
            }
        } else if (name == "focusedUIElement") {
            if (element.path != kRootPath.toStdString()) {
                continue;
            }
            std::optional<AtSpiElement> focused;
            {
                const std::lock_guard lock(focusLock_);
                const auto known = focusedByApplication_.find(QString::fromStdString(element.service));
                if (known != focusedByApplication_.end()) {
                    focused = AtSpiElement{element.service, known->second.toStdString()};
                }
            }
            if (focused && !atspiHasState(statesOf(*focused), kStateFocused)) {
                focused.reset();
            }
            if (!focused) {
                // A bounded walk of the active window, passing over what is not showing.
                if (const auto window = activeWindow()) {
                    std::deque<AtSpiElement> queue{*window};
                    for (int visited = 0; !queue.empty() && visited < 256; ++visited) {
                        const auto current = queue.front();
                        queue.pop_front();
                        const auto bits = statesOf(current);
                        if (atspiHasState(bits, kStateFocused)) {
                            focused = current;
                            break;
                        }
                        // GTK 4 marks nothing as showing: visible stands in for it there.
                        if (current != *window && !atspiHasState(bits, kStateShowing) &&
                            !atspiHasState(bits, kStateVisible)) {
                            continue;
                        }
                        for (const auto& child : children(current)) {
                            queue.push_back(child);
                        }
                    }
                }
            }
            if (!focused) {
                continue;
            }
            // A document whose selection is one placeholder: follow it down to the child that
            // holds the words, a few levels at most. A selection over several children stays on
            // the document, whose selected text gathers theirs.
            for (int depth = 0; depth < 3; ++depth) {
                AtspiNode holder(
                    [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                        return bus().first(*focused, i, m, a, timeout);
                    },
                    [&](const QString& i, const QString& n) {
                        return bus().property(*focused, i, n, timeout);
                    });
                const auto holderAll = [&](const QString& i, const QString& m, const QList<QVariant>& a) {
                    return bus().call(QString::fromStdString(focused->service),
                                      QString::fromStdString(focused->path), i, m, a, timeout);
                };
                const auto range = holder.selection(holderAll);
                if (!range || range->second - range->first != 1) {
                    break;
                }
                const auto text = holder.text(range->first, range->second);
                if (!text || text->isEmpty() || text->count(kObjectReplacement) != text->size()) {
                    break;
                }
                std::optional<AtSpiElement> next;
                const auto kids = children(*focused);
                for (std::size_t k = 0; k < kids.size() && k < 32 && !next; ++k) {
                    const auto count =
                        bus().first(kids[k], kText, QStringLiteral("GetNSelections"), {}, timeout);
                    if (count && count->toInt() > 0) {
                        next = kids[k];
                    }
                }
                if (!next) {
                    break;
                }
                focused = next;
            }
            answer[name] = *focused;
        } else if (name == "focusedWindow") {
            if (const auto window = activeWindow()) {
                answer[name] = *window;
            }
        } else if (name == "mainWindow") {
            const auto windows = children(AtSpiElement{element.service, kRootPath.toStdString()});
            if (!windows.empty()) {
                answer[name] = windows.front();
            }
        } else if (name == "window") {
            AtSpiElement current = element;
            for (int level = 0; level < 16; ++level) {
                const auto value = bus().property(current, kAccessible, QStringLiteral("Parent"), timeout);
                const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
                if (!ref) {
                    break;
                }
                current = atspiElement(*ref);
                if (roleOf(current) == "window") {
                    answer[name] = current;
                    break;
                }
            }
        } else if (name == "menuBar") {
            std::deque<std::pair<AtSpiElement, int>> queue;
            const auto window = activeWindow();
            for (const auto& top : window
                                       ? std::vector<AtSpiElement>{*window}
                                       : children(AtSpiElement{element.service, kRootPath.toStdString()})) {
                queue.emplace_back(top, 0);
            }
            for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
                const auto [current, depth] = queue.front();
                queue.pop_front();
                if (roleOf(current) == "menuBar") {
                    answer[name] = current;
                    break;
                }
                if (depth < 4) {
                    for (const auto& child : children(current)) {
                        queue.emplace_back(child, depth + 1);
                    }
                }
            }
        }
    }
    return answer;
}

std::optional<QString> AtspiAccessibility::selectedWords(const AtSpiElement& element, AtSpiTimeout timeout,
                                                         int depth, int& budget) {
    const auto count = bus().first(element, kText, QStringLiteral("GetNSelections"), {}, timeout);
    const int selections = count ? std::min(count->toInt(), 16) : 0;
    QStringList parts;
    for (int index = 0; index < selections; ++index) {
        const auto bounds =
            bus().call(QString::fromStdString(element.service), QString::fromStdString(element.path), kText,
                       QStringLiteral("GetSelection"), {index}, timeout);
        if (!bounds || bounds->size() < 2) {
            continue;
        }
        const int start = std::min(bounds->at(0).toInt(), bounds->at(1).toInt());
        const int end = std::max(bounds->at(0).toInt(), bounds->at(1).toInt());
        if (end <= start) {
            continue;
        }
        const auto text = bus().first(element, kText, QStringLiteral("GetText"), {start, end}, timeout);
        if (!text) {
            continue;
        }
        const auto words = expandEmbeddedObjects(element, text->toString(), start, timeout, depth, budget);
        if (!words.isEmpty()) {
            parts.push_back(words);
        }
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char('\n'));
}

QString AtspiAccessibility::expandEmbeddedObjects(const AtSpiElement& element, const QString& text, int start,
                                                  AtSpiTimeout timeout, int depth, int& budget) {
    if (!text.contains(kObjectReplacement)) {
        return text;
    }
    std::optional<std::vector<AtSpiElement>> children;
    QString out;
    // Offsets count characters (code points), not UTF-16 units.
    const auto characters = text.toUcs4();
    int previousEmbedded = -2;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        const int offset = start + static_cast<int>(i);
        if (character != 0xFFFC) {
            out.append(QString::fromUcs4(&character, 1));
            continue;
        }
        if (depth >= 3 || budget <= 0) {
            continue;
        }
        --budget;
        const auto link = bus().first(element, QStringLiteral("org.a11y.atspi.Hypertext"),
                                      QStringLiteral("GetLinkIndex"), {offset}, timeout);
        if (!link || link->toInt() < 0) {
            continue;
        }
        if (!children) {
            children.emplace();
            if (const auto value =
                    bus().first(element, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
                for (const auto& ref : atspiRefList(*value)) {
                    children->push_back(atspiElement(ref));
                }
            }
        }
        const auto index = static_cast<std::size_t>(link->toInt());
        if (index >= children->size()) {
            continue;
        }
        const auto words = selectedWords((*children)[index], timeout, depth + 1, budget);
        if (!words) {
            continue;
        }
        // Objects side by side are blocks, as paragraphs are; one inside words is inline, as a link.
        if (previousEmbedded == offset - 1 && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) {
            out.append(QLatin1Char('\n'));
        }
        out.append(*words);
        previousEmbedded = offset;
    }
    return out;
}

std::optional<AtSpiValue> AtspiAccessibility::parameterizedAttribute(const AtSpiElement& element,
                                                                     const std::string& name,
                                                                     const AtSpiValue& parameter,
                                                                     AtSpiTimeout timeout) {
    const auto* range = std::get_if<AtSpiRange>(&parameter);
    if (connected(timeout) == nullptr || range == nullptr) {
        return std::nullopt;
    }
    const int start = static_cast<int>(range->location);
    const int end = static_cast<int>(range->location + range->length);
    if (name == "stringForRange") {
        const auto role =
            atspiRoleName(bus().first(element, kAccessible, QStringLiteral("GetRole"), {}, timeout));
        if (!role || *role == kPasswordRole) {
            return std::nullopt;
        }
        const auto value = bus().first(element, kText, QStringLiteral("GetText"), {start, end}, timeout);
        if (value) {
            return value->toString().toStdString();
        }
    } else if (name == "boundsForRange") {
        const auto service = QString::fromStdString(element.service);
        const auto path = QString::fromStdString(element.path);
        if (bus().measuresEachCharacter(service)) {
            const auto replies =
                bus().callTogether(service, path, Bus::boundsRequests(start, end, true, false), timeout);
            if (const auto bounds = Bus::boundsOf(replies, true, std::nullopt, devicePixelRatio_)) {
                return *bounds;
            }
            return std::nullopt;
        }
        const auto reply = bus().call(service, path, kText, QStringLiteral("GetRangeExtents"),
                                      {start, end, kScreenCoordinates}, timeout);
        if (const auto bounds = atspiRangeExtents(reply, devicePixelRatio_)) {
            return *bounds;
        }
    }
    return std::nullopt;
}

AccessibilityPort::TextAndBounds AtspiAccessibility::textAndBounds(const AtSpiElement& element,
                                                                   const AtSpiValue& range,
                                                                   AtSpiTimeout timeout) {
    TextAndBounds found;
    const auto* span = std::get_if<AtSpiRange>(&range);
    if (connected(timeout) == nullptr || span == nullptr) {
        return found;
    }
    const auto service = QString::fromStdString(element.service);
    std::optional<QVariant> roleNumber;
    // The toolkit's name, where not known yet, goes with the role: it tells how to ask for bounds.
    if (const auto toolkit = bus().toolkitAhead(service)) {
        const auto replies =
            bus().callTogether(service, Bus::objectPath(element),
                               {Bus::Request{kAccessible, QStringLiteral("GetRole"), {}}, *toolkit}, timeout);
        roleNumber = Bus::firstOf(replies[0]);
        bus().noteToolkit(service, replies[1]);
    } else {
        roleNumber = bus().first(element, kAccessible, QStringLiteral("GetRole"), {}, timeout);
    }
    const auto role = atspiRoleName(roleNumber);
    if (!role || *role == kPasswordRole) {
        return found;
    }
    const int start = static_cast<int>(span->location);
    const int end = static_cast<int>(span->location + span->length);
    const bool byEnds = bus().measuresEachCharacter(service);
    const auto replies = bus().callTogether(service, Bus::objectPath(element),
                                            Bus::wordsWithBounds(start, end, byEnds, false), timeout);
    if (const auto text = Bus::firstOf(replies[0])) {
        found.text = text->toString().toStdString();
        if (const auto bounds =
                Bus::boundsOf(std::span(replies).subspan(1), byEnds, std::nullopt, devicePixelRatio_)) {
            found.bounds = *bounds;
        }
    }
    return found;
}

bool AtspiAccessibility::masksHiddenFields(const AtSpiElement& element) {
    return isConnected() && bus().masksHiddenFields(QString::fromStdString(element.service));
}

bool AtspiAccessibility::isSettable(const AtSpiElement& element, const std::string& name,
                                    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr || (name != "selectedText" && name != "value")) {
        return false;
    }
    AtspiNode node(
        [&](const QString& i, const QString& m, const QList<QVariant>& a) {
            return bus().first(element, i, m, a, timeout);
        },
        [&](const QString& i, const QString& n) { return bus().property(element, i, n, timeout); });
    return node.editable();
}

bool AtspiAccessibility::setAttribute(const AtSpiElement& element, const std::string& name,
                                      const AtSpiValue& value, AtSpiTimeout timeout) {
    if (name == "manualAccessibility") {
        // The desktop-wide accessibility flag is on already; what may be left is to get the
        // application to hand its windows' contents to the bus.
        return connected(timeout) != nullptr && revealContents(element, timeout);
    }
    const auto* text = std::get_if<std::string>(&value);
    if (connected(timeout) == nullptr || name != "selectedText" || text == nullptr) {
        return false;
    }
    AtspiNode node(
        [&](const QString& i, const QString& m, const QList<QVariant>& a) {
            return bus().first(element, i, m, a, timeout);
        },
        [&](const QString& i, const QString& n) { return bus().property(element, i, n, timeout); });
    if (!node.editable() || node.roleName().value_or(kPasswordRole) == kPasswordRole) {
        return false;
    }
    const auto range = node.selection([&](const QString& i, const QString& m, const QList<QVariant>& a) {
        return bus().call(QString::fromStdString(element.service), QString::fromStdString(element.path), i, m,
                          a, timeout);
    });
    if (!range) {
        return false;
    }
    const auto remove = [&](int from, int to) {
        const auto deleted =
            bus().first(element, kEditableText, QStringLiteral("DeleteText"), {from, to}, timeout);
        return deleted && deleted->toBool();
    };
    if (text->empty()) {
        return range->second <= range->first || remove(range->first, range->second);
    }
    const auto inserted = QString::fromStdString(*text);
    const bool qt = bus().toolkit(element.service, timeout) == QStringLiteral("Qt");
    // The length is in UTF-8 bytes, as the interface defines it (GTK cuts the text there); Qt's
    // bridge cuts at that many UTF-16 units instead.
    const int length = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUtf8().size());
    // The new text goes in after the selection before the selection goes: a program that takes the
    // deletion and refuses the insertion must not lose the user's text.
    const auto done = bus().first(element, kEditableText, QStringLiteral("InsertText"),
                                  {range->second, inserted, length}, timeout);
    if (!done || !done->toBool()) {
        return false;
    }
    if (range->second > range->first && !remove(range->first, range->second)) {
        // Offsets count characters (UTF-16 units in Qt's bridge): the insertion is taken back, so
        // the caller's paste finds the selection as it was.
        const int added = qt ? static_cast<int>(inserted.size()) : static_cast<int>(inserted.toUcs4().size());
        remove(range->second, range->second + added);
        return false;
    }
    return true;
}

bool AtspiAccessibility::revealContents(const AtSpiElement& application, AtSpiTimeout timeout) {
    const auto toolkit = bus().toolkit(application.service, timeout);
    if (toolkit.isEmpty()) {
        return false;  // not answering yet: asked again next time
    }
    if (toolkit != kChromiumToolkit) {
        return true;
    }
    // Chromium (Electron too) leaves each window's child a null object, pages included, until a
    // client asks an object for its attributes, as screen readers do; from then on its whole tree
    // is on the bus, windows opened later included.
    const AtSpiElement root{application.service, kRootPath.toStdString()};
    if (!bus().first(root, kAccessible, QStringLiteral("GetAttributes"), {}, timeout)) {
        return false;
    }
    if (const auto windows = bus().first(root, kAccessible, QStringLiteral("GetChildren"), {}, timeout)) {
        const auto list = atspiRefList(*windows);
        for (std::size_t w = 0; w < list.size() && w < kRevealedWindows; ++w) {
            bus().first(atspiElement(list[w]), kAccessible, QStringLiteral("GetAttributes"), {}, timeout);
        }
    }
    return true;
}

std::optional<AtSpiElement> AtspiAccessibility::elementAtPoint(const AtSpiElement& application, double x,
                                                               double y, AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    if (const auto focused = focusedElementAt(application, px, py, timeout)) {
        return focused;
    }
    return walkToPoint(application, px, py, timeout);
}

std::optional<AtSpiElement> AtspiAccessibility::walkToPoint(const AtSpiElement& application, int px, int py,
                                                            AtSpiTimeout timeout) {
    const auto windows = bus().first(AtSpiElement{application.service, kRootPath.toStdString()}, kAccessible,
                                     QStringLiteral("GetChildren"), {}, timeout);
    if (!windows) {
        return std::nullopt;
    }
    for (const auto& ref : atspiRefList(*windows)) {
        const auto window = atspiElement(ref);
        const auto states = bus().first(window, kAccessible, QStringLiteral("GetState"), {}, timeout);
        if (states) {
            const auto bits = qdbus_cast<QList<uint>>(*states);
            if (!atspiHasState(std::vector<unsigned>(bits.begin(), bits.end()), kStateShowing)) {
                continue;
            }
        }
        if (const auto found = childAtPoint(window, px, py, timeout)) {
            return deepestAtPoint(*found, px, py, timeout);
        }
    }
    return std::nullopt;
}

std::optional<AccessibilityPort::ElementAndAttributes> AtspiAccessibility::describeElementAtPoint(
    const AtSpiElement& application, double x, double y, const std::vector<std::string>& names,
    AtSpiTimeout timeout) {
    if (connected(timeout) == nullptr) {
        return std::nullopt;
    }
    const int px = static_cast<int>(x * devicePixelRatio_);
    const int py = static_cast<int>(y * devicePixelRatio_);
    const auto focused = knownFocused(application);
    std::optional<AtSpiElement> found;
    std::optional<ElementAndAttributes> described;
    if (focused) {
        // Nothing here gives words away: offsets, states, roles and references.
        std::vector<Bus::Request> requests{
            Bus::Request{kAccessible, QStringLiteral("GetState"), {}},
            Bus::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
            Bus::Request{kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}};
        std::optional<std::set<std::string>> interfaces;
        {
            const std::lock_guard lock(bus().cacheLock);
            if (const auto known = bus().interfacesByElement.find(*focused);
                known != bus().interfacesByElement.end()) {
                interfaces = known->second;
            }
        }
        const auto attributeCalls = Bus::requestsAhead(callsAhead(names, interfaces));
        requests.insert(requests.end(), attributeCalls.begin(), attributeCalls.end());
        const auto service = QString::fromStdString(focused->service);
        const auto toolkit =
            atspiWants(names, "selectedTextBounds") ? bus().toolkitAhead(service) : std::nullopt;
        if (toolkit) {
            requests.push_back(*toolkit);
        }
        const auto parentPath = atspiWants(names, "parentRole") ? knownParent(*focused) : std::nullopt;
        if (parentPath) {
            requests.push_back(Bus::Request{kAccessible, QStringLiteral("GetRole"), {}, *parentPath});
        }
        auto replies = bus().callTogether(service, Bus::objectPath(*focused), requests, timeout);
        if (toolkit) {
            bus().noteToolkit(service, replies[3 + attributeCalls.size()]);
        }
        found = focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
        if (found && *found == *focused) {
            // The element's extents, of now, for the bounds of words over several lines.
            Answers answered{
                {atspiCallKey(requests[1].interface, requests[1].method, requests[1].arguments), replies[1]}};
            for (std::size_t index = 0; index < attributeCalls.size(); ++index) {
                const auto& request = attributeCalls[index];
                answered[atspiCallKey(request.interface, request.method, request.arguments)] =
                    std::move(replies[3 + index]);
            }
            std::optional<ParentRoleAhead> parentAhead;
            if (parentPath) {
                parentAhead = ParentRoleAhead{*parentPath, std::move(replies.back())};
            }
            return ElementAndAttributes{
                *found, readAttributes(*found, names, timeout, std::move(answered), parentAhead)};
        }
    }
    if (!found) {
        found = walkToPoint(application, px, py, timeout);
    }
    if (!found) {
        return std::nullopt;
    }
    if (found->service != application.service) {
        return ElementAndAttributes{*found, std::nullopt};
    }
    return ElementAndAttributes{*found, readAttributes(*found, names, timeout, {}, std::nullopt)};
}

std::optional<AtSpiElement> AtspiAccessibility::childAtPoint(const AtSpiElement& of, int px, int py,
                                                             AtSpiTimeout timeout) {
    const auto value = bus().first(of, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                                   {px, py, kScreenCoordinates}, timeout);
    const auto ref = value ? atspiRefFromVariant(*value) : std::nullopt;
    return ref ? std::optional<AtSpiElement>(atspiElement(*ref)) : std::nullopt;
}

AtSpiElement AtspiAccessibility::deepestAtPoint(AtSpiElement found, int px, int py, AtSpiTimeout timeout) {
    // Toolkits answer one level at a time.
    for (int depth = 0; depth < 24; ++depth) {
        const auto deeper = childAtPoint(found, px, py, timeout);
        if (!deeper || *deeper == found) {
            break;
        }
        found = *deeper;
    }
    return found;
}

std::optional<AtSpiElement> AtspiAccessibility::knownFocused(const AtSpiElement& application) {
    const std::lock_guard lock(focusLock_);
    const auto known = focusedByApplication_.find(QString::fromStdString(application.service));
    if (known == focusedByApplication_.end()) {
        return std::nullopt;
    }
    return AtSpiElement{application.service, known->second.toStdString()};
}

std::optional<AtSpiElement> AtspiAccessibility::focusedElementAt(const AtSpiElement& application, int px,
                                                                 int py, AtSpiTimeout timeout) {
    const auto focused = knownFocused(application);
    if (!focused) {
        return std::nullopt;
    }
    // One wait where the walk from the window down waits once per level (five in a GTK text view);
    // the answers are those of now, after the press that gave the focus.
    const auto replies = bus().callTogether(
        QString::fromStdString(focused->service), Bus::objectPath(*focused),
        {Bus::Request{kAccessible, QStringLiteral("GetState"), {}},
         Bus::Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}},
         Bus::Request{kComponent, QStringLiteral("GetAccessibleAtPoint"), {px, py, kScreenCoordinates}}},
        timeout);
    return focusedAnswer(*focused, replies[0], replies[1], replies[2], px, py, timeout);
}

std::optional<AtSpiElement> AtspiAccessibility::focusedAnswer(
    const AtSpiElement& focused, const std::optional<QList<QVariant>>& stateReply,
    const std::optional<QList<QVariant>>& extentsReply, const std::optional<QList<QVariant>>& insideReply,
    int px, int py, AtSpiTimeout timeout) {
    const auto states = Bus::firstOf(stateReply);
    const auto extents = Bus::firstOf(extentsReply);
    if (!states || !extents) {
        return std::nullopt;
    }
    const auto bits = qdbus_cast<QList<uint>>(*states);
    const std::vector<unsigned> state(bits.begin(), bits.end());
    // GTK 4 marks nothing as showing: visible stands in for it there.
    if (!atspiHasState(state, kStateFocused) ||
        (!atspiHasState(state, kStateShowing) && !atspiHasState(state, kStateVisible))) {
        return std::nullopt;
    }
    const auto [x, y, w, h] = atspiExtents(*extents);
    if (px < x || py < y || px >= x + w || py >= y + h) {
        return std::nullopt;
    }
    const auto inside = Bus::firstOf(insideReply);
    const auto ref = inside ? atspiRefFromVariant(*inside) : std::nullopt;
    if (!ref || atspiElement(*ref) == focused) {
        return focused;
    }
    return deepestAtPoint(atspiElement(*ref), px, py, timeout);
}

std::optional<QString> AtspiAccessibility::knownParent(const AtSpiElement& element) {
    const std::lock_guard lock(focusLock_);
    const auto known = parentByElement_.find(element);
    if (known == parentByElement_.end()) {
        return std::nullopt;
    }
    return known->second;
}

void AtspiAccessibility::noteParent(const AtSpiElement& element, const QString& parentPath) {
    const std::lock_guard lock(focusLock_);
    if (parentByElement_.size() >= 4096) {
        parentByElement_.clear();
    }
    parentByElement_[element] = parentPath;
}

void AtspiAccessibility::learnParent(const QString& service, const QString& path) {
    auto message = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    message.setArguments({kAccessible, QStringLiteral("Parent")});
    // An earlier focus's question is dropped with its watcher: its answer no longer matters.
    parentRead_ = std::make_unique<QDBusPendingCallWatcher>(bus().connection.asyncCall(message, 1000));
    const AtSpiElement element{service.toStdString(), path.toStdString()};
    connect(parentRead_.get(), &QDBusPendingCallWatcher::finished, this,
            [this, element, watcher = parentRead_.get()] {
                const QDBusMessage reply = watcher->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    return;
                }
                const auto value = reply.arguments().front().value<QDBusVariant>().variant();
                if (const auto ref = atspiRefFromVariant(value);
                    ref && ref->service.toStdString() == element.service) {
                    noteParent(element, ref->path);
                }
            });
}

void AtspiAccessibility::noteFocused(const AtSpiElement& element) {
    const std::lock_guard lock(focusLock_);
    focusedByApplication_[QString::fromStdString(element.service)] = QString::fromStdString(element.path);
}

}  // namespace glimmet

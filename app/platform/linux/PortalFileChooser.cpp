/*
 * Asks the desktop portal for a file dialog over D-Bus and turns its Response signal into one
 * answer for the caller. A request is entered in `open_` under its predicted object path and
 * subscribed to, and only then is the call sent. When the call returns, `taken` records which
 * connection took it and replays signals that came early; `weigh` lets through only that
 * connection's Response, and `finish` removes the entry and calls back. A failed call or a change
 * of the portal's owner also ends in `finish`, so whichever comes first settles the request.
 */
#include "app/platform/linux/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <memory>

namespace glimmet {
namespace {

constexpr auto chooserService = "org.freedesktop.portal.Desktop";
constexpr auto chooserPath = "/org/freedesktop/portal/desktop";
constexpr auto chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr auto requestInterface = "org.freedesktop.portal.Request";

// One entry of a filter: 0 is a glob pattern, 1 a MIME type.
struct PortalFilterRule {
    // Must stay a 32-bit unsigned integer, since the C++ type decides the D-Bus signature `u`.
    std::uint32_t kind = 0;
    QString pattern;
};

// a(sa(us)): a named list of rules.
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};

}  // namespace
}  // namespace glimmet

// The macro has to stand at global scope, and before the first use of these types in a QVariant or
// a registration, which is why the namespaces are closed and reopened around it.
Q_DECLARE_METATYPE(glimmet::PortalFilterRule)
Q_DECLARE_METATYPE(glimmet::PortalFilter)

namespace glimmet {
namespace {

// The fields must be written in wire order, between beginStructure and endStructure, to give the
// signature (us).
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule) {
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

// Registration with QtDBus needs a reader as well as a writer, even though filters are only sent
// here.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule) {
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter) {
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// The static local makes registration happen once, even with several threads. Both the constructor
// and the static `options` call this, because `options` can be used without any chooser and its
// filters cannot be marshalled unregistered.
void registerPortalTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterRule>();
        qDBusRegisterMetaType<QList<PortalFilterRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
}

// A file:// URI of this computer as an absolute path; nothing for any other.
std::optional<std::string> localPath(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file")) {
        return std::nullopt;
    }
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace

PortalFileChooser::PortalFileChooser(QDBusConnection bus) : bus_(std::move(bus)) {
    registerPortalTypes();
}

// Requests still open are dropped without calling their callbacks; only the subscriptions are
// taken back.
PortalFileChooser::~PortalFileChooser() {
    for (const auto& [path, done] : open_) {
        stopListening(path);
    }
}

// For ":1.42" and "glimmet7" the result is /org/freedesktop/portal/desktop/request/1_42/glimmet7.
// It has to match the path the portal builds, or the early subscription hears nothing.
QString PortalFileChooser::requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName;
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

FileChooser::Answer PortalFileChooser::answerFrom(std::uint32_t response, const QVariantMap& results) {
    // 1 is a cancel, 2 an end some other way; neither asks for anything.
    if (response != 0) {
        return {Answer::Kind::dismissed, {}};
    }
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) {
        return {Answer::Kind::dismissed, {}};
    }
    // All or nothing: one URI that is not local discards the paths collected before it, so the
    // caller never gets part of a selection.
    Answer answer{Answer::Kind::chosen, {}};
    for (const QString& uri : uris) {
        const auto path = localPath(uri);
        if (!path) {
            return {Answer::Kind::notLocal, {}};
        }
        answer.paths.push_back(*path);
    }
    return answer;
}

// `token` must be the one given to `requestPath`, since the portal names its request object after
// it. Fields left empty in the request are omitted, which leaves the choice to the portal.
QVariantMap PortalFileChooser::options(const Request& request, const QString& token) {
    registerPortalTypes();
    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("modal"), true},
    };
    if (!request.saving) {
        options.insert(QStringLiteral("multiple"), request.multiple);
    }
    if (!request.filters.empty()) {
        QList<PortalFilter> filters;
        for (const Filter& filter : request.filters) {
            PortalFilter entry{QString::fromStdString(filter.name), {}};
            for (const std::string& pattern : filter.patterns) {
                entry.rules.append({0, QString::fromStdString(pattern)});
            }
            filters.append(entry);
        }
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        // The first filter is preselected; the check for an empty list above is what makes
        // constFirst valid.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.constFirst()));
    }
    if (request.saving && !request.proposedName.empty()) {
        options.insert(QStringLiteral("current_name"), QString::fromStdString(request.proposedName));
    }
    if (!request.folder.empty()) {
        // A byte string that ends in NUL, as the portal wants file names.
        QByteArray folder = QByteArray::fromStdString(request.folder);
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    if (!request.acceptLabel.empty()) {
        options.insert(QStringLiteral("accept_label"), QString::fromStdString(request.acceptLabel));
    }
    return options;
}

void PortalFileChooser::listen(const QString& path) {
    // No sender named: naming the portal's well-known name would make QtDBus look its owner up
    // with a blocking call. The sender is weighed on arrival instead.
    bus_.connect(QString(), path, QString::fromLatin1(requestInterface), QStringLiteral("Response"), this,
                 SLOT(response(QDBusMessage)));
}

// The arguments must equal those in `listen`, or QtDBus finds no connection to remove.
void PortalFileChooser::stopListening(const QString& path) {
    bus_.disconnect(QString(), path, QString::fromLatin1(requestInterface), QStringLiteral("Response"), this,
                    SLOT(response(QDBusMessage)));
}

// Each request is answered at most once. The entry is erased before the callback runs, so a second
// Response finds nothing and the callback may itself call `choose`. An unknown path is ignored.
void PortalFileChooser::finish(const QString& path, Answer answer) {
    const auto found = open_.find(path);
    if (found == open_.end()) {
        return;
    }
    std::function<void(Answer)> done = std::move(found->second.done);
    open_.erase(found);
    stopListening(path);
    if (done) {
        done(std::move(answer));
    }
}

void PortalFileChooser::followOwner() {
    if (followingOwner_) {
        return;
    }
    // Set before anything is sent, so that later calls to `choose` add no second watcher.
    followingOwner_ = true;
    // Every change of the owner from now on, and the owner now: neither is waited for.
    auto& watcher = *std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(chooserService), bus_,
                                                           QDBusServiceWatcher::WatchForOwnerChange, this)
                         .release();
    connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                ++ownerChanges_;
                ownerChanged(owner);
            });
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << QString::fromLatin1(chooserService);
    auto& asked = *std::make_unique<QDBusPendingCallWatcher>(
                       bus_.asyncCall(ask, static_cast<int>(callTimeout.count())), this)
                       .release();
    // The count is captured when the question is sent. If it was 0 then and a change signal has
    // raised it to 1, the reply describes an older owner and is dropped.
    connect(&asked, &QDBusPendingCallWatcher::finished, this,
            [this, changes = ownerChanges_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QString> reply = *finished;
                // A change told meanwhile is newer than this answer.
                if (changes == ownerChanges_ && owner_.isEmpty() && reply.isValid()) {
                    ownerChanged(reply.value());
                }
            });
}

void PortalFileChooser::ownerChanged(const QString& owner) {
    owner_ = owner;
    // A portal that left with its dialog open will not answer, and none other can.
    std::vector<QString> orphaned;
    // Paths are gathered first because `finish` erases from `open_` and its callback may add to
    // it, which would upset this loop. Requests whose call has not returned have no portal yet and
    // are left to their pending call.
    for (const auto& [path, request] : open_) {
        if (!request.portal.isEmpty() && request.portal != owner) {
            orphaned.push_back(path);
        }
    }
    for (const QString& path : orphaned) {
        finish(path, {Answer::Kind::unavailable, {}});
    }
}

void PortalFileChooser::taken(const QString& path, const QString& handle, const QString& portal) {
    auto found = open_.find(path);
    if (found == open_.end()) {
        return;
    }
    // The entry is taken out whole and put back under the path the portal returned, which is the
    // key later signals are looked up by.
    OpenDialog request = std::move(found->second);
    open_.erase(found);
    // Portals before the predictable path answer on a path of their own.
    const QString at = handle.isEmpty() ? path : handle;
    if (at != path) {
        stopListening(path);
        listen(at);
    }
    // Taken out before the request moves into the map. With `portal` set as well, `weigh` judges
    // these signals instead of storing them again.
    std::vector<QDBusMessage> early = std::move(request.early);
    request.portal = portal;
    open_.emplace(at, std::move(request));
    // An empty `owner_` does not count against the portal, as the bus may not have told the owner
    // yet; `ownerChanged` compares the two once it does.
    if (portal.isEmpty() || (!owner_.isEmpty() && owner_ != portal)) {
        // Taken by a connection that no longer owns the portal's name.
        finish(at, {Answer::Kind::unavailable, {}});
        return;
    }
    // The first signal that passes finishes the request; the remaining ones then find no entry and
    // are dropped.
    for (const QDBusMessage& signal : early) {
        weigh(at, signal);
    }
}

// Reached from the live signal and from the replay in `taken`. The path is compared again for the
// replay: a signal kept under the predicted path does not count if the portal returned another
// one.
void PortalFileChooser::weigh(const QString& path, const QDBusMessage& signal) {
    const auto found = open_.find(path);
    if (found == open_.end() || signal.path() != path) {
        return;
    }
    OpenDialog& request = found->second;
    if (request.portal.isEmpty()) {
        // Before the call returned: kept until it is known who took it. A few are plenty; more
        // come only from others.
        constexpr std::size_t keptEarly = 8;
        if (request.early.size() < keptEarly) {
            request.early.push_back(signal);
        }
        return;
    }
    if (signal.service() != request.portal) {
        return;  // another program on the bus
    }
    const QList<QVariant> arguments = signal.arguments();
    // A malformed Response is ignored and the dialog stays open, so a proper one can still answer
    // it.
    if (arguments.size() < 2) {
        return;
    }
    QVariantMap results;
    const QVariant second = arguments.at(1);
    // QtDBus can leave a nested map undecoded as a QDBusArgument, which has to be streamed out; a
    // plain map is converted directly.
    if (second.canConvert<QDBusArgument>()) {
        second.value<QDBusArgument>() >> results;
    } else {
        results = second.toMap();
    }
    finish(path, answerFrom(arguments.at(0).toUInt(), results));
}

void PortalFileChooser::choose(const Request& request, std::function<void(Answer)> done) {
    if (!bus_.isConnected()) {
        // Later, as an answer from the bus would come.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done) {
                done({Answer::Kind::unavailable, {}});
            }
        });
        return;
    }
    followOwner();
    // One count for the process: every chooser on the connection shares its request paths.
    static std::atomic<std::uint64_t> serial{0};
    // The first request of the process gets "glimmet1", the next "glimmet2", so two open dialogs
    // never share a path.
    const QString token = QStringLiteral("glimmet%1").arg(++serial);
    const QString path = requestPath(bus_.baseService(), token);
    // Entry, subscription and call go in this order: a signal on a path without an entry is thrown
    // away, and one sent before the subscription is not heard.
    open_[path] = OpenDialog{std::move(done), {}, {}};
    listen(path);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(chooserService), QString::fromLatin1(chooserPath),
        QString::fromLatin1(chooserInterface),
        request.saving ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    // The window id is written in hexadecimal without a prefix: 41943043 becomes "x11:2800003".
    // Zero sends an empty parent, which means no parent window.
    const QString parent =
        request.parentWindow != 0 ? QStringLiteral("x11:%1").arg(request.parentWindow, 0, 16) : QString();
    call << parent << QString::fromStdString(request.title) << options(request, token);
    auto& watcher = *std::make_unique<QDBusPendingCallWatcher>(
                         bus_.asyncCall(call, static_cast<int>(callTimeout.count())), this)
                         .release();
    // The watcher is a child of this object and `this` is the context, so the handler cannot run
    // after the chooser is gone.
    connect(&watcher, &QDBusPendingCallWatcher::finished, this,
            [this, path](QDBusPendingCallWatcher* finished) {
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // Deletion waits for the event loop, so `finished` can still be read at the end of
                // this handler.
                finished->deleteLater();
                if (!open_.contains(path)) {
                    return;  // answered already
                }
                if (reply.isError()) {
                    const QDBusError::ErrorType type = reply.error().type();
                    // Only a missing reply leaves it open whether the portal still acts on the
                    // call. Other errors are a definite failure, so there is nothing to close.
                    if (type == QDBusError::NoReply || type == QDBusError::Timeout ||
                        type == QDBusError::TimedOut) {
                        // A portal that comes up late must not show its dialog beside the program's own.
                        bus_.send(QDBusMessage::createMethodCall(QString::fromLatin1(chooserService), path,
                                                                 QString::fromLatin1(requestInterface),
                                                                 QStringLiteral("Close")));
                    }
                    finish(path, {Answer::Kind::unavailable, {}});
                    return;
                }
                // The bus hands a call to the name's owner, and only that connection can reply.
                taken(path, reply.value().path(), finished->reply().service());
            });
}

// One slot serves all requests; the signal's own path selects the entry.
void PortalFileChooser::response(const QDBusMessage& signal) {
    weigh(signal.path(), signal);
}

}  // namespace glimmet

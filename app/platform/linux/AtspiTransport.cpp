/*
 * Sends the accessibility calls and turns their replies into plain values. A call passes
 * isStalled, then goes over the program's own connection if road has one, or else over the bus,
 * and settle turns the reply into arguments and records time-outs. callTogether does the same for
 * a batch, while first and property unwrap single answers. The toolkit's name, once noted, decides
 * how a range's bounds are asked for, and boundsOf must be told the same choice as boundsRequests.
 * The caches and the record of stalled programs share cacheLock, which is not held during a call.
 */
#include "app/platform/linux/AtspiTransport.h"

#include <QDBusPendingCall>
#include <QDBusVariant>
#include <algorithm>

#include "app/platform/linux/AtspiRangeEnds.h"
#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

// peers is built from the member connection, not from bus, which has been moved from by then. This
// relies on connection being declared before peers.
AtspiTransport::AtspiTransport(QDBusConnection bus, bool direct)
    : connection(std::move(bus)), direct(direct), peers(connection) {}

std::optional<QList<QVariant>> AtspiTransport::call(const QString& service, const QString& path,
                                                    const QString& interface, const QString& method,
                                                    const QList<QVariant>& arguments, AtSpiTimeout timeout) {
    if (isStalled(service)) {
        return std::nullopt;
    }
    return send(service, path, interface, method, arguments, timeout);
}

std::optional<QList<QVariant>> AtspiTransport::send(const QString& service, const QString& path,
                                                    const QString& interface, const QString& method,
                                                    const QList<QVariant>& arguments, AtSpiTimeout timeout) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Only a lost connection leads to a second sending. A time-out or any other error on the
    // direct road is settled as the answer, since the program itself was reached. The local name
    // hides the member direct.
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

std::vector<std::optional<QList<QVariant>>> AtspiTransport::callTogether(const QString& service,
                                                                         const QString& path,
                                                                         const std::vector<Request>& requests,
                                                                         AtSpiTimeout timeout) {
    std::vector<std::optional<QList<QVariant>>> replies(requests.size());
    if (isStalled(service)) {
        return replies;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Sends every request before waiting for the first answer, and gathers the answers in the
    // order of the requests, whatever order they arrive in.
    const auto sendAll = [&](const QDBusConnection& over, AtSpiTimeout within) {
        std::vector<QDBusPendingCall> pending;
        pending.reserve(requests.size());
        for (const auto& request : requests) {
            auto message = QDBusMessage::createMethodCall(
                service, request.path.isEmpty() ? path : request.path, request.interface, request.method);
            message.setArguments(request.arguments);
            // Each call's time runs from its own sending, so the batch waits for about one
            // time-out altogether, not one per request.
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
        // One lost answer discards the batch, and all of it is sent again on the bus, including
        // requests already answered. Nothing has been settled yet, so the discarded answers leave
        // no mark on the program.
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

// Not a plain lookup: a ready connection is counted at once, before the call is made, so a call
// that is then lost counts again on the bus. Without one, the offer returns at once and the
// present call goes by the bus.
std::optional<QDBusConnection> AtspiTransport::road(const QString& service) {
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

void AtspiTransport::offer(const QString& service) {
    if (direct) {
        peers.offer(service);
    }
}

bool AtspiTransport::isLost(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage &&
           reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
}

// Never less than one unit of AtSpiTimeout: once the deadline has passed the difference is zero or
// negative, and QtDBus takes -1 as a request for its own default time-out.
AtSpiTimeout AtspiTransport::left(std::chrono::steady_clock::time_point deadline) {
    return std::max(AtSpiTimeout(1),
                    std::chrono::duration_cast<AtSpiTimeout>(deadline - std::chrono::steady_clock::now()));
}

std::optional<QList<QVariant>> AtspiTransport::settle(const QString& service, const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Only a time-out counts against the program. Another error yields none too, but is
        // reported to stalled neither as a time-out nor as an answer.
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

bool AtspiTransport::isStalled(const QString& service) {
    const std::lock_guard lock(cacheLock);
    return stalled.isLeftAlone(service.toStdString(), std::chrono::steady_clock::now());
}

// Threads that miss the cache together may each ask the bus, and then store the same pid. A
// failure is not cached, so the next call asks again.
AtspiTransport::ConnectionOwner AtspiTransport::owner(const QString& service, AtSpiTimeout timeout) {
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
    // Goes to the bus daemon directly, past settle, so a slow daemon does not mark the program as
    // stalled.
    const auto reply = connection.call(message, QDBus::Block, atspiMs(timeout));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // A connection that is gone is nobody's; any other failure could hide the process asked
        // for.
        const bool gone = reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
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

// Asks only while no name is kept. A program being left alone, or one that fails to answer, gives
// an empty name, and a later call tries again.
QString AtspiTransport::toolkit(const std::string& service, AtSpiTimeout timeout) {
    const auto key = QString::fromStdString(service);
    if (const auto ask = toolkitAhead(key)) {
        noteToolkit(key, call(key, ask->path, ask->interface, ask->method, ask->arguments, timeout));
    }
    return knownToolkit(key);
}

QString AtspiTransport::knownToolkit(const QString& service) {
    const std::lock_guard lock(cacheLock);
    const auto found = toolkitByService.find(service);
    return found != toolkitByService.end() ? found->second : QString();
}

// False as long as the toolkit has not been noted, so the name must have been asked for before
// this answer means anything. The comparison is case-sensitive: "GTK" does not match.
bool AtspiTransport::masksHiddenFields(const QString& service) {
    return knownToolkit(service) == QStringLiteral("gtk");
}

bool AtspiTransport::measuresEachCharacter(const QString& service) {
    return AtspiRangeEnds::measuresEachCharacter(knownToolkit(service));
}

std::optional<AtspiTransport::Request> AtspiTransport::toolkitAhead(const QString& service) {
    const std::lock_guard lock(cacheLock);
    if (toolkitByService.contains(service)) {
        return std::nullopt;
    }
    return Request{kProperties,
                   QStringLiteral("Get"),
                   {QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName")},
                   kRootPath};
}

// An error reply stores nothing and leaves the question open. A reply that holds no usable text is
// kept as an empty name, and the program is not asked again.
void AtspiTransport::noteToolkit(const QString& service, const std::optional<QList<QVariant>>& reply) {
    if (const auto name = propertyOf(firstOf(reply))) {
        const std::lock_guard lock(cacheLock);
        toolkitByService[service] = name->toString();
    }
}

// The end is exclusive, so the last character is end - 1: a range of 5 to 9 asks for characters 5
// and 8. An empty range of 5 to 5 would give 4, which the maximum raises back to 5.
std::vector<AtspiTransport::Request> AtspiTransport::boundsRequests(int start, int end, bool byEnds,
                                                                    bool elementKnown) {
    std::vector<Request> requests;
    if (!byEnds) {
        requests.push_back(
            Request{kText, QStringLiteral("GetRangeExtents"), {start, end, kScreenCoordinates}});
        return requests;
    }
    requests.push_back(Request{kText, QStringLiteral("GetCharacterExtents"), {start, kScreenCoordinates}});
    requests.push_back(Request{
        kText, QStringLiteral("GetCharacterExtents"), {std::max(start, end - 1), kScreenCoordinates}});
    if (!elementKnown) {
        requests.push_back(Request{kComponent, QStringLiteral("GetExtents"), {kScreenCoordinates}});
    }
    return requests;
}

// The text's answer comes first, so the bounds' answers start at index 1, and that first one must
// be cut off before the rest go to boundsOf.
std::vector<AtspiTransport::Request> AtspiTransport::wordsWithBounds(int start, int end, bool byEnds,
                                                                     bool elementKnown) {
    std::vector<Request> requests{Request{kText, QStringLiteral("GetText"), {start, end}}};
    const auto bounds = boundsRequests(start, end, byEnds, elementKnown);
    requests.insert(requests.end(), bounds.begin(), bounds.end());
    return requests;
}

// byEnds must be the value the requests were built with, as the replies are told apart by position
// alone: one reply with the range's extents, or the two characters' and perhaps the element's.
std::optional<AtSpiRect> AtspiTransport::boundsOf(std::span<const std::optional<QList<QVariant>>> replies,
                                                  bool byEnds, const std::optional<QList<QVariant>>& element,
                                                  double ratio) {
    if (!byEnds) {
        return replies.empty() ? std::nullopt : atspiRangeExtents(replies[0], ratio);
    }
    if (replies.size() < 2) {
        return std::nullopt;
    }
    // A third reply exists only if the element's extents were asked for along with the
    // characters'; otherwise the caller's known ones are used, which may be none.
    const auto& extents = replies.size() > 2 ? replies[2] : element;
    return AtspiRangeEnds::box(atspiRangeExtents(replies[0], ratio), atspiRangeExtents(replies[1], ratio),
                               atspiExtentsBox(firstOf(extents), ratio));
}

// The "#menu" ending is a mark of this program, as D-Bus allows no "#" in an object path. It has
// to go before a call: "/a/7#menu" becomes "/a/7".
QString AtspiTransport::objectPath(const AtSpiElement& element) {
    auto path = QString::fromStdString(element.path);
    if (path.endsWith(QStringLiteral("#menu"))) {
        path.chop(5);
    }
    return path;
}

std::optional<QVariant> AtspiTransport::firstOf(const std::optional<QList<QVariant>>& reply) {
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    return reply->front();
}

// Properties.Get wraps its value in a variant of its own, which is taken off here. A value of
// another type gives an invalid QVariant, not none, so callers must still check what they get.
std::optional<QVariant> AtspiTransport::propertyOf(const std::optional<QVariant>& value) {
    if (!value) {
        return std::nullopt;
    }
    return value->value<QDBusVariant>().variant();
}

std::optional<QVariant> AtspiTransport::first(const AtSpiElement& element, const QString& interface,
                                              const QString& method, const QList<QVariant>& arguments,
                                              AtSpiTimeout timeout) {
    return firstOf(call(QString::fromStdString(element.service), objectPath(element), interface, method,
                        arguments, timeout));
}

std::optional<QVariant> AtspiTransport::property(const AtSpiElement& element, const QString& interface,
                                                 const QString& name, AtSpiTimeout timeout) {
    return propertyOf(first(element, kProperties, QStringLiteral("Get"), {interface, name}, timeout));
}

// Uses send where first uses call, which skips the isStalled check; the reply still goes through
// settle and can record another time-out.
std::optional<QVariant> AtspiTransport::firstAfterTimeout(const AtSpiElement& element,
                                                          const QString& interface, const QString& method,
                                                          const QList<QVariant>& arguments,
                                                          AtSpiTimeout timeout) {
    return firstOf(send(QString::fromStdString(element.service), objectPath(element), interface, method,
                        arguments, timeout));
}

}  // namespace glimmet

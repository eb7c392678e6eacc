/*
 * Asks the Secret Service over D-Bus whether it answers and how many items match, without touching
 * a secret. Both calls block for a reply up to the caller's limit, and both treat a missing bus,
 * an error and a time-out alike: ping() says false, search() gives no value.
 */
#include "app/platform/linux/SecretServiceBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <algorithm>

namespace glimmet {

namespace {

QDBusMessage serviceCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                          QStringLiteral("/org/freedesktop/secrets"), interface, method);
}

// At least 1 ms, because Qt takes a time-out of -1 as its own default: a limit of 0 or -1 becomes
// 1.
int timeoutMs(std::chrono::milliseconds limit) {
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1));
}

}  // namespace

bool SecretServiceBus::ping(std::chrono::milliseconds limit) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage reply =
        bus.call(serviceCall(QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                 QDBus::Block, timeoutMs(limit));
    // A time-out comes back as an error message, so only a true reply counts.
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<SecretServiceBus::Items> SecretServiceBus::search(const Attributes& attributes,
                                                                std::chrono::milliseconds limit) {
    using StringMap = QMap<QString, QString>;
    // Qt can only send the map once its type is registered; the static does this a single time,
    // also with several threads.
    static const QMetaType registered = qDBusRegisterMetaType<StringMap>();
    static_cast<void>(registered);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    StringMap wanted;
    for (const auto& [name, value] : attributes) {
        wanted.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    QDBusMessage call =
        serviceCall(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(wanted);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs(limit));
    // The reply holds two lists of paths, the unlocked items and then the locked ones. An answer
    // of another shape counts as none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return std::nullopt;
    }
    const auto count = [&reply](qsizetype index) {
        return static_cast<std::size_t>(
            qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(index)).size());
    };
    // Two zeros are a valid answer, that nothing matches, and differ from no value.
    return Items{count(0), count(1)};
}

}  // namespace glimmet

#include "app/platform/linux/AtspiConnection.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QThreadPool>
#include <QUuid>

#include "app/platform/linux/AtspiWire.h"

namespace glimmet {

void AtspiConnection::start(const std::shared_ptr<AtspiConnection>& link, bool direct) {
    const QString name = QStringLiteral("glimmet-atspi-") + QUuid::createUuid().toString(QUuid::Id128);
    // The pool is waited for when the application object goes, so the thread never outlives Qt.
    QThreadPool::globalInstance()->start([link, name, direct] {
        auto addressCall =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusReply<QString> address =
            QDBusConnection::sessionBus().call(addressCall, QDBus::Block, 2000);
        auto bus = std::make_shared<AtspiTransport>(address.isValid() && !address.value().isEmpty()
                                                        ? QDBusConnection::connectToBus(address.value(), name)
                                                        : QDBusConnection(name),
                                                    direct);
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
            // A spreadsheet or a tree keeps the focus itself and names the cell the person is on.
            registerEvent.setArguments({QStringLiteral("object:active-descendant-changed")});
            bus->connection.send(registerEvent);
        }
        const std::lock_guard lock(link->lock);
        if (link->owner == nullptr) {
            QDBusConnection::disconnectFromBus(name);
            return;
        }
        link->bus = std::move(bus);
        link->applications = std::make_shared<AtspiApplicationRegistry>(link->bus);
        link->noBus = noBus;
        link->done = true;
        link->settled.notify_all();
        if (connected) {
            // The focus events arrive on the owner's thread; the owner cannot go while this holds
            // the lock, and a call it posts goes with it.
            QMetaObject::invokeMethod(link->owner, link->whenConnected, Qt::QueuedConnection);
        }
    });
}

AtspiTransport* AtspiConnection::connected(AtSpiTimeout timeout) {
    std::unique_lock held(lock);
    if (!settled.wait_for(held, timeout, [this] { return done; })) {
        return nullptr;  // still connecting: the call's own time-out is over
    }
    return bus && bus->connection.isConnected() ? bus.get() : nullptr;
}

bool AtspiConnection::hasNoBus() {
    const std::lock_guard held(lock);
    return done && noBus;
}

bool AtspiConnection::isConnected() {
    std::unique_lock held(lock);
    // The attempt asks for the address within 2 s, then says hello; one that takes longer is
    // stuck on a peer and counts as no connection.
    constexpr std::chrono::milliseconds connectionWait{3000};
    if (!settled.wait_for(held, connectionWait, [this] { return done; })) {
        return false;
    }
    return bus && bus->connection.isConnected();
}

}  // namespace glimmet

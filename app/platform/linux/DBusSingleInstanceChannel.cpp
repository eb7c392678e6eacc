/*
 * Lets one process serve requests on the session bus and another hand its request over. `listen`
 * exports an Endpoint whose slots pass bus calls on to the handlers; `forward` waits for the
 * service name to appear, then makes one blocking call. Both sides must agree on the object path,
 * the interface name and the method names, which are plain strings here.
 */
#include "app/platform/linux/DBusSingleInstanceChannel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

namespace glimmet {

// The exported object; its scriptable slots are the methods on the bus.
class DBusSingleInstanceChannel::Endpoint final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.harbisle.glimmet.Instance")

  public:
    explicit Endpoint(Handlers handlers) : handlers_(std::move(handlers)) {}

  public slots:
    Q_SCRIPTABLE void activate() {
        // Without a handler the call still gets a normal reply, so `forward` on the other side
        // returns true.
        if (handlers_.activate) {
            handlers_.activate();
        }
    }
    Q_SCRIPTABLE void openURLs(const QStringList& urls) {
        if (!handlers_.openURLs) {
            return;
        }
        std::vector<std::string> list;
        list.reserve(static_cast<std::size_t>(urls.size()));
        for (const QString& url : urls) {
            list.push_back(url.toStdString());
        }
        handlers_.openURLs(std::move(list));
    }

  private:
    Handlers handlers_;
};

DBusSingleInstanceChannel::DBusSingleInstanceChannel() = default;

DBusSingleInstanceChannel::~DBusSingleInstanceChannel() {
    // Set only after a `listen` that succeeded, so a process that merely forwarded takes nothing
    // off the bus.
    if (endpoint_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(objectPath));
        bus.unregisterService(QString::fromLatin1(serviceName));
    }
}

bool DBusSingleInstanceChannel::listen(Handlers handlers) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    endpoint_ = std::make_unique<Endpoint>(std::move(handlers));
    if (!bus.registerObject(QString::fromLatin1(objectPath), endpoint_.get(),
                            QDBusConnection::ExportScriptableSlots)) {
        endpoint_.reset();
        return false;
    }
    // The name comes last: `forward` takes its presence as the sign that the object can be called.
    // If the name cannot be had, the export is undone, so a failed `listen` leaves nothing behind.
    if (!bus.registerService(QString::fromLatin1(serviceName))) {
        bus.unregisterObject(QString::fromLatin1(objectPath));
        endpoint_.reset();
        return false;
    }
    return true;
}

bool DBusSingleInstanceChannel::forward(const std::vector<std::string>& urls) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // The running instance takes the lock before it claims its name on the bus: give it a moment
    // when we started just after it.
    const QString service = QString::fromLatin1(serviceName);
    QDeadlineTimer deadline(3000);
    // A failed query yields false as well and is simply asked again until the 3 seconds are over.
    while (!bus.interface()->isServiceRegistered(service).value()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    QDBusInterface instance(service, QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
                            bus);
    instance.setTimeout(5000);
    if (urls.empty()) {
        // Blocks for up to the 5 seconds set above; an error reply or a timeout makes the result
        // invalid, hence false.
        return QDBusReply<void>(instance.call(QStringLiteral("activate"))).isValid();
    }
    QStringList list;
    for (const auto& url : urls) {
        list.append(QString::fromStdString(url));
    }
    return QDBusReply<void>(instance.call(QStringLiteral("openURLs"), list)).isValid();
}

}  // namespace glimmet

#include "DBusSingleInstanceChannel.moc"

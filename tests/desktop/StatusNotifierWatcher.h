/*
 * Answers tray icon registrations over D-Bus and keeps what was registered in a list that the same
 * object serves back as a property. Nothing is on the bus until publish() succeeds, and calls
 * arrive through the event loop of the thread the object lives in.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace glimmet {

// A stand-in for the tray host of a desktop panel: it owns the StatusNotifierWatcher name on the
// session bus and records the tray icons that register with it.
class StatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

  public:
    bool publish() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object goes up before the name, so whoever sees the name appear can call it at once;
        // if the object fails, the name is not requested.
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllProperties |
                                      QDBusConnection::ExportScriptableSlots |
                                      QDBusConnection::ExportScriptableSignals) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ~StatusNotifierWatcher() override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Reverse of publish(): the name goes first, so it never points at a missing object.
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    // Fixed at true, whether or not RegisterStatusNotifierHost was ever called, since that slot
    // records nothing.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items_; }

  public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) { items_.append(service); }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

  private:
    // Service strings as received, in order of arrival; repeats are kept and nothing removes an
    // entry.
    QStringList items_;
};

}  // namespace glimmet

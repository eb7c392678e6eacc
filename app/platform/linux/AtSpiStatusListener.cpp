#include "app/platform/linux/AtSpiStatusListener.h"

#include <QDBusConnection>

namespace glimmet {

namespace {

const QString busPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChangedSignal = QStringLiteral("PropertiesChanged");

}  // namespace

// No sender in the match: naming org.a11y.Bus would make Qt ask the bus for its owner and wait
// for the answer. The signal is only a hint: the owner asks the bus for the value itself.
AtSpiStatusListener::AtSpiStatusListener(std::function<void()> changed) : changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    listening_ =
        bus.isConnected() && bus.connect(QString(), busPath, propertiesInterface, propertiesChangedSignal,
                                         this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

AtSpiStatusListener::~AtSpiStatusListener() {
    if (listening_) {
        QDBusConnection::sessionBus().disconnect(QString(), busPath, propertiesInterface,
                                                 propertiesChangedSignal, this,
                                                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void AtSpiStatusListener::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated) {
    const QString enabled = QStringLiteral("IsEnabled");
    if (interface == QStringLiteral("org.a11y.Status") &&
        (changed.contains(enabled) || invalidated.contains(enabled)) && changed_) {
        changed_();
    }
}

}  // namespace glimmet

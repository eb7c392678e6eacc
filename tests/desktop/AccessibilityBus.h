// Switches the session's accessibility on or off, as starting a screen reader would, so that
// toolkits export their widgets over AT-SPI.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace glimmet::rig {

inline void setAccessibilityEnabled(bool enabled) {
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    QDBusConnection::sessionBus().call(set);
}

}  // namespace glimmet::rig

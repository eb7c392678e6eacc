#include "app/platform/linux/AtSpiAccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

// Xlib last: its macros (Bool, Status, None) break Qt headers that follow them.
#include <X11/Xlib.h>

namespace glimmet {

namespace {

constexpr int atSpiCallTimeoutMs = 2000;

QDBusMessage atSpiBusCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          interface, method);
}

}  // namespace

bool AtSpiAccessibilityTrust::extensionsPresent() {
    if (!extensionsPresent_) {
        bool present = false;
        if (Display* display = XOpenDisplay(nullptr)) {
            int opcode = 0;
            int event = 0;
            int error = 0;
            present = XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
                      XQueryExtension(display, "XTEST", &opcode, &event, &error) &&
                      XQueryExtension(display, "XFIXES", &opcode, &event, &error);
            XCloseDisplay(display);
        }
        extensionsPresent_ = present;
    }
    return *extensionsPresent_;
}

bool AtSpiAccessibilityTrust::isEnabledOnTheBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusReply<QString> address =
        bus.call(atSpiBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")), QDBus::Block,
                 atSpiCallTimeoutMs);
    if (!address.isValid() || address.value().isEmpty()) {
        return false;
    }
    QDBusMessage get = atSpiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusReply<QDBusVariant> enabled = bus.call(get, QDBus::Block, atSpiCallTimeoutMs);
    return enabled.isValid() && enabled.value().variant().toBool();
}

void AtSpiAccessibilityTrust::setEnabledOnTheBus() {
    QDBusMessage set = atSpiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(true)));
    QDBusConnection::sessionBus().call(set, QDBus::Block, atSpiCallTimeoutMs);
}

bool AtSpiAccessibilityTrust::isTrusted() {
    if (LinuxCapabilities::isWaylandSession(session_) || !extensionsPresent()) {
        return false;
    }
    // Once per run: a user who switches accessibility off meanwhile is not overruled.
    if (!grantRenewed_) {
        grantRenewed_ = true;
        if (defaults_ && defaults_->string(grantedDefaultsKey) == "1" && !isEnabledOnTheBus()) {
            setEnabledOnTheBus();
        }
    }
    return isEnabledOnTheBus();
}

bool AtSpiAccessibilityTrust::prompt() {
    if (LinuxCapabilities::isWaylandSession(session_) || !extensionsPresent()) {
        return false;
    }
    grantRenewed_ = true;
    setEnabledOnTheBus();
    const bool trusted = isEnabledOnTheBus();
    if (trusted && defaults_) {
        defaults_->setString(grantedDefaultsKey, "1");
    }
    return trusted;
}

}  // namespace glimmet

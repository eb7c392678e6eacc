#include "app/platform/linux/AtSpiAccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

QDBusMessage atSpiIsEnabledGet() {
    QDBusMessage get = atSpiBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return get;
}

}  // namespace

// The two calls of one check; a watcher is replaced only when no signal of it runs.
struct AtSpiAccessibilityTrust::PendingCheck {
    std::unique_ptr<QDBusPendingCallWatcher> address;
    std::unique_ptr<QDBusPendingCallWatcher> enabled;
};

AtSpiAccessibilityTrust::AtSpiAccessibilityTrust(LinuxCapabilities::Session session,
                                                 std::shared_ptr<UserDefaults> defaults)
    : session_(std::move(session)), defaults_(std::move(defaults)) {}

AtSpiAccessibilityTrust::~AtSpiAccessibilityTrust() = default;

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
    const QDBusReply<QDBusVariant> enabled = bus.call(atSpiIsEnabledGet(), QDBus::Block, atSpiCallTimeoutMs);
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

void AtSpiAccessibilityTrust::checkTrusted(std::function<void(bool)> done) {
    // The first check of a run may renew the grant: that one is the ordinary, synchronous one.
    if (!grantRenewed_ || LinuxCapabilities::isWaylandSession(session_) || !extensionsPresent()) {
        done(isTrusted());
        return;
    }
    waiting_.push_back(std::move(done));
    if (pending_) {
        return;  // the running check answers this one too
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answerLater(false);
        return;
    }
    pending_ = std::make_unique<PendingCheck>();
    pending_->address = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(
        atSpiBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")), atSpiCallTimeoutMs));
    QObject::connect(pending_->address.get(), &QDBusPendingCallWatcher::finished, &context_,
                     [this](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QString> address = *call;
                         if (address.isError() || address.value().isEmpty()) {
                             answerLater(false);
                             return;
                         }
                         askEnabled();
                     });
}

void AtSpiAccessibilityTrust::askEnabled() {
    pending_->enabled = std::make_unique<QDBusPendingCallWatcher>(
        QDBusConnection::sessionBus().asyncCall(atSpiIsEnabledGet(), atSpiCallTimeoutMs));
    QObject::connect(pending_->enabled.get(), &QDBusPendingCallWatcher::finished, &context_,
                     [this](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QDBusVariant> enabled = *call;
                         answerLater(!enabled.isError() && enabled.value().variant().toBool());
                     });
}

void AtSpiAccessibilityTrust::answerLater(bool trusted) {
    QMetaObject::invokeMethod(
        &context_,
        [this, trusted] {
            pending_.reset();
            const auto waiting = std::move(waiting_);
            waiting_.clear();
            for (const auto& done : waiting) {
                done(trusted);
            }
        },
        Qt::QueuedConnection);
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

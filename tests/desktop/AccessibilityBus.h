// Switches the session's accessibility on or off, as starting a screen reader would, so that
// toolkits export their widgets over AT-SPI; reads the switch; and waits for the answers of the
// program's trust check.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/AccessibilityTrust.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet::rig {

inline QDBusMessage accessibilityStatusCall(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return call;
}

inline void setAccessibilityEnabled(bool enabled) {
    QDBusMessage set = accessibilityStatusCall(QStringLiteral("Set"));
    set << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    QDBusConnection::sessionBus().call(set);
}

inline bool accessibilityEnabled() {
    const QDBusReply<QDBusVariant> reply =
        QDBusConnection::sessionBus().call(accessibilityStatusCall(QStringLiteral("Get")));
    return reply.isValid() && reply.value().variant().toBool();
}

// The answer to one question of the trust, once the event loop brought it; none within the limit.
inline std::optional<bool> answerOf(const std::function<void(AccessibilityTrust::Answer)>& ask) {
    const auto answer = std::make_shared<std::optional<bool>>();
    ask([answer](bool trusted) { *answer = trusted; });
    spinUntil([&answer] { return answer->has_value(); });
    return *answer;
}

}  // namespace glimmet::rig

#include "app/platform/linux/DBusFileManagerService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace glimmet {

bool DBusFileManagerService::showItems(const std::vector<std::string>& fileURIs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QStringList uris;
    for (const std::string& uri : fileURIs) {
        uris << QString::fromStdString(uri);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(callTimeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace glimmet

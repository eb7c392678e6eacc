/*
 * Sends one ShowItems call over the session bus and turns its outcome into an Answer passed to
 * `done`. The callback comes from the event loop, not from inside `showItems`, even when there is
 * no bus. The timer and the pending call are both bound to `calls_`, so once the service is
 * destroyed `done` is not called any more.
 */
#include "app/platform/linux/DBusFileManagerService.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace glimmet {

void DBusFileManagerService::showItems(const std::vector<std::string>& fileURIs,
                                       std::function<void(Answer)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Later, as an answer from the bus would come.
        QTimer::singleShot(0, &calls_, [done = std::move(done)] {
            if (done) {
                done(Answer::unavailable);
            }
        });
        return;
    }
    QStringList uris;
    for (const std::string& uri : fileURIs) {
        uris << QString::fromStdString(uri);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URIs and a startup id; without the second argument the signature would
    // not match.
    call << uris << QString();
    // `calls_` owns the watcher from here on, and the handler below frees it earlier, once its
    // reply is in.
    auto& watcher = *std::make_unique<QDBusPendingCallWatcher>(
                         bus.asyncCall(call, static_cast<int>(callTimeout.count())), &calls_)
                         .release();
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &calls_,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         const QDBusPendingReply<> reply = *finished;
                         finished->deleteLater();
                         Answer answer = Answer::shown;
                         if (reply.isError()) {
                             const QDBusError::ErrorType type = reply.error().type();
                             // Only these three errors leave open whether the file manager got the
                             // call. Others, such as an unknown service, count as unavailable, so
                             // another way may be tried.
                             answer = type == QDBusError::NoReply || type == QDBusError::Timeout ||
                                              type == QDBusError::TimedOut
                                          ? Answer::unanswered
                                          : Answer::unavailable;
                         }
                         if (done) {
                             done(answer);
                         }
                     });
}

}  // namespace glimmet

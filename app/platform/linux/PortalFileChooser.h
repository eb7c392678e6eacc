#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <map>

#include "app/platform/FileChooser.h"

class QDBusMessage;

namespace glimmet {

// The desktop's file dialog through the XDG desktop portal (org.freedesktop.portal.FileChooser's
// OpenFile and SaveFile), asked without waiting: the answer is the Response signal on the request's
// object, subscribed to before the call on the path the portal will use, so a quick answer is never
// missed. A portal that is not on the bus, has no file chooser, fails or does not take the call in
// `callTimeout` answers `unavailable`, and the program shows its own dialog.
class PortalFileChooser final : public QObject, public FileChooser {
    Q_OBJECT

  public:
    // Long enough for the bus to start a portal on demand.
    static constexpr std::chrono::milliseconds callTimeout{8000};

    explicit PortalFileChooser(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalFileChooser() override;

    void choose(const Request& request, std::function<void(Answer)> done) override;

    // The request object the portal makes for `token` of the caller with unique name `uniqueName`.
    static QString requestPath(const QString& uniqueName, const QString& token);
    // What a Response's code and results mean here: only local file:// URIs are taken.
    static Answer answerFrom(std::uint32_t response, const QVariantMap& results);
    // The call's options (handle_token, modal, multiple, filters, current_name, current_folder,
    // accept_label).
    static QVariantMap options(const Request& request, const QString& token);

  private slots:
    void response(const QDBusMessage& signal);

  private:
    void listen(const QString& path);
    void stopListening(const QString& path);
    void finish(const QString& path, Answer answer);

    QDBusConnection bus_;
    // Open requests by the object path their Response comes on.
    std::map<QString, std::function<void(Answer)>> open_;
};

}  // namespace glimmet

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <map>
#include <vector>

#include "app/platform/FileChooser.h"

class QDBusMessage;

namespace glimmet {

// The desktop's file dialog through the XDG desktop portal (org.freedesktop.portal.FileChooser's
// OpenFile and SaveFile), asked without waiting: the answer is the Response signal on the request's
// object, subscribed to before the call on the path the portal will use, so a quick answer is never
// missed. Any program on the bus can send a signal on that path: a Response counts only from the
// connection that owns the portal's name now (followed without a blocking lookup) and took the
// call, and only on the request object it returned. A portal that is not on the bus, has no file
// chooser, fails, leaves the bus with the dialog open or does not take the call in `callTimeout`
// answers `unavailable`, and the program shows its own dialog.
class PortalFileChooser final : public QObject, public FileChooser {
    Q_OBJECT

  public:
    // Long enough for the bus to start a portal on demand.
    static constexpr std::chrono::milliseconds callTimeout{8000};

    explicit PortalFileChooser(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalFileChooser() override;
    PortalFileChooser(const PortalFileChooser&) = delete;
    PortalFileChooser& operator=(const PortalFileChooser&) = delete;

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
    // One open dialog.
    struct OpenDialog {
        std::function<void(Answer)> done;
        // The connection that took the call, once it has returned the request object.
        QString portal;
        // Responses that came before that, kept to be weighed then (a portal may answer first).
        std::vector<QDBusMessage> early;
    };

    void listen(const QString& path);
    void stopListening(const QString& path);
    void finish(const QString& path, Answer answer);
    void followOwner();
    void ownerChanged(const QString& owner);
    // The call returned `handle`, from `portal`.
    void taken(const QString& path, const QString& handle, const QString& portal);
    void weigh(const QString& path, const QDBusMessage& signal);

    QDBusConnection bus_;
    // Open requests by the object path their Response comes on.
    std::map<QString, OpenDialog> open_;
    // The unique name that owns the portal's name, as far as the bus has told; empty: none or not
    // known yet.
    QString owner_;
    bool followingOwner_ = false;
    // How many changes of the owner the bus has told.
    std::uint64_t ownerChanges_ = 0;
};

}  // namespace glimmet

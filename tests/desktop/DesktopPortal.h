// The desktop portal on the test's session bus. The program asks a portal on the bus for the file
// chooser and opens Qt's own dialog only where none answers, so a test of either road says which
// bus it runs on: `portalOnTheBus` for Qt's dialog, `DesktopPortal` for the desktop's own
// file chooser (xdg-desktop-portal with its GTK backend, started here as a desktop starts them).
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/desktop/DesktopDriving.h"

namespace glimmet::rig {

inline const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

// Whether a portal runs on the session bus or the bus would start one when asked.
inline bool portalOnTheBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus->isServiceRegistered(portalName).value() ||
           bus->activatableServiceNames().value().contains(portalName);
}

// xdg-desktop-portal with the GTK backend and the permission store on the session bus; ended
// with the object. The file chooser's dialogs are windows of `dialogsProcess`.
class DesktopPortal {
  public:
    static constexpr const char* frontend = "/usr/libexec/xdg-desktop-portal";
    static constexpr const char* gtkBackend = "/usr/libexec/xdg-desktop-portal-gtk";
    static constexpr const char* permissionStore = "/usr/libexec/xdg-permission-store";

    static bool installed() {
        for (const char* program : {frontend, gtkBackend, permissionStore}) {
            if (!QFileInfo(QString::fromLatin1(program)).isExecutable()) {
                return false;
            }
        }
        return true;
    }

    // Each program once the one before owns its name: the frontend finds its backends as it starts.
    DesktopPortal() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The backend that says it serves GNOME, whatever desktop the machine runs.
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        started_ =
            start(permissionStore, QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                  environment) &&
            start(gtkBackend, QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"), environment) &&
            start(frontend, portalName, environment);
    }
    ~DesktopPortal() {
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(waitLimitMs)) {
                (*it)->kill();
                (*it)->waitForFinished(waitLimitMs);
            }
        }
        pollUntil([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName).value();
        });
    }
    DesktopPortal(const DesktopPortal&) = delete;
    DesktopPortal& operator=(const DesktopPortal&) = delete;

    // Every program runs and owns its name.
    bool started() const { return started_; }
    // What a program that did not come up wrote.
    QString errors() const {
        QString text;
        for (const auto& process : processes_) {
            text += QString::fromLocal8Bit(process->readAllStandardError());
        }
        return text;
    }
    std::int64_t dialogsProcess() const { return processes_.size() > 1 ? processes_[1]->processId() : 0; }

  private:
    bool start(const char* program, const QString& name, const QProcessEnvironment& environment) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QString::fromLatin1(program), {});
        const bool running = process->waitForStarted(waitLimitMs);
        processes_.push_back(std::move(process));
        return running && pollUntil([&name] {
                   return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
               });
    }

    std::vector<std::unique_ptr<QProcess>> processes_;
    bool started_ = false;
};

}  // namespace glimmet::rig

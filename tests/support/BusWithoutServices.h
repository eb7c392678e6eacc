// A private session bus that knows no service files, so nothing can be started on it (the desktop's
// task list service among them): as on a desktop where that service is not installed or cannot
// start. Ended with the object.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace glimmet::rig {

class BusWithoutServices {
  public:
    BusWithoutServices() {
        if (!folder_.isValid() || !QDir().mkpath(folder_.filePath(QStringLiteral("services")))) {
            return;
        }
        // The policy of the standard session bus.
        const QString config = folder_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<servicedir>%2</servicedir><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder_.path(), folder_.filePath(QStringLiteral("services")))
                       .toUtf8());
        file.close();
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
        if (bus_.waitForStarted(10000) && bus_.waitForReadyRead(10000)) {
            address_ = bus_.readLine().trimmed();
        }
    }
    ~BusWithoutServices() {
        bus_.terminate();
        if (!bus_.waitForFinished(10000)) {
            bus_.kill();
            bus_.waitForFinished(10000);
        }
    }
    BusWithoutServices(const BusWithoutServices&) = delete;
    BusWithoutServices& operator=(const BusWithoutServices&) = delete;

    // Empty when the bus did not start.
    const QByteArray& address() const { return address_; }

  private:
    QTemporaryDir folder_;
    QProcess bus_;
    QByteArray address_;
};

}  // namespace glimmet::rig

#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <functional>
#include <vector>

#include "tests/support/BusWithoutServices.h"

namespace glimmet {

// A private message bus for one test that starts nothing on demand, so no desktop's portal answers,
// even where one is installed.
class PrivateBus {
  public:
    PrivateBus() : address_(QString::fromUtf8(bus_.address())) {}
    ~PrivateBus() {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    rig::BusWithoutServices bus_;
    QString address_;
    std::vector<QString> names_;
};

inline bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

}  // namespace glimmet

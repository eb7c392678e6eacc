// Peers that take a call and never answer it: the Secret Service and the file manager on the
// session bus (a bus connection of this process of its own, whose objects claim every message and
// reply to none), and a speech-dispatcher socket that accepts and never reads. What a keyring behind
// an unlock prompt, a hung file manager or a hung speech service look like to the program. Needs a
// QCoreApplication and the private session bus of run-under-xvfb.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <atomic>
#include <string>

#include "tests/desktop/SilentSocket.h"

namespace glimmet::rig {

class SilentPeers {
  public:
    SilentPeers() {
        bus_.registerVirtualObject(QStringLiteral("/"), &silent_, QDBusConnection::SubPath);
        owned_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.freedesktop.secrets")) &&
                 bus_.registerService(QStringLiteral("org.freedesktop.FileManager1")) && speech_.listening();
    }
    ~SilentPeers() {
        bus_.unregisterService(QStringLiteral("org.freedesktop.secrets"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("glimmet-silent-peers"));
    }
    SilentPeers(const SilentPeers&) = delete;
    SilentPeers& operator=(const SilentPeers&) = delete;

    bool ready() const { return owned_; }
    // For SPEECHD_ADDRESS.
    std::string speechAddress() const { return "unix_socket:" + speech_.path(); }
    // Calls taken and left unanswered so far.
    int heldCalls() const { return silent_.held.load(); }

  private:
    class SilentObject final : public QDBusVirtualObject {
      public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
            ++held;
            return true;  // taken; no reply ever goes out
        }
        std::atomic<int> held{0};
    };

    QDBusConnection bus_ =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("glimmet-silent-peers"));
    SilentObject silent_;
    QTemporaryDir folder_;
    SilentSocket speech_{(folder_.path() + QStringLiteral("/silent-speech.sock")).toStdString()};
    bool owned_ = false;
};

}  // namespace glimmet::rig

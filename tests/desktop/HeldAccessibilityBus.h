// The accessibility bus's owner on the session bus (org.a11y.Bus), holding each call until told to
// answer it with an address: a session whose accessibility bus takes its time. It must be the
// first owner of the name on its bus (a test program run on its own session bus). Needs a
// QCoreApplication and the private session bus of run-under-xvfb.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <vector>

namespace glimmet::rig {

class HeldAccessibilityBus final : public QDBusVirtualObject {
  public:
    HeldAccessibilityBus() {
        bus_.registerVirtualObject(QStringLiteral("/org/a11y/bus"), this);
        owned_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~HeldAccessibilityBus() override {
        bus_.unregisterService(QStringLiteral("org.a11y.Bus"));
        bus_.unregisterObject(QStringLiteral("/org/a11y/bus"));
        QDBusConnection::disconnectFromBus(QStringLiteral("glimmet-held-accessibility-bus"));
    }
    HeldAccessibilityBus(const HeldAccessibilityBus&) = delete;
    HeldAccessibilityBus& operator=(const HeldAccessibilityBus&) = delete;

    bool ready() const { return owned_; }
    int held() const { return static_cast<int>(held_.size()); }
    void answer(const QString& address) {
        for (const QDBusMessage& call : held_) {
            bus_.send(call.createReply(address));
        }
        held_.clear();
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        message.setDelayedReply(true);
        held_.push_back(message);
        return true;
    }

  private:
    QDBusConnection bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                         QStringLiteral("glimmet-held-accessibility-bus"));
    std::vector<QDBusMessage> held_;
    bool owned_ = false;
};

}  // namespace glimmet::rig

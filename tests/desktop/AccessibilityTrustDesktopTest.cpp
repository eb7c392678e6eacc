// The accessibility trust against stand-ins for the accessibility bus on this thread: one that
// answers on the next turn of the event loop, and one that takes calls and never answers, as a
// hung at-spi-bus-launcher does. A program of its own: the stand-in must own org.a11y.Bus before
// anything starts the real one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/linux/AtSpiAccessibilityTrust.h"
#include "tests/desktop/ApplicationEnvironment.h"

namespace glimmet {
namespace {

const auto* const trustEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QCoreApplication>("test_desktop_trust"));

class HungAccessibilityBus final : public QDBusVirtualObject {
  public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.member() == QStringLiteral("GetAddress")) {
            ++addressCalls;
            onThisThread = onThisThread && QThread::currentThread() == thread();
            if (onAddressCall) {
                onAddressCall();
            }
        }
        return true;  // taken, never answered
    }
    QString introspect(const QString&) const override { return {}; }

    int addressCalls = 0;
    bool onThisThread = true;
    std::function<void()> onAddressCall;
};

// Answers every call, on the next turn of this thread's event loop: a check that waited for its
// answer on this thread would hold the stand-in as well, and hear nothing until its time-out.
class AnsweringAccessibilityBus final : public QDBusVirtualObject {
  public:
    explicit AnsweringAccessibilityBus(QDBusConnection connection) : connection_(std::move(connection)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        QDBusMessage reply;
        if (message.member() == QStringLiteral("GetAddress")) {
            reply = message.createReply(QStringLiteral("unix:path=/nonexistent/a11y-bus"));
        } else if (message.member() == QStringLiteral("Get")) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant(enabled))));
        } else if (message.member() == QStringLiteral("Set")) {
            enabled = true;
            reply = message.createReply();
        } else {
            return false;
        }
        message.setDelayedReply(true);
        QMetaObject::invokeMethod(
            this, [this, reply] { connection_.send(reply); }, Qt::QueuedConnection);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    bool enabled = false;

  private:
    QDBusConnection connection_;
};

struct StandInBus {
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-a11y-bus"));
    bool registered = false;

    bool serve(QDBusVirtualObject& bus) {
        registered = connection.isConnected() && connection.registerService(QStringLiteral("org.a11y.Bus")) &&
                     connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &bus);
        return registered;
    }
    ~StandInBus() {
        connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
        connection.unregisterService(QStringLiteral("org.a11y.Bus"));
    }
};

const LinuxCapabilities::Session x11Session() {
    return {"x11", std::nullopt, qEnvironmentVariable("DISPLAY").toStdString()};
}

// Spins this thread's event loop until `done` holds; the bound is for a broken build only.
void spinUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    watch.start(10);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(AccessibilityTrustDesktopTest, ABusThatAnswersOnTheChecksOwnThreadIsHeard) {
    StandInBus standIn;
    AnsweringAccessibilityBus bus(standIn.connection);
    ASSERT_TRUE(standIn.serve(bus));
    AtSpiAccessibilityTrust trust(x11Session(), std::make_shared<MemoryUserDefaults>());

    std::optional<bool> before;
    trust.checkTrusted([&before](bool trusted) { before = trusted; });
    spinUntil([&] { return before.has_value(); });
    EXPECT_EQ(before, std::optional<bool>(false)) << "the bus says it is off";

    std::optional<bool> granted;
    std::optional<bool> after;
    trust.prompt([&granted](bool trusted) { granted = trusted; });
    spinUntil([&] { return granted.has_value(); });
    trust.checkTrusted([&after](bool trusted) { after = trusted; });
    spinUntil([&] { return after.has_value(); });
    EXPECT_TRUE(bus.enabled) << "the grant switched the bus on";
    EXPECT_EQ(granted, std::optional<bool>(true)) << "the grant waited for its answer on this thread";
    EXPECT_EQ(after, std::optional<bool>(true)) << "the check waited for its answer on this thread";
}

TEST(AccessibilityTrustDesktopTest, AHungBusHoldsNeitherTheChecksNorTheGrantNorTheEventLoop) {
    StandInBus standIn;
    HungAccessibilityBus bus;
    ASSERT_TRUE(standIn.serve(bus));

    const auto defaults = std::make_shared<MemoryUserDefaults>();
    // A remembered grant: the first check of the run also sets the switch again.
    defaults->setString(AtSpiAccessibilityTrust::grantedDefaultsKey, "1");
    AtSpiAccessibilityTrust trust(x11Session(), defaults);

    std::optional<bool> first;
    std::optional<bool> second;
    std::optional<bool> granted;
    int ticks = 0;
    int ticksAtFirstCall = -1;
    bus.onAddressCall = [&] {
        // The check asked during the first one goes out once that one has its answer.
        if (ticksAtFirstCall < 0) {
            ticksAtFirstCall = ticks;
        }
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    trust.checkTrusted([&first](bool trusted) { first = trusted; });
    trust.checkTrusted([&second](bool trusted) { second = trusted; });
    trust.prompt([&granted](bool trusted) { granted = trusted; });
    EXPECT_FALSE(first.has_value()) << "answered before the bus did";
    EXPECT_FALSE(granted.has_value()) << "answered before the bus did";
    spinUntil([&] { return first && second && granted; });

    EXPECT_EQ(first, std::optional<bool>(false));
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_EQ(granted, std::optional<bool>(false));
    // The stand-in answers nothing: only the calls' time-out can have ended them, and the event
    // loop went on turning meanwhile.
    EXPECT_EQ(bus.addressCalls, 2) << "one call for the first check, one for the check asked during it";
    EXPECT_TRUE(bus.onThisThread)
        << "the stand-in must share the checks' thread for this test to mean anything";
    EXPECT_GT(ticks, ticksAtFirstCall) << "the event loop stood still while the bus was silent";
}

}  // namespace
}  // namespace glimmet

// The accessibility trust against a session bus whose accessibility bus takes calls and never
// answers, as a hung at-spi-bus-launcher does. A program of its own: the stand-in must own
// org.a11y.Bus before anything starts the real one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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
        }
        return true;  // taken, never answered
    }
    QString introspect(const QString&) const override { return {}; }

    int addressCalls = 0;
};

TEST(AccessibilityTrustDesktopTest, AHungBusHoldsNeitherTheChecksNorTheGrantNorTheEventLoop) {
    QDBusConnection standIn =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("hung-a11y-bus"));
    ASSERT_TRUE(standIn.isConnected());
    ASSERT_TRUE(standIn.registerService(QStringLiteral("org.a11y.Bus")));
    HungAccessibilityBus bus;
    ASSERT_TRUE(standIn.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &bus));

    const auto defaults = std::make_shared<MemoryUserDefaults>();
    // A remembered grant: the first check of the run also sets the switch again.
    defaults->setString(AtSpiAccessibilityTrust::grantedDefaultsKey, "1");
    const LinuxCapabilities::Session x11{"x11", std::nullopt, qEnvironmentVariable("DISPLAY").toStdString()};
    AtSpiAccessibilityTrust trust(x11, defaults);

    QElapsedTimer clock;
    clock.start();
    std::optional<bool> first;
    std::optional<bool> second;
    std::optional<bool> granted;
    trust.checkTrusted([&first](bool trusted) { first = trusted; });
    trust.checkTrusted([&second](bool trusted) { second = trusted; });
    trust.prompt([&granted](bool trusted) { granted = trusted; });
    EXPECT_LT(clock.elapsed(), 1000) << "a call waited for the bus (2 s time-out)";
    EXPECT_FALSE(first.has_value()) << "answered before the bus did";
    EXPECT_FALSE(granted.has_value()) << "answered before the bus did";

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if ((first && second && granted) || clock.elapsed() > 15000) {
            loop.quit();
        }
    });
    watch.start(10);
    loop.exec();

    EXPECT_EQ(first, std::optional<bool>(false));
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_EQ(granted, std::optional<bool>(false));
    EXPECT_GE(clock.elapsed(), 1500) << "given up before the bus's time-out";
    EXPECT_GE(ticks, 20) << "the event loop stood still while the bus was silent";
    EXPECT_EQ(bus.addressCalls, 2) << "one call for the first check, one for the check asked during it";
    standIn.unregisterObject(QStringLiteral("/org/a11y/bus"));
    standIn.unregisterService(QStringLiteral("org.a11y.Bus"));
}

}  // namespace
}  // namespace glimmet

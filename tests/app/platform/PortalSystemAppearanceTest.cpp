/*
 * Checks how the colour scheme and the wish for less motion are read from the desktop portal, kept
 * up to date by its change signals, and replaced by a look at the palette when no portal answers.
 * A fake portal on a private bus answers Read calls from a table, while sendSettingChanged() sends
 * signals without touching that table. The object under test has its own connection and learns of
 * values while events are processed. Tests therefore wait for a condition, or let a fixed time
 * pass where there is no change to wait for.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <map>

#include "app/platform/linux/PortalSystemAppearance.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/platform/PrivateSessionBus.h"

namespace glimmet {
namespace {

constexpr const char* settingsInterfaceName = "org.freedesktop.portal.Settings";
constexpr const char* portalObjectPath = "/org/freedesktop/portal/desktop";

// The lightness runs from 0 to 255 and is split in the middle: 127 is still dark, 128 is light.
// Portal values other than 1 and 2 give no scheme at all, so the caller has to decide by other
// means.
TEST(PortalSystemAppearanceTest, PortalValuesAndWindowLightness) {
    EXPECT_EQ(PortalSystemAppearance::schemeFromPortalValue(1), SystemColorScheme::dark);
    EXPECT_EQ(PortalSystemAppearance::schemeFromPortalValue(2), SystemColorScheme::light);
    EXPECT_EQ(PortalSystemAppearance::schemeFromPortalValue(0), std::nullopt);  // no preference
    EXPECT_EQ(PortalSystemAppearance::schemeFromPortalValue(7), std::nullopt);
    EXPECT_EQ(PortalSystemAppearance::schemeFromWindowLightness(30), SystemColorScheme::dark);
    EXPECT_EQ(PortalSystemAppearance::schemeFromWindowLightness(127), SystemColorScheme::dark);
    EXPECT_EQ(PortalSystemAppearance::schemeFromWindowLightness(128), SystemColorScheme::light);
}

// The settings part of a desktop portal: answers Read from a table, in Read's doubly wrapped form.
class FakePortalSettings final : public QDBusVirtualObject {
  public:
    // Keyed by group and then key. A pair that is not in the table is answered with a NotFound
    // error, as for reduced-motion in the test below.
    std::map<std::pair<QString, QString>, QVariant> values;
    QDBusConnection* bus = nullptr;

    QString introspect(const QString&) const override { return {}; }
    // Answers Read of the settings interface only; any other call is left to QtDBus by returning
    // false.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(settingsInterfaceName) ||
            message.member() != QLatin1String("Read")) {
            return false;
        }
        const auto args = message.arguments();
        const auto it = values.find({args.value(0).toString(), args.value(1).toString()});
        if (it == values.end()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("no such setting")));
        } else {
            // Two wrappers, one inside the other: a 1 arrives as a variant holding a variant
            // holding 1, so the reader has to unwrap twice.
            const QVariant inner = QVariant::fromValue(QDBusVariant(it->second));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        }
        return true;
    }
};

// Processes events for the whole time given, without a condition to end it early. The limit of 20
// ms on each pass keeps it from running far past the deadline.
void settle(std::chrono::milliseconds time) {
    const QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Wraps the value once, where Read wraps it twice. The fake's table stays as it was, so a listener
// has to take the new value from the signal: reading again would give the old one.
void sendSettingChanged(QDBusConnection& portal, const char* group, const char* key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(portalObjectPath),
                                                     QString::fromLatin1(settingsInterfaceName),
                                                     QStringLiteral("SettingChanged"));
    signal << QString::fromLatin1(group) << QString::fromLatin1(key)
           << QVariant::fromValue(QDBusVariant(value));
    portal.send(signal);
}

TEST(PortalSystemAppearanceTest, ReadsThePortalAndFollowsItsChanges) {
    PrivateBus bus;
    if (!bus.isRunning()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    QDBusConnection portal = bus.connect(QStringLiteral("fake-portal"));
    FakePortalSettings settings;
    // Stored as an unsigned number, the type that the change signals below use for this key too.
    settings.values[{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}] =
        QVariant::fromValue(1u);
    settings.values[{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}] =
        false;
    // Name and object are in place before the appearance is created, so its first reads already
    // find the portal.
    ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(portal.registerVirtualObject(QString::fromLatin1(portalObjectPath), &settings));

    PortalSystemAppearance appearance(bus.connect(QStringLiteral("glimmet")));
    int changes = 0;
    appearance.setOnChange([&] { ++changes; });
    EXPECT_TRUE(waitUntil(
        [&] { return appearance.colorScheme() == SystemColorScheme::dark && appearance.reduceMotion(); }));

    // How many notices the first reads cause is left open, so counting starts afresh here: each
    // signal that changes something must add exactly one.
    changes = 0;
    sendSettingChanged(portal, "org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
    EXPECT_TRUE(waitUntil([&] { return appearance.colorScheme() == SystemColorScheme::light; }));
    EXPECT_EQ(changes, 1);

    // The portal's own motion setting outranks GNOME's animation switch.
    sendSettingChanged(portal, "org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(0u));
    EXPECT_TRUE(waitUntil([&] { return !appearance.reduceMotion(); }));
    EXPECT_EQ(changes, 2);

    // Settings of other groups, and values of the wrong type, change nothing.
    sendSettingChanged(portal, "org.example", "color-scheme", QVariant::fromValue(1u));
    sendSettingChanged(portal, "org.gnome.desktop.interface", "enable-animations", QStringLiteral("no"));
    // Right type and right group, but the scheme is light already, so this must not notify either.
    // Of the four signals sent here only the last one counts, which takes changes from 2 to 3.
    sendSettingChanged(portal, "org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
    // Signals arrive in order: once this one took effect, the ones before it were handled.
    sendSettingChanged(portal, "org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(1u));
    EXPECT_TRUE(waitUntil([&] { return appearance.reduceMotion(); }));
    EXPECT_EQ(appearance.colorScheme(), SystemColorScheme::light);
    EXPECT_EQ(changes, 3);

    // settings is declared after portal and so destroyed before it; taken off first, it leaves no
    // path on the connection that leads to a dead object.
    portal.unregisterObject(QString::fromLatin1(portalObjectPath));
}

TEST(PortalSystemAppearanceTest, WithoutAPortalThePaletteDecides) {
    PrivateBus bus;
    if (!bus.isRunning()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    PortalSystemAppearance appearance(bus.connect(QStringLiteral("alone")));
    // Worked out from the palette in use, so the test holds whether the desktop it runs on is
    // light or dark.
    const SystemColorScheme expected = PortalSystemAppearance::schemeFromWindowLightness(
        QGuiApplication::palette().color(QPalette::Window).lightness());
    // The failed reads come back at once; give them a moment to arrive.
    settle(std::chrono::milliseconds(300));
    EXPECT_EQ(appearance.colorScheme(), expected);
    EXPECT_FALSE(appearance.reduceMotion());
}

}  // namespace
}  // namespace glimmet

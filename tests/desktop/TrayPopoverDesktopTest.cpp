// The tray popover of the running program beside a stand-in tray host, under Xvfb with openbox and
// a private session bus (see run-under-xvfb), driven with xdotool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/ui/TrayPopover.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/StatusNotifierWatcher.h"

namespace glimmet {
namespace {

constexpr int waitLimitMs = 10000;

const auto* const popoverEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QCoreApplication>("test_desktop_popover"));

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(waitLimitMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class TrayPopoverDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_TRUE(configHome.isValid());
        ASSERT_TRUE(tray.publish());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        env.insert(QStringLiteral("GLIMMET_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/latest.json"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        glimmet.setProcessEnvironment(env);
        glimmet.start(QStringLiteral(GLIMMET_BINARY), {QStringLiteral("--autostart")});
        ASSERT_TRUE(glimmet.waitForStarted(waitLimitMs));
        ASSERT_TRUE(rig::pollUntil([&] { return !tray.registeredItems().isEmpty(); }))
            << glimmet.readAllStandardError().toStdString();
    }

    void TearDown() override {
        if (glimmet.state() != QProcess::NotRunning) {
            glimmet.kill();
            glimmet.waitForFinished(waitLimitMs);
        }
    }

    // A plain click on the tray item, as the panel reports it.
    void activateTrayItem(int x, int y) {
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        QString service = tray.registeredItems().first();
        QString path = QStringLiteral("/StatusNotifierItem");
        if (const int slash = service.indexOf(QLatin1Char('/')); slash > 0) {
            path = service.mid(slash);
            service = service.left(slash);
        }
        // Sent without waiting: the program may call the stand-in host back meanwhile.
        QDBusMessage activate = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << x << y;
        ASSERT_TRUE(QDBusConnection::sessionBus().send(activate));
    }

    QString windowNamed(const QString& pattern) {
        // --all: by default xdotool takes a window that meets any one condition.
        return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(glimmet.processId()),
                        QStringLiteral("--name"), pattern})
            .split(QLatin1Char('\n'))
            .first();
    }
    QString popoverWindow() { return windowNamed(QStringLiteral("^Glimmet Controls$")); }

    QRect geometryOf(const QString& window) {
        const QString text = xdotool({QStringLiteral("getwindowgeometry"), window});
        const auto position = QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(text);
        const auto size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
        if (!position.hasMatch() || !size.hasMatch()) {
            return {};
        }
        return {position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                size.captured(2).toInt()};
    }

    // Clicks a command row of the popover, counted from the foot: 0 is Quit, 1 Settings, 2 Check for
    // Updates, 3 the palette, 4 capture, 5 Show Main Window. The rows have a fixed height, and a
    // divider line lies between Quit and the others.
    void clickRowFromFoot(int index) {
        // The body, inside the window's room for its shadow.
        const int room = TrayPopover::shadowRoom;
        const QRect popover = geometryOf(popoverWindow()).adjusted(room, room, -room, -room);
        const int rowStep = TrayPopover::commandRowHeight + 1;
        int bottom = popover.bottom() + 1 - TrayPopover::commandRowsBottomInset;
        if (index > 0) {
            bottom -= TrayPopover::commandRowHeight + 3 + (index - 1) * rowStep;
        }
        const int centre = bottom - TrayPopover::commandRowHeight / 2;
        xdotool({QStringLiteral("mousemove"), QString::number(popover.center().x()), QString::number(centre),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    QTemporaryDir configHome;
    StatusNotifierWatcher tray;
    QProcess glimmet;
};

TEST_F(TrayPopoverDesktopTest, ActivatingTheTrayItemOpensThePopoverNearThePointerAndAClickElsewhereClosesIt) {
    activateTrayItem(600, 300);
    ASSERT_TRUE(rig::pollUntil([&] { return !popoverWindow().isEmpty(); }))
        << glimmet.readAllStandardError().toStdString();
    const int room = TrayPopover::shadowRoom;
    const QRect geometry = geometryOf(popoverWindow()).adjusted(room, room, -room, -room);
    EXPECT_EQ(geometry.width(), 320);
    // The item tells no rectangle: the popover hangs below the pointer, centred on it.
    EXPECT_NEAR(geometry.center().x(), 600, 4) << geometry.x();
    EXPECT_NEAR(geometry.top(), 307, 4);

    xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("950"),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(rig::pollUntil([&] { return popoverWindow().isEmpty(); }));
}

TEST_F(TrayPopoverDesktopTest, TheRowsShowTheMainWindowAndAskForThePalette) {
    activateTrayItem(640, 200);
    ASSERT_TRUE(rig::pollUntil([&] { return !popoverWindow().isEmpty(); }));
    clickRowFromFoot(5);
    EXPECT_TRUE(rig::pollUntil([&] { return !windowNamed(QStringLiteral("^Glimmet$")).isEmpty(); }));
    EXPECT_TRUE(rig::pollUntil([&] { return popoverWindow().isEmpty(); }));

    activateTrayItem(640, 200);
    ASSERT_TRUE(rig::pollUntil([&] { return !popoverWindow().isEmpty(); }));
    clickRowFromFoot(3);
    QByteArray log;
    EXPECT_TRUE(rig::pollUntil([&] {
        log += glimmet.readAllStandardError();
        return log.contains("Command palette requested");
    })) << log.toStdString();
}

}  // namespace
}  // namespace glimmet

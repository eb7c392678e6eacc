/*
 * Checks how key presses seen by the application's own windows are told from presses typed
 * elsewhere. The object under test picks up events sent to a QWindow while it exists, and then
 * judges a server time against the latest one it has seen: up to that time is ours, later is not.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include "app/platform/linux/OwnWindowKeyPresses.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// A key press as the toolkit delivers one from the display server: to the window, at its time.
void press(QObject& receiver, std::uint32_t serverTime) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    event.setTimestamp(serverTime);
    QCoreApplication::sendEvent(&receiver, &event);
}

TEST(OwnWindowKeyPressesTest, TellsKeysOurWindowsReadFromKeysTypedElsewhere) {
    const OwnWindowKeyPresses keys;
    QWindow window;
    QLineEdit field;
    EXPECT_FALSE(keys.wentToOwnWindow(100)) << "no key read yet";

    press(field, 500);
    EXPECT_FALSE(keys.wentToOwnWindow(500)) << "a widget's copy: sent by code, not from the server";
    press(window, 1000);
    // An older press arriving late must not move the latest time back, so 999 still counts as
    // ours.
    press(window, 900);
    struct Case {
        std::uint32_t serverTime;
        bool ours;
    };
    for (const Case c : {Case{1000, true}, Case{999, true}, Case{900, true}, Case{1001, false}}) {
        EXPECT_EQ(keys.wentToOwnWindow(c.serverTime), c.ours) << c.serverTime;
    }

    // The server's clock wraps after 49 days.
    const OwnWindowKeyPresses wrapping;
    // From 0xFFFFFFF0 to 0x10 is 32 ms forward across the wrap, though the number gets smaller. A
    // plain comparison would keep the first as the latest.
    press(window, 0xFFFFFFF0u);
    press(window, 0x10u);
    EXPECT_TRUE(wrapping.wentToOwnWindow(0xFFFFFFFFu));
    EXPECT_TRUE(wrapping.wentToOwnWindow(0x10u));
    EXPECT_FALSE(wrapping.wentToOwnWindow(0x11u));
}

}  // namespace
}  // namespace glimmet

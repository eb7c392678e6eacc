/*
 * Shows the alert with titles and messages of different lengths and measures the result, then
 * works it with keys and checks its colours. The size tests show the window and process events
 * first, because geometry is only settled after layout. They compare each label's height with
 * heightForWidth at its actual width, which reveals a wrapped line that was cut. Inner labels and
 * the scroll area are found by object name, so renaming those objects breaks the tests.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/ui/GlimmetAlert.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

QLabel* titleOf(const GlimmetAlert& alert) {
    return alert.findChild<QLabel*>(QStringLiteral("alertTitle"));
}

// The title is never cut: inside it wraps, and the window is as wide as a title bar needs for it.
TEST(GlimmetAlertTest, TheTitleIsWholeInsideAndInTheTitleBar) {
    // The width is measured in bold, so the expected size follows whatever font the test machine
    // has.
    QFont titleBarFont = QApplication::font();
    titleBarFont.setBold(true);
    const QString titles[] = {
        QStringLiteral("Reset All Settings to Defaults?"),
        QStringLiteral("确认恢复默认配置？"),
        QStringLiteral("A title much longer than any title bar could ever show in one line of text at all"),
    };
    for (const QString& title : titles) {
        GlimmetAlert alert(
            {title, QStringLiteral("Message."), QStringLiteral("Reset"), QStringLiteral("Cancel")}, true);
        alert.show();
        QApplication::processEvents();
        EXPECT_EQ(alert.windowTitle(), title);
        ASSERT_NE(titleOf(alert), nullptr);
        EXPECT_EQ(titleOf(alert)->text(), title);
        EXPECT_TRUE(titleOf(alert)->wordWrap());
        EXPECT_GE(titleOf(alert)->height(), titleOf(alert)->heightForWidth(titleOf(alert)->width()))
            << "every line of the title shows";
        // The title's width plus 160 is held between the two limits: a short title gets the
        // minimum width, and a very long one stops at the maximum and has to wrap inside.
        const int needed = QFontMetrics(titleBarFont).horizontalAdvance(title) + 160;
        EXPECT_EQ(alert.width(), std::clamp(needed, GlimmetAlert::minimumWidth, GlimmetAlert::maximumWidth))
            << title.toStdString();
    }
}

// A message of many lines (what an import would change) shows whole: the window is as tall as its
// wrapped lines need, not as a short message would be.
TEST(GlimmetAlertTest, ALongMessageShowsWhole) {
    QString message = QStringLiteral("The import:");
    // Each round adds a line that may itself wrap, so counting line breaks alone would give too
    // little height.
    for (int i = 0; i < 8; ++i) {
        message += QStringLiteral(
            "\n• Adds the custom action \"Tidy\", runs the shell script: printf %s {{text}} | tr");
    }
    GlimmetAlert alert({QStringLiteral("Import These Settings?"), message, QStringLiteral("Import"),
                        QStringLiteral("Cancel")},
                       false);
    alert.show();
    QApplication::processEvents();
    const auto* shown = alert.findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "every line of the message shows";
}

// A message taller than the screen scrolls inside the window: the window fits the screen's free
// height and its buttons are inside it, and the whole message can be scrolled to.
TEST(GlimmetAlertTest, AMessageTallerThanTheScreenScrollsAndTheButtonsStay) {
    QWidget parent;
    parent.show();
    QString message = QStringLiteral("The import:");
    // Two thousand added lines exceed the height of an ordinary screen, so the message has to
    // scroll.
    for (int i = 0; i < 2000; ++i) {
        message +=
            QStringLiteral("\n• Adds the custom action \"Tidy %1\", runs the shell script: echo").arg(i);
    }
    GlimmetAlert alert({QStringLiteral("Import These Settings?"), message, QStringLiteral("Import"),
                        QStringLiteral("Cancel")},
                       false, &parent);
    alert.open();
    QApplication::processEvents();
    const int available = parent.screen()->availableGeometry().height();
    EXPECT_LE(alert.height(), available);
    // The minimum is checked as well: a larger one would force the window beyond the screen later,
    // whatever its height is now.
    EXPECT_LE(alert.minimumHeight(), available);
    // One button comes as a reference and the other as a pointer; the casts give the list a single
    // element type.
    for (const QWidget* button :
         {static_cast<QWidget*>(&alert.confirmButton()), static_cast<QWidget*>(alert.cancelButton())}) {
        // The button may sit inside a nested widget, so its corner is translated into the alert's
        // coordinates before the comparison.
        const QRect inAlert(button->mapTo(&alert, QPoint(0, 0)), button->size());
        EXPECT_TRUE(alert.rect().contains(inAlert)) << "a button lies outside the window";
    }
    const auto* scroll = alert.findChild<QScrollArea*>(QStringLiteral("alertMessageScroll"));
    ASSERT_NE(scroll, nullptr);
    const auto* shown = alert.findChild<QLabel*>(QStringLiteral("alertMessage"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), message);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the rest of the message is reached by scrolling";
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "every line can be scrolled to";
}

TEST(GlimmetAlertTest, TheConfirmingButtonTrailsAndTheCancellingOneHasTheFocus) {
    QWidget parent;
    parent.show();
    GlimmetAlert alert({QStringLiteral("Title"), QStringLiteral("Message."), QStringLiteral("Reset"),
                        QStringLiteral("Cancel")},
                       true, &parent);
    // Unlike exec(), open() returns at once, so the test can go on and send keys while the alert
    // is modal.
    alert.open();
    QApplication::processEvents();
    ASSERT_NE(alert.cancelButton(), nullptr);
    EXPECT_TRUE(alert.confirmButton().isDestructive());
    EXPECT_EQ(alert.confirmButton().style(), GlimmetButtonStyle::primary);
    EXPECT_LT(alert.cancelButton()->x(), alert.confirmButton().x());
    EXPECT_TRUE(alert.isModal());

    // Return presses the focused button: the cancel one unless the focus moved.
    int accepted = 0;
    int rejected = 0;
    QObject::connect(&alert, &QDialog::accepted, [&] { ++accepted; });
    QObject::connect(&alert, &QDialog::rejected, [&] { ++rejected; });
    // The key goes to the alert itself, with no focus set by the test, so a rejection shows that
    // cancelling is where Return leads at first.
    QTest::keyClick(&alert, Qt::Key_Return);
    EXPECT_EQ(rejected, 1);
    // The rejection closed the alert, so it is opened again before each further key.
    alert.open();
    alert.confirmButton().setFocus();
    QTest::keyClick(&alert, Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    alert.open();
    QTest::keyClick(&alert, Qt::Key_Escape);
    // One rejection came from Return on the cancelling button and one from Escape; confirming in
    // between added none.
    EXPECT_EQ(rejected, 2);

    // An empty cancel label means there is no such button, so callers must expect a null pointer
    // for a plain message.
    GlimmetAlert message({QStringLiteral("Error"), QStringLiteral("It failed."), QStringLiteral("OK"), {}},
                         false, &parent);
    EXPECT_EQ(message.cancelButton(), nullptr);
    EXPECT_FALSE(message.confirmButton().isDestructive());
}

// The alert is never shown here, so its colours must already be in place after construction. The
// system scheme stays light, which leaves the parent window as the source of the dark colours.
TEST(GlimmetAlertTest, ItTakesTheThemeOfItsWindow) {
    for (const bool dark : {false, true}) {
        QWidget parent;
        glimmetAppearance(parent, dark ? AppearanceScheme::dark : AppearanceScheme::light, "en",
                          SystemColorScheme::light, false);
        GlimmetAlert alert({QStringLiteral("Title"), {}, QStringLiteral("OK"), {}}, false, &parent);
        const GlimmetTheme theme = dark ? GlimmetTheme::dark() : GlimmetTheme::light();
        EXPECT_EQ(alert.palette().color(QPalette::Window), theme.canvas()) << dark;
        EXPECT_EQ(titleOf(alert)->palette().color(QPalette::WindowText), theme.inkStrong()) << dark;
    }
}

}  // namespace
}  // namespace glimmet

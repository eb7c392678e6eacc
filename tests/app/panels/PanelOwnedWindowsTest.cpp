#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/panels/PanelOwnedWindows.h"
#include "app/platform/fake/FakeFileChooser.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/AttachedFileDialog.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;

// The desktop's file dialog, opened for the panel by another program, is the panel's own window
// while it is open and for a moment after: a click in it is no click outside the panel, however
// far from the panel it lands.
TEST(PanelOwnedWindowsTest, TheDesktopsFileDialogCountsAsThePanelsWindow) {
    VirtualScheduler scheduler;
    QWidget panel;
    panel.setGeometry(100, 100, 300, 200);
    const PanelOwnedWindows owned(panel, scheduler);
    const QPoint farAway(1500, 900);
    EXPECT_FALSE(owned.anyOpen());
    EXPECT_FALSE(owned.contain(farAway));

    FakeFileChooser desktop;
    AttachedFileDialog{}.open(panel, &desktop, [](const QStringList&) {});
    EXPECT_TRUE(owned.anyOpen());
    EXPECT_TRUE(owned.contain(farAway));

    desktop.answer({FileChooser::Answer::Kind::dismissed, {}});
    QApplication::processEvents();
    EXPECT_TRUE(owned.contain(farAway)) << "the click that closed it may be learnt late";
    scheduler.advance(PanelOwnedWindows::closedGrace + 1ms);
    EXPECT_FALSE(owned.anyOpen());
    EXPECT_FALSE(owned.contain(farAway));
}

}  // namespace
}  // namespace glimmet

// The routing-rule drawer on a real X server with the real xdg-utils: a stand-in handler registered
// for the ruvo scheme in private XDG folders turns the badge to installed, and removing it turns it
// back. The check is asked each time the drawer is built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/pages/ActionsPage.h"
#include "app/platform/linux/XdgURLOpener.h"
#include "app/ui/GlimmetBadge.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

int drawersArgc = 1;
char drawersName[] = "test_desktop_action_drawers";
char* drawersArgv[] = {drawersName, nullptr};

constexpr int drawersWaitMs = 20000;

TEST(ActionDrawersDesktopTest, TheRoutingBadgeFollowsARegisteredRuvoHandler) {
    if (::access("/usr/bin/xdg-mime", X_OK) != 0) {
        GTEST_SKIP() << "xdg-utils is not installed";
    }
    QApplication app(drawersArgc, drawersArgv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("data/applications"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("config"));
    // Only the private folders count, and no desktop-specific tool answers for xdg-mime.
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/config").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");

    XdgURLOpener opener("xdg-open", "xdg-mime", std::chrono::seconds(15));
    testing_support::FakeControlSurface surface;
    surface.configValue.language = "en";
    surface.ruvoInstalled = [&opener](std::function<void(bool)> answer) {
        opener.canOpen("ruvo://rule/add", std::move(answer));
    };
    ActionsPage page(surface);
    page.resize(900, 1200);
    page.show();
    page.model().toggleExpanded(ActionKind::ruvoRule);
    rig::spin(200);
    const auto badge = [&page] {
        const auto* found = page.findChild<GlimmetBadge*>("ruvoBadge");
        return found != nullptr ? found->text().toStdString() : std::string("(none)");
    };
    // The check runs beside the event loop; the page is built before it answers.
    ASSERT_TRUE(rig::spinUntil([&opener] { return opener.pendingQueries() == 0; }, drawersWaitMs));
    rig::spin(200);
    EXPECT_EQ(badge(), "Requires Ruvo");

    const std::string desktopFile = root + "/data/applications/ruvo-standin.desktop";
    const std::string defaults = root + "/config/mimeapps.list";
    std::ofstream(desktopFile) << "[Desktop Entry]\nType=Application\nName=Ruvo stand-in\nExec=/bin/true %u\n"
                                  "MimeType=x-scheme-handler/ruvo;\n";
    std::ofstream(defaults) << "[Default Applications]\nx-scheme-handler/ruvo=ruvo-standin.desktop\n";
    // Any rebuild of the open drawer asks again.
    surface.publish();
    EXPECT_TRUE(rig::spinUntil([&badge] { return badge() == "Ruvo Installed"; }, drawersWaitMs));
    ASSERT_TRUE(rig::spinUntil([&opener] { return opener.pendingQueries() == 0; }, drawersWaitMs));

    ASSERT_TRUE(QFile::remove(QString::fromStdString(desktopFile)));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(defaults)));
    surface.publish();
    EXPECT_TRUE(rig::spinUntil([&badge] { return badge() == "Requires Ruvo"; }, drawersWaitMs)) << badge();
}

}  // namespace
}  // namespace glimmet

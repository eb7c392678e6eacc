// The actions page's row drag on a real X server: xdotool presses on one row's header, moves onto
// another row and releases, and the stored order changes. A drag carrying only text from
// elsewhere is refused by the page (see the page's widget tests).
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include "app/pages/ActionsPage.h"
#include "app/ui/GlimmetCard.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

int qtArgc = 1;
char qtName[] = "test_desktop_actions_page";
char* qtArgv[] = {qtName, nullptr};

std::ptrdiff_t indexOf(const AppConfig& config, ActionKind kind) {
    return std::ranges::find(config.actionOrder, kind, &ActionPreference::id) - config.actionOrder.begin();
}

TEST(ActionsPageDesktopTest, DraggingARowHeaderOntoAnotherRowReordersTheActions) {
    QApplication app(qtArgc, qtArgv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    testing_support::FakeControlSurface surface;
    surface.configValue.language = "en";
    surface.configValue.actionOrder = {{ActionKind::copy, true},
                                       {ActionKind::cut, true},
                                       {ActionKind::paste, true},
                                       {ActionKind::dictionary, true}};
    ActionsPage page(surface);
    page.setWindowTitle(QStringLiteral("glimmet-actions-drag"));
    page.move(0, 0);
    page.resize(900, 1100);
    page.show();
    rig::spinUntil(
        [&page] { return page.isVisible() && page.findChild<GlimmetCard*>("actionRow.dictionary"); }, 3000);
    rig::spin(500);

    QWidget* header = page.findChild<QWidget*>("rowHeader.copy");
    QWidget* target = page.findChild<GlimmetCard*>("actionRow.paste");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(target, nullptr);
    // Press on the header's empty middle, away from its buttons.
    const QPoint from = header->mapToGlobal(QPoint(header->width() / 2, header->height() / 2));
    const QPoint to = target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2));
    const auto at = [](const QPoint& p) {
        return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    QStringList script{"mousemove"};
    script << at(from) << "mousedown"
           << "1"
           << "sleep"
           << "0.3"
           << "mousemove" << at(from + QPoint(0, 12)) << "sleep"
           << "0.3"
           << "mousemove" << at(to - QPoint(0, 4)) << "sleep"
           << "0.3"
           << "mousemove" << at(to) << "sleep"
           << "0.4"
           << "mouseup"
           << "1";
    ASSERT_TRUE(QProcess::startDetached("xdotool", script));

    rig::spinUntil(
        [&] { return indexOf(surface.configValue, ActionKind::copy) == 2 && !page.model().draggingKind(); },
        8000);
    EXPECT_EQ(indexOf(surface.configValue, ActionKind::copy), 2);
    EXPECT_EQ(indexOf(surface.configValue, ActionKind::cut), 0);
    // The drag is over: nothing is left marked as dragged or hovered.
    EXPECT_EQ(page.model().draggingKind(), std::nullopt);
    EXPECT_EQ(page.model().hoveredDropKind(), std::nullopt);
}

}  // namespace
}  // namespace glimmet

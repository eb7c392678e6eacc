// The capsule's window on a real X server with a window manager (see run-under-xvfb): it shows
// beside a selection in another program without taking the focus from it, its buttons answer the
// first click with the modifier keys held, and it is on the display as it is drawn from the map
// on, before this process has handled the exposure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/panels/CapsulePanel.h"
#include "app/panels/FloatingActionPanelController.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/ToolkitXcbConnection.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "app/platform/linux/XcbReply.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/ServerHold.h"
#include "tests/desktop/ServerPixels.h"

namespace glimmet {
namespace {

using rig::differingPixels;
using rig::ServerPixels;

const auto* const environment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_capsule"));

ActionBarPlan desktopPlan() {
    ActionBarPlan plan;
    plan.primaryActions = {ActionDescriptor("copy", ActionKind::copy, "拷贝", std::nullopt, std::nullopt,
                                            false, "拷贝选中文本", ActionModifierHint{"⇧", "纯文本拷贝"}),
                           ActionDescriptor("search", ActionKind::search, "搜索")};
    plan.overflowActions = {ActionDescriptor("dictionary", ActionKind::dictionary, "词典")};
    return plan;
}

ActionBarPlan widePlan() {
    ActionBarPlan plan = desktopPlan();
    plan.primaryActions.push_back(ActionDescriptor("translate", ActionKind::translate, "翻译成英文"));
    plan.primaryActions.push_back(ActionDescriptor("open", ActionKind::openLink, "打开链接"));
    return plan;
}

class CapsuleDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }

    void TearDown() override {
        controller.dismiss(false);
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(rig::waitLimitMs);
        }
    }

    // A see-through window the window manager leaves alone, at 100,100 and 60 by 40 unless told,
    // prepared as the capsule's is.
    std::unique_ptr<QWidget> preparedWindow(const QRect& place = QRect(100, 100, 60, 40)) {
        auto window = std::make_unique<QWidget>(
            nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        window->setAttribute(Qt::WA_TranslucentBackground);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setGeometry(place);
        windowSupport.prepareFloatingWindow(static_cast<std::uint64_t>(window->winId()));
        return window;
    }

    static WindowPicture pictureOf(const QImage& image) {
        return {.width = image.width(),
                .height = image.height(),
                .stride = static_cast<int>(image.bytesPerLine() / 4),
                .pixels = reinterpret_cast<const std::uint32_t*>(image.constBits())};
    }

    // Starts a program with a window titled `title`, activates it and returns its window id.
    QString startWindow(const QString& program, const QStringList& arguments, const QString& title) {
        other.start(program, arguments);
        QString id;
        rig::spinUntil([&] {
            id =
                rig::runSpinning("xdotool", {"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
            return !id.isEmpty();
        });
        if (!id.isEmpty()) {
            rig::runSpinning("xdotool", {"windowactivate", "--sync", id});
            rig::spinUntil([&] { return activeWindow() == id; });
        }
        return id;
    }

    static QString activeWindow() { return rig::runSpinning("xdotool", {"getactivewindow"}); }
    static QString focusedWindow() { return rig::runSpinning("xdotool", {"getwindowfocus", "-f"}); }

    // The middle of a window, as a small selection rectangle in bottom-left coordinates.
    SelectionRect selectionInside(const QString& window) {
        const QString geometry = rig::runSpinning("xdotool", {"getwindowgeometry", "--shell", window});
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString& line : geometry.split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X="))
                x = value.toInt();
            if (line.startsWith("Y="))
                y = value.toInt();
            if (line.startsWith("WIDTH="))
                w = value.toInt();
            if (line.startsWith("HEIGHT="))
                h = value.toInt();
        }
        const SelectionRect topLeft{x + w / 2.0 - 30, y + h / 2.0 - 9, 60, 18};
        return flippedRect(topLeft, screens.primaryScreenHeight());
    }

    void showBeside(const SelectionRect& anchor) {
        showAt(anchor, desktopPlan());
        ASSERT_TRUE(rig::spinUntil([&] { return capsule->window().isVisible(); }));
        rig::spin(400);
    }

    // Shows the capsule and returns at once, before this process has read a reply of the server.
    void showAt(const SelectionRect& anchor, const ActionBarPlan& plan) {
        controller.show(
            plan, anchor, CapsuleSkin::deepNavy, CapsuleSize::standard, CapsulePosition::above,
            CapsuleDisplayMode::iconAndText, std::nullopt,
            [this](const ActionDescriptor& action, ActionModifierState modifiers) {
                actions.emplace_back(action.id, modifiers);
            },
            [] {});
    }

    void expectFocusStaysWith(const QString& program, const QString& title, const QStringList& arguments) {
        const QString window = startWindow(program, arguments, title);
        ASSERT_FALSE(window.isEmpty()) << program.toStdString();
        const QString focused = focusedWindow();
        showBeside(selectionInside(window));
        EXPECT_TRUE(controller.isVisible());
        EXPECT_EQ(activeWindow(), window) << program.toStdString();
        EXPECT_EQ(focusedWindow(), focused) << program.toStdString();

        // Moving the pointer over a button repaints it; the focus stays put.
        const auto& button = capsule->view().bar().actionButtons().at(1);
        const QPoint over = button->mapToGlobal(button->rect().center());
        rig::runSpinning("xdotool", {"mousemove", QString::number(over.x()), QString::number(over.y())});
        rig::spin(200);
        EXPECT_EQ(activeWindow(), window) << program.toStdString();
        EXPECT_EQ(focusedWindow(), focused) << program.toStdString();
    }

    QtScheduler scheduler;
    QtScreenList screens;
    X11FloatingWindowSupport windowSupport;
    CapsulePanel* capsule = nullptr;
    FloatingActionPanelController controller{
        scheduler, screens, [this](ActionCapsuleViewModel& model, CapsuleViewCallbacks callbacks) {
            auto panel = std::make_unique<CapsulePanel>(model, scheduler, screens, &windowSupport,
                                                        std::move(callbacks));
            capsule = panel.get();
            return panel;
        }};
    QProcess other;
    std::vector<std::pair<std::string, ActionModifierState>> actions;
};

TEST_F(CapsuleDesktopTest, ShownOverATerminalTheFocusStaysWithIt) {
    expectFocusStaysWith("xterm", "capsule-xterm", {"-title", "capsule-xterm"});
}

TEST_F(CapsuleDesktopTest, ShownOverAGtkTextViewTheFocusStaysWithIt) {
    expectFocusStaysWith(
        "zenity", "capsule-gtk",
        {"--text-info", "--editable", "--title", "capsule-gtk", "--width", "600", "--height", "400"});
}

TEST_F(CapsuleDesktopTest, ShiftClickReachesTheActionAndTheWindowIsOnEveryDesktop) {
    const QString window = startWindow("xterm", {"-title", "capsule-click"}, "capsule-click");
    ASSERT_FALSE(window.isEmpty());
    showBeside(selectionInside(window));

    const QString states = rig::runSpinning(
        "xprop", {"-id", QString::number(capsule->window().winId()), "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << states.toStdString();  // all

    const auto& button = capsule->view().bar().actionButtons().at(0);
    const QPoint at = button->mapToGlobal(button->rect().center());
    rig::runSpinning("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "keydown",
                                 "shift", "click", "1", "keyup", "shift"});
    ASSERT_TRUE(rig::spinUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions.front().first, "copy");
    EXPECT_EQ(actions.front().second, ActionModifierState::shift);
    EXPECT_EQ(activeWindow(), window);

    rig::runSpinning("xdotool", {"click", "1"});  // a plain click this time
    ASSERT_TRUE(rig::spinUntil([&] { return actions.size() == 2; }));
    EXPECT_TRUE(actions.back().second.isEmpty());
}

// Each showing is on the display as this process draws it at the moment the window is mapped:
// the pixels read right after the map, before this process has handled the exposure, are those it
// paints once it has (without a compositor), or those of the first step of its slide towards its
// place (with one). Width, arrow and place change from one showing to the next, so a picture left
// from an earlier showing shows up as a difference.
TEST_F(CapsuleDesktopTest, EachShowingIsOnTheDisplayAsDrawnFromItsMap) {
    rig::runSpinning("xdotool", {"mousemove", "0", "0"});  // no hover look, no tooltip
    const double height = screens.primaryScreenHeight();
    struct Showing {
        const char* name;
        ActionBarPlan plan;
        SelectionRect anchor;  // bottom-left coordinates
    };
    const std::vector<Showing> showings{
        {"wide, above the selection", widePlan(), {300, height / 2, 60, 18}},
        {"narrow, below a selection at the top", desktopPlan(), {500, height - 30, 60, 18}},
        {"wide again, elsewhere", widePlan(), {200, height / 3, 90, 18}},
        {"narrow, above", desktopPlan(), {420, height / 2, 40, 18}},
    };
    ServerPixels server;
    for (const bool compositing : {false, true}) {
        capsule->setCompositing(compositing);
        for (const Showing& showing : showings) {
            SCOPED_TRACE(std::string(showing.name) + (compositing ? ", compositing" : ", cut to its body"));
            showAt(showing.anchor, showing.plan);
            ASSERT_TRUE(capsule->window().isVisible());
            const WId window = capsule->window().winId();
            const QImage atMap = server.of(window);

            ASSERT_TRUE(rig::spinUntil([&] { return capsule->view().presentationProgress() == 1; }));
            rig::spin(150);
            const QImage painted = server.of(window);
            ASSERT_FALSE(painted.isNull());
            ASSERT_NE(painted.pixel(painted.width() / 2, 0),
                      painted.pixel(painted.width() / 2, painted.height() / 2))
                << "the capsule was never painted";
            // With a compositor the capsule starts its slide a few pixels towards the selection.
            const int slide = compositing
                                  ? static_cast<int>(std::lround(ActionCapsuleView::hiddenOffset *
                                                                 capsule->window().devicePixelRatioF()))
                                  : 0;
            const int dy =
                controller.viewModel().arrowDirection() == CapsuleArrowDirection::up ? -slide : slide;
            EXPECT_EQ(differingPixels(atMap, painted, dy), 0);

            controller.dismiss(false);
            ASSERT_TRUE(rig::spinUntil([&] { return !capsule->window().isVisible(); }));
            rig::spin(50);
        }
    }
}

// The display maps the window itself before the toolkit's show runs (which first waits for a
// property read): when the toolkit is asked to show it, it is on the screen at its place already.
TEST_F(CapsuleDesktopTest, TheWindowIsMappedAtItsPlaceBeforeTheToolkitsShow) {
    const auto window = preparedWindow();
    const auto id = static_cast<std::uint64_t>(window->winId());
    QImage picture(60, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(0, 128, 255));

    // Asked on the toolkit's own connection, after what the display sent on it.
    xcb_connection_t* const connection = toolkitXcbConnection();
    ASSERT_NE(connection, nullptr);
    std::optional<std::uint8_t> mapState;
    std::optional<QRect> place;
    windowSupport.mapWithFirstFrame(id, pictureOf(picture), [&] {
        const auto native = static_cast<xcb_window_t>(id);
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, native), nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, native), nullptr));
        if (attributes && geometry) {
            mapState = attributes->map_state;
            place = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        window->show();
    });
    ASSERT_TRUE(mapState);
    EXPECT_EQ(*mapState, XCB_MAP_STATE_VIEWABLE);
    const double ratio = window->devicePixelRatioF();
    EXPECT_EQ(*place, QRect(QPoint(100, 100) * ratio, QSize(60, 40) * ratio));
    EXPECT_TRUE(window->isVisible());
    window->hide();
}

// The picture goes with the map alone: what a later change of size exposes is the owner's to
// draw, never the picture again (here a window that draws nothing, grown by the server before
// its owner hears of it).
TEST_F(CapsuleDesktopTest, ThePictureIsTheWindowsAtItsMapOnly) {
    const auto window = preparedWindow();
    const auto id = static_cast<std::uint64_t>(window->winId());
    QImage picture(60, 40, QImage::Format_ARGB32_Premultiplied);
    const QRgb orange = qRgb(255, 128, 0);
    picture.fill(orange);

    windowSupport.mapWithFirstFrame(id, pictureOf(picture), [&] { window->show(); });
    ServerPixels server;
    const QImage atMap = server.of(window->winId());
    ASSERT_EQ(atMap.size(), picture.size());
    EXPECT_EQ(differingPixels(atMap, picture), 0);

    server.resize(window->winId(), 120, 40);
    const QImage grown = server.of(window->winId());
    ASSERT_EQ(grown.width(), 120);
    qsizetype orangeOutside = 0;
    for (int y = 0; y < grown.height(); ++y) {
        for (int x = 60; x < grown.width(); ++x) {
            orangeOutside += grown.pixel(x, y) == orange ? 1 : 0;
        }
    }
    EXPECT_EQ(orangeOutside, 0);
    window->hide();
}

// A picture of rows with a gap after each (a stride wider than the picture) is shown as it is.
TEST_F(CapsuleDesktopTest, APictureWithAGapAfterEachRowIsShownAsItIs) {
    const auto window = preparedWindow();
    const auto id = static_cast<std::uint64_t>(window->winId());
    const double ratio = window->devicePixelRatioF();
    const QSize size = QSize(60, 40) * ratio;
    const int stride = size.width() + 7;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) *
                                      static_cast<std::size_t>(size.height()));
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < stride; ++x) {
            // Each row its own colour, and the gap another: a row read from the wrong place shows.
            const QRgb colour =
                x < size.width() ? qRgb(y * 5 % 256, 255 - y * 3 % 256, x * 4 % 256) : qRgb(255, 0, 255);
            pixels[static_cast<std::size_t>(y * stride + x)] = colour;
            if (x < size.width()) {
                expected.setPixel(x, y, colour);
            }
        }
    }
    windowSupport.mapWithFirstFrame(
        id, {.width = size.width(), .height = size.height(), .stride = stride, .pixels = pixels.data()},
        [&] { window->show(); });
    ServerPixels server;
    const QImage atMap = server.of(window->winId());
    ASSERT_EQ(atMap.size(), size);
    EXPECT_EQ(differingPixels(atMap, expected), 0);
    window->hide();
}

// While another client holds the server, which then reads nothing of this process's, a showing
// hands its picture over without waiting for the server to read it (a picture larger than the
// socket takes would hold the caller until the server lets go), and a second showing at once does
// not write over the first's picture, which the server has not read yet.
TEST_F(CapsuleDesktopTest, AShowingDoesNotWaitForTheServerToReadItsPicture) {
    const QSize size(400, 300);
    const auto first = preparedWindow(QRect(QPoint(50, 50), size));
    const auto second = preparedWindow(QRect(QPoint(600, 50), size));
    const double ratio = first->devicePixelRatioF();
    QImage orange(size * ratio, QImage::Format_ARGB32_Premultiplied);
    orange.fill(qRgb(255, 128, 0));
    QImage teal(size * ratio, QImage::Format_ARGB32_Premultiplied);
    teal.fill(qRgb(0, 128, 128));
    bool mapped = false;
    {
        rig::ServerHold hold;
        ASSERT_TRUE(hold.isHeld());
        windowSupport.mapWithFirstFrame(static_cast<std::uint64_t>(first->winId()), pictureOf(orange), [] {});
        windowSupport.mapWithFirstFrame(static_cast<std::uint64_t>(second->winId()), pictureOf(teal),
                                        [&] { mapped = true; });
        EXPECT_TRUE(mapped);
        EXPECT_FALSE(hold.letGoByItself()) << "the showing waited for the server";
    }
    ServerPixels server;
    EXPECT_EQ(differingPixels(server.of(first->winId()), orange), 0);
    EXPECT_EQ(differingPixels(server.of(second->winId()), teal), 0);
    first->show();
    second->show();
    first->hide();
    second->hide();
}

}  // namespace
}  // namespace glimmet

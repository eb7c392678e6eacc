#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "app/pages/MainWindow.h"
#include "app/ui/WheelFocusGuard.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

void settleGuardTest() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One notch of the wheel (down by default) over the middle of `widget`, as Qt delivers it.
bool turnWheel(QWidget& widget, int notches = -1, Qt::Orientation orientation = Qt::Vertical) {
    const QPointF at = QRectF(widget.rect()).center();
    const QPoint angle = orientation == Qt::Vertical ? QPoint(0, 120 * notches) : QPoint(120 * notches, 0);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    return QApplication::sendEvent(&widget, &event);
}

// What a value control shows, whatever its kind.
double wheelControlValue(QWidget& control) {
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control)) {
        return slider->value();
    }
    if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
        return spin->value();
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(&control)) {
        return spin->value();
    }
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        return combo->currentIndex();
    }
    return -1;
}

class WheelFocusGuardTest : public ::testing::Test {
  protected:
    WheelFocusGuardTest() { QApplication::instance()->installEventFilter(&guard); }

    WheelFocusGuard guard;
};

// A page of controls taller than its window; each control starts in the middle of its range.
struct ScrollingPage {
    ScrollingPage() {
        auto content = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(content.get());
        column->addSpacing(400);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 20);
        slider->setValue(10);
        spin = new QSpinBox;
        spin->setRange(0, 20);
        spin->setValue(10);
        decimal = new QDoubleSpinBox;
        decimal->setRange(0, 2);
        decimal->setValue(1);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        combo->setCurrentIndex(1);
        editable = new QComboBox;
        editable->setEditable(true);
        editable->addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        editable->setCurrentIndex(1);
        for (QWidget* control : controls()) {
            column->addWidget(control);
        }
        column->addSpacing(1200);
        scroll.setWidget(content.release());
        scroll.setWidgetResizable(true);
        scroll.resize(300, 300);
        scroll.show();
        scroll.activateWindow();
        QApplication::setActiveWindow(&scroll);
        settleGuardTest();
        // No control chosen yet: the window gives its first one the focus when it is activated.
        scroll.setFocus();
        settleGuardTest();
    }
    std::vector<QWidget*> controls() const { return {slider, spin, decimal, combo, editable}; }

    QScrollArea scroll;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
    QDoubleSpinBox* decimal = nullptr;
    QComboBox* combo = nullptr;
    QComboBox* editable = nullptr;
};

// Turning the wheel with the pointer over a control the user did not choose scrolls the page and
// leaves the control's value; once it has the keyboard focus, the wheel is its own.
TEST_F(WheelFocusGuardTest, AControlInAScrollingPageTakesTheWheelOnlyWithTheFocus) {
    ScrollingPage page;
    QScrollBar& bar = *page.scroll.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    for (QWidget* control : page.controls()) {
        SCOPED_TRACE(control->metaObject()->className());
        const double before = wheelControlValue(*control);
        const int scrolled = bar.value();
        EXPECT_TRUE(turnWheel(*control));
        EXPECT_EQ(wheelControlValue(*control), before);
        EXPECT_GT(bar.value(), scrolled) << "the page scrolls instead";
        // The line edit inside a spin box or an editable combo box stands for its control.
        if (auto* edit = control->findChild<QLineEdit*>()) {
            const int again = bar.value();
            turnWheel(*edit);
            EXPECT_EQ(wheelControlValue(*control), before);
            EXPECT_GT(bar.value(), again);
        }
        EXPECT_FALSE(control->hasFocus()) << "the wheel gives no focus";

        control->setFocus(Qt::TabFocusReason);
        settleGuardTest();
        ASSERT_TRUE(control->hasFocus());
        const int kept = bar.value();
        turnWheel(*control, 1);
        EXPECT_NE(wheelControlValue(*control), before) << "chosen, it takes the wheel";
        EXPECT_EQ(bar.value(), kept);
        page.scroll.setFocus();
        settleGuardTest();
    }
}

// The wheel giving the focus would let the next notch through: the controls take the focus by
// click and tab only.
TEST_F(WheelFocusGuardTest, TheWheelGivesNoControlTheFocus) {
    ScrollingPage page;
    for (QWidget* control : page.controls()) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_NE(control->focusPolicy(), Qt::WheelFocus);
        EXPECT_EQ(control->focusPolicy() & Qt::StrongFocus, Qt::StrongFocus);
    }
}

// Outside a scrolling page nothing would scroll instead: the controls keep the wheel. Scroll bars
// are the page's own and always take it.
TEST_F(WheelFocusGuardTest, ControlsOutsideAPageAndScrollBarsKeepTheWheel) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 20);
    slider->setValue(10);
    column->addWidget(slider);
    window.show();
    settleGuardTest();
    turnWheel(*slider, 1);
    EXPECT_NE(slider->value(), 10);

    ScrollingPage page;
    QScrollBar& bar = *page.scroll.verticalScrollBar();
    turnWheel(bar);
    EXPECT_GT(bar.value(), 0);
}

// Every page the main window shows: a wheel over each of its value controls, either way, changes
// no setting.
TEST_F(WheelFocusGuardTest, TheWheelOverEveryPagesControlsChangesNoSetting) {
    testing_support::FakeControlSurface surface;
    MainWindow window(surface);
    window.resize(MainWindow::minimumWindowSize);
    window.show();
    settleGuardTest();
    int controls = 0;
    for (const MainPage page : {MainPage::overview, MainPage::actions, MainPage::translate, MainPage::ai,
                                MainPage::rules, MainPage::custom, MainPage::logs, MainPage::settings}) {
        SCOPED_TRACE(std::string(rawValue(page)));
        surface.selectPage(page);
        settleGuardTest();
        const AppConfig before = surface.configValue;
        surface.calls.clear();
        for (QWidget* widget : window.page()->findChildren<QWidget*>()) {
            if (WheelFocusGuard::guardedControl(widget) != widget) {
                continue;
            }
            ++controls;
            turnWheel(*widget, -1);
            turnWheel(*widget, 2);
            turnWheel(*widget, 1, Qt::Horizontal);
        }
        settleGuardTest();
        EXPECT_EQ(surface.configValue, before);
        EXPECT_EQ(surface.calls, std::vector<std::string>{});
    }
    EXPECT_GT(controls, 3) << "the pages have sliders and pickers";
}

}  // namespace
}  // namespace glimmet

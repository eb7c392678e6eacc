/*
 * Tells whether a screen point, or the present moment, belongs to a window opened from the panel,
 * including one that has just closed. An application-wide event filter records closing windows
 * with their frame and time in closed_, and contain() and anyOpen() combine the open windows with
 * the records still within closedGrace.
 */
#include "app/panels/PanelOwnedWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "app/ui/AttachedFileDialog.h"

namespace glimmet {
namespace {

// Used as a distance each way from the origin; the resulting rectangle, 33,554,433 wide, still
// fits an int.
constexpr int anywhere = 1 << 24;

}  // namespace

PanelOwnedWindows::PanelOwnedWindows(QWidget& panel, Scheduler& scheduler)
    : panel_(panel), scheduler_(scheduler) {
    // Windows come and go deep in the panel's tree; only the application sees them all.
    QApplication::instance()->installEventFilter(this);
}

PanelOwnedWindows::~PanelOwnedWindows() {
    QApplication::instance()->removeEventFilter(this);
}

bool PanelOwnedWindows::owns(const QWidget& window) const {
    if (&window == &panel_) {
        return false;
    }
    // A dialog keeps its parent widget though it is a window of its own, so climbing the chain
    // also finds dialogs opened from other dialogs.
    for (const QWidget* parent = window.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (parent == &panel_) {
            return true;
        }
    }
    return false;
}

std::vector<QWidget*> PanelOwnedWindows::open() const {
    std::vector<QWidget*> windows;
    // The list covers the whole application, so windows that do not descend from the panel are
    // left out here.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && owns(*window)) {
            windows.push_back(window);
        }
    }
    return windows;
}

bool PanelOwnedWindows::eventFilter(QObject* watched, QEvent* event) {
    // The desktop's file dialog over the panel, which ends as its window's marker is taken away:
    // where it was is not known, so every point counts for the moment.
    if (event->type() == QEvent::ChildRemoved && watched == &panel_) {
        const QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child != nullptr && child->objectName() == QLatin1String(AttachedFileDialog::desktopDialogName)) {
            closed_.push_back(
                {QRect(QPoint(-anywhere, -anywhere), QPoint(anywhere, anywhere)), scheduler_.now()});
        }
    }
    // Child widgets inside the panel get hide events too; the isWindow() test below leaves them
    // out.
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (widget.isWindow() && owns(widget)) {
            const Scheduler::TimePoint now = scheduler_.now();
            // Old records are dropped only when another owned window hides, so the readers check
            // the age again themselves.
            std::erase_if(closed_, [now](const Closed& c) { return now - c.at > closedGrace; });
            closed_.push_back({widget.frameGeometry(), now});
        }
    }
    // The filter just observes: the base class returns false and the event goes on to its
    // receiver.
    return QObject::eventFilter(watched, event);
}

bool PanelOwnedWindows::contain(const QPoint& global) const {
    // The desktop's dialog offers no frame to test, so while it is open any point counts as
    // inside.
    if (AttachedFileDialog::desktopDialogOpen(panel_)) {
        return true;
    }
    const auto windows = open();
    if (std::any_of(windows.begin(), windows.end(),
                    [&](const QWidget* window) { return window->frameGeometry().contains(global); })) {
        return true;
    }
    const Scheduler::TimePoint now = scheduler_.now();
    // The grace period covers a click that closes a popup and is examined afterwards, when the
    // popup is no longer visible.
    return std::any_of(closed_.begin(), closed_.end(), [&](const Closed& c) {
        return now - c.at <= closedGrace && c.frame.contains(global);
    });
}

bool PanelOwnedWindows::anyOpen() const {
    // The same sources as in contain(), but without a position: one open or recently closed window
    // is enough.
    if (!open().empty() || AttachedFileDialog::desktopDialogOpen(panel_)) {
        return true;
    }
    const Scheduler::TimePoint now = scheduler_.now();
    return std::any_of(closed_.begin(), closed_.end(),
                       [&](const Closed& c) { return now - c.at <= closedGrace; });
}

}  // namespace glimmet

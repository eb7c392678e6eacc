/*
 * Compares each request with one remembered set of window, colour and popover flag, then leaves
 * the palette change to a posted call; alternating between two windows therefore posts every time.
 */
#include "app/ui/GlimmetWindowChrome.h"

#include <QPalette>

#include "app/platform/Scheduler.h"

namespace glimmet {

bool GlimmetWindowChrome::hasTitleBar(const QWidget& window) {
    if (!window.isWindow() || window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return false;
    }
    const Qt::WindowType type = window.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

void GlimmetWindowChrome::apply(QWidget* window, const QColor& color, bool isPopover) {
    if (window == nullptr) {
        return;
    }
    if (lastWindow_ == window && lastColor_ == color && lastIsPopover_ == isPopover) {
        return;
    }
    lastWindow_ = window;
    lastColor_ = color;
    lastIsPopover_ = isPopover;
    // The QPointer turns null if the window is destroyed before this runs, and hasTitleBar() is
    // asked only now, so the window flags count as they stand at that moment.
    scheduler_.post([target = QPointer<QWidget>(window), color, isPopover] {
        if (target.isNull() || isPopover || !hasTitleBar(*target)) {
            return;
        }
        if (target->palette().color(QPalette::Window) != color) {
            QPalette palette = target->palette();
            palette.setColor(QPalette::Window, color);
            target->setPalette(palette);
        }
        if (!target->autoFillBackground()) {
            target->setAutoFillBackground(true);
        }
    });
}

}  // namespace glimmet

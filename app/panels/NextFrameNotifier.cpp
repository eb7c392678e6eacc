/*
 * Runs a one-shot handler after a widget's next paint, and another when its native window is next
 * exposed. The two waits are independent, but both end in eventFilter, which only observes and
 * lets each event go on.
 */
#include "app/panels/NextFrameNotifier.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace glimmet {

NextFrameNotifier::NextFrameNotifier(QWidget& watched) : watched_(watched) {
    watched_.installEventFilter(this);
}

// Uses watched_, so the widget has to outlive the notifier.
NextFrameNotifier::~NextFrameNotifier() {
    watched_.removeEventFilter(this);
    if (exposedWindow_ != nullptr) {
        exposedWindow_->removeEventFilter(this);
    }
}

void NextFrameNotifier::armExposed(std::function<void()> handler) {
    if (exposedWindow_ != nullptr) {
        exposedWindow_->removeEventFilter(this);
        exposedWindow_ = nullptr;
    }
    exposedHandler_ = std::move(handler);
    // Only a window that exists can tell; the capsule's is made before its first showing.
    QWindow* window = watched_.window()->windowHandle();
    if (exposedHandler_ && window != nullptr) {
        exposedWindow_ = window;
        exposedWindow_->installEventFilter(this);
    }
}

void NextFrameNotifier::arm(std::function<void()> handler) {
    handler_ = std::move(handler);
    // Clearing the handler also disarms a timer already started by a paint: it finds nothing to
    // call.
    waitingForPaint_ = static_cast<bool>(handler_);
}

bool NextFrameNotifier::eventFilter(QObject* watched, QEvent* event) {
    // An expose event also arrives when a window stops being exposed, hence the isExposed check.
    if (watched == exposedWindow_ && event->type() == QEvent::Expose && exposedWindow_->isExposed()) {
        exposedWindow_->removeEventFilter(this);
        exposedWindow_ = nullptr;
        // Emptied before the call, so the handler may arm the next wait itself.
        if (auto handler = std::exchange(exposedHandler_, nullptr)) {
            handler();
        }
        return false;
    }
    if (event->type() == QEvent::Paint && waitingForPaint_) {
        waitingForPaint_ = false;
        // After this event: the paint itself and the flush of the window still follow.
        QTimer::singleShot(0, this, [this] {
            if (auto handler = std::exchange(handler_, nullptr)) {
                handler();
            }
        });
    }
    return false;
}

}  // namespace glimmet

#include "app/panels/NextFrameNotifier.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace glimmet {

NextFrameNotifier::NextFrameNotifier(QWidget& watched) : watched_(watched) {
    watched_.installEventFilter(this);
}

NextFrameNotifier::~NextFrameNotifier() {
    watched_.removeEventFilter(this);
}

void NextFrameNotifier::arm(std::function<void()> handler) {
    handler_ = std::move(handler);
    waitingForPaint_ = static_cast<bool>(handler_);
}

bool NextFrameNotifier::eventFilter(QObject*, QEvent* event) {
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

#include "app/platform/linux/OwnWindowKeyPresses.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "app/platform/ServerTime.h"

namespace glimmet {

OwnWindowKeyPresses::OwnWindowKeyPresses() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool OwnWindowKeyPresses::wentToOwnWindow(std::uint32_t serverTime) const {
    return latest_ && ServerTime::isAtOrAfter(*latest_, serverTime);
}

bool OwnWindowKeyPresses::eventFilter(QObject* watched, QEvent* event) {
    // Each press reaches the window first, then its focus widget: the window's copy is counted.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) != nullptr) {
        const auto time = static_cast<std::uint32_t>(static_cast<QKeyEvent*>(event)->timestamp());
        if (!latest_ || !ServerTime::isAtOrAfter(*latest_, time)) {
            latest_ = time;
        }
    }
    return false;
}

}  // namespace glimmet

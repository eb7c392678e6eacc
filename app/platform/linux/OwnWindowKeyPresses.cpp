#include "app/platform/linux/OwnWindowKeyPresses.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace glimmet {

OwnWindowKeyPresses::OwnWindowKeyPresses() {
    QCoreApplication::instance()->installEventFilter(this);
}

bool OwnWindowKeyPresses::wentToOwnWindow(std::uint32_t serverTime) const {
    // The server's clock wraps after 49 days: compared as a signed difference.
    return latest_ && static_cast<std::int32_t>(serverTime - *latest_) <= 0;
}

bool OwnWindowKeyPresses::eventFilter(QObject* watched, QEvent* event) {
    // Each press reaches the window first, then its focus widget: the window's copy is counted.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) != nullptr) {
        const auto time = static_cast<std::uint32_t>(static_cast<QKeyEvent*>(event)->timestamp());
        if (!latest_ || static_cast<std::int32_t>(time - *latest_) > 0) {
            latest_ = time;
        }
    }
    return false;
}

}  // namespace glimmet

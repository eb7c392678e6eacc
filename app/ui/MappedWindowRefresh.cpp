#include "app/ui/MappedWindowRefresh.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace glimmet {

MappedWindowRefresh::MappedWindowRefresh(QWidget& window, std::function<void()> afterRefresh)
    : QObject(&window), window_(window), afterRefresh_(std::move(afterRefresh)) {
    window_.installEventFilter(this);
}

MappedWindowRefresh::~MappedWindowRefresh() {
    window_.removeEventFilter(this);
    if (native_) {
        native_->removeEventFilter(this);
    }
}

bool MappedWindowRefresh::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show) {
        awaitingExposure_ = true;
        if (QWindow* native = window_.windowHandle(); native != native_) {
            if (native_) {
                native_->removeEventFilter(this);
            }
            native_ = native;
            if (native_) {
                native_->installEventFilter(this);
            }
        }
    } else if (watched == native_ && event->type() == QEvent::Expose && awaitingExposure_ &&
               native_->isExposed()) {
        awaitingExposure_ = false;
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

bool MappedWindowRefresh::renewIfDue() {
    if (!renewDue_ || window_.isVisible()) {
        return false;
    }
    renewDue_ = false;
    QWindow* native = window_.windowHandle();
    if (native == nullptr || native->handle() == nullptr) {
        return false;  // made fresh when it first shows
    }
    // The toolkit makes a new one when the window next shows; the same QWindow stays.
    native->destroy();
    ++renewals_;
    return true;
}

void MappedWindowRefresh::refresh() {
    // Two writes: a write of the very same value is not passed on by the toolkit.
    const qreal opacity = native_->opacity();
    native_->setOpacity(opacity > 0.5 ? opacity - 0.001 : opacity + 0.001);
    native_->setOpacity(opacity);
    ++refreshes_;
    if (afterRefresh_) {
        afterRefresh_();
    }
}

}  // namespace glimmet

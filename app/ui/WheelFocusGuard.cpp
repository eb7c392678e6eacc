#include "app/ui/WheelFocusGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace glimmet {
namespace {

bool changesValueOnWheel(const QWidget& widget) {
    if (qobject_cast<const QScrollBar*>(&widget) != nullptr) {
        return false;  // a scroll bar is the page's own
    }
    return qobject_cast<const QAbstractSlider*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr;
}

QAbstractScrollArea* enclosingScrollArea(QWidget& widget) {
    for (QWidget* parent = widget.parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            return area;
        }
        if (parent->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// The wheel goes to the page around the control, and on outwards while a page is at its end.
void scrollPageInstead(QWidget& control, const QWheelEvent& wheel) {
    for (QAbstractScrollArea* area = enclosingScrollArea(control); area != nullptr;
         area = enclosingScrollArea(*area)) {
        QWidget* viewport = area->viewport();
        QWheelEvent forwarded(viewport->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                              wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                              wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
        forwarded.setTimestamp(wheel.timestamp());
        forwarded.setAccepted(false);
        QCoreApplication::sendEvent(viewport, &forwarded);
        if (forwarded.isAccepted()) {
            return;
        }
    }
}

}  // namespace

QWidget* WheelFocusGuard::guardedControl(QWidget* widget) {
    // The line edit of a spin box or an editable combo box stands for its control.
    for (QWidget* at = widget; at != nullptr && !at->isWindow(); at = at->parentWidget()) {
        if (changesValueOnWheel(*at)) {
            return enclosingScrollArea(*at) != nullptr ? at : nullptr;
        }
        if (qobject_cast<QAbstractScrollArea*>(at) != nullptr || at != widget) {
            return nullptr;
        }
    }
    return nullptr;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // The wheel passing over a control gives it no focus, so it cannot take the next turns.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && changesValueOnWheel(*widget) && widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) {
        return false;
    }
    QWidget* control = guardedControl(static_cast<QWidget*>(watched));
    if (control == nullptr || control->hasFocus()) {
        return false;
    }
    scrollPageInstead(*control, *static_cast<QWheelEvent*>(event));
    return true;
}

}  // namespace glimmet

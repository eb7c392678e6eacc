/*
 * Marks each watched field with its enum value as a dynamic property, then turns the focus events
 * of these fields into the model's single focused field.
 */
#include "app/pages/AskAIFieldFocus.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace glimmet {

namespace {
constexpr const char* fieldProperty = "askAIField";
}

AskAIFieldFocus::AskAIFieldFocus(AskAITargetsModel& model, QObject* parent)
    : QObject(parent), model_(model) {}

void AskAIFieldFocus::watch(QWidget& field, AskAIField which) {
    field.setProperty(fieldProperty, static_cast<int>(which));
    field.installEventFilter(this);
}

bool AskAIFieldFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QVariant field = watched->property(fieldProperty);
        // Validity, not the number, tells a marked field, since an enum value of 0 is a legitimate
        // mark.
        if (field.isValid()) {
            const auto which = static_cast<AskAIField>(field.toInt());
            if (event->type() == QEvent::FocusIn) {
                model_.setFocusedField(which);
            } else if (model_.focusedField() == which) {
                model_.setFocusedField(std::nullopt);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace glimmet

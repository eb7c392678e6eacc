/*
 * Stores a changed text before signalling it, so slots read the new value.
 */
#include "app/models/UptimeClock.h"

namespace glimmet {
void UptimeClock::update(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    emit textChanged(QString::fromStdString(text_));
}

}  // namespace glimmet

/*
 * Stores each changed value before emitting its signal, so a directly connected slot already reads
 * the new one.
 */
#include "app/models/AppearanceState.h"

namespace glimmet {

void AppearanceState::sync(const std::string& language, AppearanceScheme scheme) {
    if (language != language_) {
        language_ = language;
        emit languageChanged();
    }
    // When both values change, languageChanged() is emitted while scheme() still returns the old
    // scheme.
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit schemeChanged();
    }
}

}  // namespace glimmet

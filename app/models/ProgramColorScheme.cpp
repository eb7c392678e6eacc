/*
 * Resolves the appearance setting to light or dark, asking the desktop monitor only when the
 * setting is system.
 */
#include "app/models/ProgramColorScheme.h"

namespace glimmet {

ProgramColorScheme::ProgramColorScheme(const SystemAppearanceMonitor* desktop, AppearanceScheme scheme)
    : desktop_(desktop), scheme_(scheme) {
    if (desktop_ != nullptr) {
        // Forwarded under a fixed light or dark scheme too, because reduceMotion() still follows
        // the desktop. The monitor is not owned and is read on each query.
        connect(desktop_, &SystemAppearanceMonitor::changed, this, &ProgramColorScheme::changed);
    }
}

ProgramColorScheme::~ProgramColorScheme() = default;

void ProgramColorScheme::setScheme(AppearanceScheme scheme) {
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit changed();
    }
}

SystemColorScheme ProgramColorScheme::colorScheme() const {
    switch (scheme_) {
        case AppearanceScheme::light:
            return SystemColorScheme::light;
        case AppearanceScheme::dark:
            return SystemColorScheme::dark;
        case AppearanceScheme::system:
            break;
    }
    return desktop_ != nullptr ? desktop_->colorScheme() : SystemColorScheme::light;
}

}  // namespace glimmet

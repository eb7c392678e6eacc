/*
 * Routes three change signals, for language, scheme and desktop appearance, into one slot that
 * recomputes the whole appearance. State and monitor are held by reference, so both must outlive
 * the binding.
 */
#include "app/ui/GlimmetAppearanceBinding.h"

#include <QWidget>
#include <utility>

#include "app/models/AppearanceState.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetWindowChrome.h"

namespace glimmet {

GlimmetAppearanceBinding::GlimmetAppearanceBinding(QWidget& root, const AppearanceState& state,
                                                   const SystemAppearanceMonitor& system,
                                                   std::shared_ptr<UserDefaults> defaults,
                                                   GlimmetWindowChrome* chrome)
    : root_(&root), state_(state), system_(system), defaults_(std::move(defaults)), chrome_(chrome) {
    connect(&state_, &AppearanceState::languageChanged, this, &GlimmetAppearanceBinding::reapply);
    connect(&state_, &AppearanceState::schemeChanged, this, &GlimmetAppearanceBinding::reapply);
    connect(&system_, &SystemAppearanceMonitor::changed, this, &GlimmetAppearanceBinding::reapply);
    // Resolves the theme before the constructor returns. Callers cannot have connected to
    // themeChanged yet, so they read theme() for the starting value.
    reapply();
}

void GlimmetAppearanceBinding::reapply() {
    // The pointer clears itself when the widget is destroyed first, so a later signal ends here.
    if (root_.isNull()) {
        return;
    }
    if (defaults_) {
        storeInterfaceLanguage(*defaults_, state_.language());
    }
    const GlimmetTheme theme = glimmetAppearance(*root_, state_.scheme(), state_.language(),
                                                 system_.colorScheme(), system_.reduceMotion());
    if (chrome_ != nullptr) {
        chrome_->apply(root_->window(), theme.canvasWindowColor(), false);
    }
    // The new theme is stored before the signal, so a slot calling theme() reads it. An unchanged
    // theme emits nothing.
    if (std::exchange(theme_, theme) != theme) {
        emit themeChanged();
    }
}

}  // namespace glimmet

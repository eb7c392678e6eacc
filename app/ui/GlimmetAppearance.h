#pragma once

#include <string>
#include <string_view>

#include "app/platform/SystemAppearance.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/GlimmetTheme.h"
#include "core/model/SettingsEnums.h"

class QWidget;

namespace glimmet {

// Dark for `dark`, light for `light`, and the desktop's scheme for `system`.
bool resolvesDark(AppearanceScheme scheme, SystemColorScheme system);

// Stores `language` as the interface language unless it is empty or already stored, so the
// string lookup follows the language a window was last given without a write per rebuild.
void storeInterfaceLanguage(UserDefaults& defaults, std::string_view language);

// The theme a widget draws with: the one its nearest themed ancestor (or itself) carries, the
// light theme when none does.
GlimmetTheme glimmetTheme(const QWidget& widget);
// Whether the widget or one of its ancestors carries a theme (a window of the program's own that
// wears it, rather than a floating panel with colours of its own).
bool wearsGlimmetTheme(const QWidget& widget);
// Whether a widget's nearest themed ancestor asks for state changes without animation.
bool glimmetReduceMotion(const QWidget& widget);

// Gives `root` and its widgets the theme resolved from `scheme` and the desktop's scheme, the
// locale of `language`, the accent as tint and the ink as foreground, then repaints them. The
// window's own background is the chrome's (GlimmetWindowChrome); the language is not stored here.
GlimmetTheme glimmetAppearance(QWidget& root, AppearanceScheme scheme, const std::string& language,
                               SystemColorScheme system, bool reduceMotion);

}  // namespace glimmet

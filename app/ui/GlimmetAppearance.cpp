/*
 * Keeps the theme and the reduced-motion flag as dynamic properties on a root widget, where its
 * descendants find them by walking up their parents. glimmetAppearance writes both, together with
 * the palette and, when one is given, the locale; the lookup functions read them at each call and
 * store nothing. A widget with no themed ancestor gets the light theme, and wearsGlimmetTheme
 * tells that case from a light theme that was set.
 */
#include "app/ui/GlimmetAppearance.h"

#include <QLocale>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace glimmet {
namespace {

constexpr const char* themeIsDarkProperty = "glimmetThemeIsDark";
constexpr const char* reduceMotionProperty = "glimmetReduceMotion";

// The nearest widget that has the property wins, even when its value is false: validity means
// "set", not "true". parentWidget also leads from a dialog to the window it was opened over, so a
// dialog finds its parent's theme.
QVariant nearestAppearanceProperty(const QWidget& widget, const char* name) {
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        QVariant value = w->property(name);
        if (value.isValid()) {
            return value;
        }
    }
    return {};
}

// Roles not set here keep the value they came with. Window is one of them, which is why
// GlimmetAlert sets it to the canvas colour itself.
QPalette themedPalette(QPalette palette, const GlimmetTheme& theme) {
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::ToolTipText, QPalette::BrightText}) {
        palette.setColor(role, theme.ink());
    }
    palette.setColor(QPalette::Base, theme.surface());
    palette.setColor(QPalette::AlternateBase, theme.surfaceSubtle());
    palette.setColor(QPalette::Button, theme.surfaceSubtle());
    palette.setColor(QPalette::ToolTipBase, theme.surface());
    palette.setColor(QPalette::Highlight, theme.teal());
    palette.setColor(QPalette::HighlightedText, theme.primaryButtonForeground());
    palette.setColor(QPalette::Link, theme.teal());
    palette.setColor(QPalette::LinkVisited, theme.tealInk());
    palette.setColor(QPalette::PlaceholderText, theme.subtle());
    palette.setColor(QPalette::Mid, theme.line());
    return palette;
}

}  // namespace

bool resolvesDark(AppearanceScheme scheme, SystemColorScheme system) {
    switch (scheme) {
        case AppearanceScheme::light:
            return false;
        case AppearanceScheme::dark:
            return true;
        case AppearanceScheme::system:
            return system == SystemColorScheme::dark;
    }
    return false;
}

void storeInterfaceLanguage(UserDefaults& defaults, std::string_view language) {
    if (language.empty()) {
        return;
    }
    const std::optional<std::string> stored = defaults.string(glimmetLanguageDefaultsKey);
    // Compared first, so that an unchanged language causes no write.
    if (!stored || *stored != language) {
        defaults.setString(glimmetLanguageDefaultsKey, language);
    }
}

GlimmetTheme glimmetTheme(const QWidget& widget) {
    const QVariant value = nearestAppearanceProperty(widget, themeIsDarkProperty);
    return value.isValid() ? GlimmetTheme(value.toBool()) : GlimmetTheme::light();
}

bool wearsGlimmetTheme(const QWidget& widget) {
    return nearestAppearanceProperty(widget, themeIsDarkProperty).isValid();
}

bool glimmetReduceMotion(const QWidget& widget) {
    // An unset property gives an invalid QVariant, which converts to false: motion stays on by
    // default.
    return nearestAppearanceProperty(widget, reduceMotionProperty).toBool();
}

GlimmetTheme glimmetAppearance(QWidget& root, AppearanceScheme scheme, const std::string& language,
                               SystemColorScheme system, bool reduceMotion) {
    const GlimmetTheme theme(resolvesDark(scheme, system));
    // Set before the locale and the palette, whose change events Qt delivers at once: a handler
    // that looks up the theme then already finds the new one.
    root.setProperty(themeIsDarkProperty, theme.isDark());
    root.setProperty(reduceMotionProperty, reduceMotion);
    if (!language.empty()) {
        root.setLocale(QLocale(QString::fromStdString(language)));
    }
    root.setPalette(themedPalette(root.palette(), theme));
    root.update();
    // A dynamic property on the root repaints nothing below it, so each descendant that paints
    // from the theme needs its own update; findChildren searches at every depth.
    for (QWidget* child : root.findChildren<QWidget*>()) {
        child->update();
    }
    return theme;
}

}  // namespace glimmet

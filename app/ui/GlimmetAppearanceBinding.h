#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/ui/GlimmetTheme.h"

class QWidget;

namespace glimmet {

class AppearanceState;
class GlimmetWindowChrome;
class SystemAppearanceMonitor;
class UserDefaults;

// Keeps a window's widgets in the published appearance: applies the theme, locale, tint and
// foreground at once and again whenever the language, the scheme or the desktop's appearance
// changes (so `system` follows the desktop while the window shows), stores the interface
// language, and with a chrome gives the window its canvas background. The popover passes none.
class GlimmetAppearanceBinding final : public QObject {
    Q_OBJECT

  public:
    GlimmetAppearanceBinding(QWidget& root, const AppearanceState& state,
                             const SystemAppearanceMonitor& system, std::shared_ptr<UserDefaults> defaults,
                             GlimmetWindowChrome* chrome = nullptr);

    GlimmetTheme theme() const { return theme_; }
    void reapply();

  signals:
    void themeChanged();

  private:
    QPointer<QWidget> root_;
    const AppearanceState& state_;
    const SystemAppearanceMonitor& system_;
    const std::shared_ptr<UserDefaults> defaults_;
    GlimmetWindowChrome* const chrome_;
    GlimmetTheme theme_ = GlimmetTheme::light();
};

}  // namespace glimmet

#pragma once

#include <QColor>
#include <QWidget>

class QBoxLayout;

namespace glimmet {

class ControlSurface;
class GlimmetTheme;
class SettingsPage;
class SurfaceTexts;

// What one section of the settings page is drawn with.
struct SettingsSectionContext {
    ControlSurface& surface;
    SettingsPage& page;
    const GlimmetTheme& theme;
    const SurfaceTexts& texts;
    QBoxLayout& column;
};

// A section made once that lives as long as the page instead of being drawn anew: its text
// fields keep their text, focus and cursor while the settings they edit are published.
class SettingsPersistentSection : public QWidget {
  public:
    using QWidget::QWidget;
    // The page came on screen, or went.
    virtual void pageAppeared() = 0;
    virtual void pageDisappeared() = 0;
    // Shows the published state at once (tests, first show).
    virtual void refresh() = 0;
};

// The colours every section shares.
QColor settingsHeadingColor(const GlimmetTheme& theme);
QColor settingsSeparatorColor(const GlimmetTheme& theme);

}  // namespace glimmet

/*
 * Picks a section's heading and separator colours by whether the theme is dark.
 */
#include "app/pages/SettingsSectionContext.h"

#include "app/ui/GlimmetTheme.h"

namespace glimmet {

QColor settingsHeadingColor(const GlimmetTheme& theme) {
    return theme.isDark() ? QColor(Qt::white) : QColor(18, 55, 71);
}

QColor settingsSeparatorColor(const GlimmetTheme& theme) {
    QColor color = theme.isDark() ? QColor(200, 232, 236) : QColor(18, 55, 71);
    // A tenth of full opacity keeps the line faint.
    color.setAlphaF(0.1F);
    return color;
}

}  // namespace glimmet

/*
 * Applies a font, a palette and a style sheet to a menu from one theme. The colours are written
 * into the sheet as text, so a menu that outlives a theme change must be styled again.
 */
#include "app/ui/GlimmetMenu.h"

#include <QMenu>

#include "app/ui/GlimmetFonts.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

void styleGlimmetMenu(QMenu& menu, const GlimmetTheme& theme) {
    menu.setFont(glimmetSystemFont(12.5));
    // The corners a rounded sheet leaves are the window's own colour.
    QPalette palette = menu.palette();
    palette.setColor(QPalette::Window, theme.surface());
    menu.setPalette(palette);
    // The placeholders are filled in argument order: surface, ink, line, tint, accent ink and
    // subtle. The line colour is used twice, for the border and the separator, so renumbering must
    // keep both in step.
    menu.setStyleSheet(
        QStringLiteral(
            "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 5px; }"
            "QMenu::item { padding: 5px 18px 5px 12px; border-radius: 5px; background: transparent; }"
            "QMenu::item:selected { background: %4; color: %5; }"
            "QMenu::item:disabled { color: %6; }"
            "QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }"
            "QMenu::indicator { width: 12px; height: 12px; }")
            .arg(styleSheetColor(theme.surface()), styleSheetColor(theme.ink()),
                 styleSheetColor(theme.line()), styleSheetColor(theme.tint()),
                 styleSheetColor(theme.tealInk()), styleSheetColor(theme.subtle())));
}

}  // namespace glimmet

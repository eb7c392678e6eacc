/*
 * Puts a given widget into a rounded, bordered plate, and builds a line edit that has no frame or
 * background of its own, so that the plate around it supplies both.
 */
#include "app/pages/DrawerFieldContainer.h"

#include "app/ui/GlimmetFonts.h"

namespace glimmet {

DrawerFieldContainer::DrawerFieldContainer(const GlimmetTheme& theme, std::optional<int> width,
                                           std::unique_ptr<QWidget> content)
    : SurfacePlate(theme.surface(), theme.line(), 8) {
    layout().setContentsMargins(10, 6, 10, 6);
    // The layout makes the plate the parent of the content, so ownership passes on as the pointer
    // is released.
    layout().addWidget(content.release(), 1);
    if (width) {
        setFixedWidth(*width);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

std::unique_ptr<QLineEdit> makeDrawerLineEdit(const GlimmetTheme& theme, const QString& text,
                                              const QString& placeholder, bool monospaced) {
    auto field = std::make_unique<QLineEdit>(text);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(monospaced ? glimmetMonospacedFont(12) : glimmetSystemFont(12));
    // Without this macOS draws its own focus ring around the edit, inside the plate's border.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    // A transparent base lets the fill behind the edit show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme.inkStrong());
    palette.setColor(QPalette::PlaceholderText, theme.subtle());
    palette.setColor(QPalette::Highlight, theme.tint());
    palette.setColor(QPalette::HighlightedText, theme.tealInk());
    field->setPalette(palette);
    return field;
}

}  // namespace glimmet

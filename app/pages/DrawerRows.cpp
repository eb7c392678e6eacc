/*
 * Builds the pieces of a drawer from plain Qt layouts and widgets. A drawer first gets its column,
 * and the row and divider functions then append to it in call order. The switch row is a setting
 * row with a switch added at its end.
 */
#include "app/pages/DrawerRows.h"

#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet::DrawerRows {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QBoxLayout& column(QWidget& drawer, int spacing) {
    // A layout constructed on a widget installs itself there and belongs to that widget, so the
    // unique pointer must let go of it.
    QVBoxLayout& layout = *std::make_unique<QVBoxLayout>(&drawer).release();
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(spacing);
    return layout;
}

QBoxLayout* settingRow(QBoxLayout& column, const GlimmetTheme& theme, const QString& title,
                       const QString& description, SurfaceLabel** descriptionOut) {
    QBoxLayout* row = addRow(column, 12);
    QBoxLayout* labels = addColumn(*row, 2);
    addTo<SurfaceLabel>(*labels, title, 12.5, QFont::DemiBold, theme.inkStrong());
    auto* detail = addTo<SurfaceLabel>(*labels, description, 11, QFont::Normal, theme.muted(), false, true);
    if (descriptionOut != nullptr) {
        *descriptionOut = detail;
    }
    // Long descriptions wrap instead of pushing the control out of the card.
    row->setStretchFactor(labels, 1);
    // Tops the row's own spacing up to 8 and never goes below zero: a spacing of 5 adds 3, while
    // one of 12 gives -4 and adds 0.
    row->addSpacing(8 - row->spacing() > 0 ? 8 - row->spacing() : 0);
    return row;
}

GlimmetSwitch* switchRow(QBoxLayout& column, const GlimmetTheme& theme, const QString& title,
                         const QString& description, bool isOn, std::function<void(bool)> onToggle) {
    QBoxLayout* row = settingRow(column, theme, title, description);
    auto* toggle = addTo<GlimmetSwitch>(*row, isOn);
    // Connected after the switch has its starting state, so that state is not reported as a
    // toggle.
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [onToggle = std::move(onToggle)](bool value) {
        if (onToggle) {
            onToggle(value);
        }
    });
    return toggle;
}

void divider(QBoxLayout& column, const GlimmetTheme& theme) {
    auto* rule = addTo<QWidget>(column);
    rule->setFixedHeight(1);
    // Filling with the palette's window colour draws the line without a paint handler.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, theme.lineSoft());
    rule->setPalette(palette);
}

}  // namespace glimmet::DrawerRows

/*
 * Builds the headers, labelled rows, dividers and cards that settings sections are put together
 * from. Each function appends to a layout it is given or to the context's page column, and those
 * that return a layout hand back the place where the caller adds more. Colours are taken from the
 * context's theme while the widgets are made.
 */
#include "app/pages/SettingsSections.h"

#include "app/models/SurfaceTexts.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/SoftwareUpdateCard.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

void addSettingsSectionHeader(SettingsSectionContext& c, QBoxLayout& column, std::string_view symbol,
                              const std::string& title, QWidget* trailing) {
    QBoxLayout* row = addRow(column, 7);
    row->setContentsMargins(0, 0, 0, 6);
    addTo<SurfaceSymbol>(*row, symbol, 12.5, SymbolWeight::semibold, c.theme.teal());
    addTo<SurfaceLabel>(*row, QString::fromStdString(title), 13.5, QFont::DemiBold,
                        settingsHeadingColor(c.theme));
    // The stretch takes the spare width, which keeps the title at the left and pushes a trailing
    // widget to the right edge.
    row->addStretch(1);
    if (trailing != nullptr) {
        row->addWidget(trailing);
    }
}

QBoxLayout* addSettingLabel(SettingsSectionContext& c, QBoxLayout& row, const std::string& title,
                            const std::string& subtitle) {
    QBoxLayout* labels = addColumn(row, 2);
    addTo<SurfaceLabel>(*labels, QString::fromStdString(title), 13.5, QFont::Medium,
                        settingsHeadingColor(c.theme));
    // With an empty subtitle no label is made, so the title stands alone without a blank second
    // line.
    if (!subtitle.empty()) {
        addTo<SurfaceLabel>(*labels, QString::fromStdString(subtitle), 11.5, QFont::Normal, c.theme.muted(),
                            false, true);
    }
    return labels;
}

void addSettingsDivider(SettingsSectionContext& c, QBoxLayout& column) {
    auto* line = addTo<QWidget>(column);
    line->setFixedHeight(1);
    // A plain QWidget fills itself with its palette's Window colour only when this is on; without
    // it the colour set below would not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, settingsSeparatorColor(c.theme));
    line->setPalette(palette);
}

QBoxLayout& addSettingRow(SettingsSectionContext& c, QBoxLayout& column, const std::string& title,
                          const std::string& subtitle) {
    QBoxLayout* row = addRow(column, 14);
    row->setContentsMargins(0, 10, 0, 10);
    // The label takes the width and wraps only where it must.
    row->setStretchFactor(addSettingLabel(c, *row, title, subtitle), 1);
    row->addSpacing(12);
    return *row;
}

QBoxLayout& addSettingsCard(SettingsSectionContext& c, int spacing, const char* name) {
    auto* card = addTo<GlimmetCard>(c.column, false, 16, 12);
    card->setObjectName(QString::fromLatin1(name));
    // Never selected, so no shadow: its edge lines up with the page title.
    card->setHorizontalRoom(0);
    return card->setColumnContent(spacing);
}

void addUpdateSection(SettingsSectionContext& c) {
    addTo<SoftwareUpdateCard>(c.column, c.surface, c.theme);
}

}  // namespace glimmet

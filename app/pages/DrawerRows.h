#pragma once

#include <QBoxLayout>
#include <functional>
#include <string>

#include "app/ui/GlimmetTheme.h"

namespace glimmet {

class GlimmetSwitch;
class SurfaceLabel;

// The rows option drawers are made of: a column of rows 12 apart, each a title over a description
// with its control at the trailing edge.
namespace DrawerRows {

QString text(const std::string& utf8);
// A drawer's column on a widget of its own.
QBoxLayout& column(QWidget& drawer, int spacing = 12);
// A row of a title over a description; the caller adds the control (after 8 points of room).
QBoxLayout* settingRow(QBoxLayout& column, const GlimmetTheme& theme, const QString& title,
                       const QString& description, SurfaceLabel** descriptionOut = nullptr);
// The switch row shared by the terminal, ask-AI and polish drawers.
GlimmetSwitch* switchRow(QBoxLayout& column, const GlimmetTheme& theme, const QString& title,
                         const QString& description, bool isOn, std::function<void(bool)> onToggle);
// A line 1 point high in the hairline colour.
void divider(QBoxLayout& column, const GlimmetTheme& theme);

}  // namespace DrawerRows

}  // namespace glimmet

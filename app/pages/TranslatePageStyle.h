#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QString>
#include <string_view>

#include "app/ui/GlimmetTheme.h"

// The colours, layouts and field style the translate page's cards share.
namespace glimmet {

class GlimmetCard;

QColor translateRgb(int r, int g, int b, double alpha = 1.0);

struct TranslateColors {
    QColor heading, line, fieldBorder, red, green, amber;

    explicit TranslateColors(const GlimmetTheme& theme) {
        const bool dark = theme.isDark();
        heading = dark ? translateRgb(255, 255, 255) : translateRgb(18, 55, 71);
        line = dark ? translateRgb(200, 232, 236, 0.1) : translateRgb(18, 55, 71, 0.1);
        fieldBorder = dark ? translateRgb(200, 232, 236, 0.14) : translateRgb(213, 228, 225);
        red = translateRgb(229, 72, 77);
        green = translateRgb(38, 184, 171);
        amber = translateRgb(245, 158, 11);
    }
};

QString translateString(std::string_view text);

QBoxLayout& translateFill(QWidget& widget, QBoxLayout::Direction direction, int spacing);

// A card of the page's column (padding 16, radius 12) and the stack its content goes in.
QBoxLayout& addTranslateCard(QBoxLayout& column, const char* name, int spacing, GlimmetCard*& card);

// A text field's style sheet: `type` is its class, a multi-line field takes less padding.
QString translateFieldStyle(const GlimmetTheme& theme, const char* type, bool multiLine);

}  // namespace glimmet

#pragma once

#include <QColor>
#include <QString>
#include <string>

class QBoxLayout;
class QWidget;

// The AI page's target card: its colours, separators and field style, shared by the card's parts.
namespace glimmet {

class GlimmetTheme;

QString askText(const std::string& text);

struct AskColors {
    QColor heading;
    QColor separator;
    QColor fieldFill;
    QColor idleBorder;
    QColor success{38, 184, 171};
    QColor failure{229, 72, 77};
};

AskColors askColors(const GlimmetTheme& theme);

// A one-pixel line; `paintAskSeparator` gives it the scheme's colour.
QWidget* addAskSeparator(QBoxLayout& layout);
void paintAskSeparator(QWidget& line, const AskColors& colors);

// `type` is the field's widget class as a style sheet names it.
QString askFieldStyleSheet(const GlimmetTheme& theme, const AskColors& colors, const char* type,
                           double vertical);

}  // namespace glimmet

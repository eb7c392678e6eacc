#pragma once

#include <QString>

namespace glimmet {

class GlimmetTheme;

// The rules page's text fields, and the application picker's filter field opened from it.
QString rulesFieldStyleSheet(const GlimmetTheme& theme);

}  // namespace glimmet

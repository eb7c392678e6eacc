/*
 * Builds the system fonts with fallbacks added and a point size that cancels the screen's DPI
 * scaling.
 */
#include "app/ui/GlimmetFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include "app/ui/UiFontFallbacks.h"

namespace glimmet {
namespace {

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with a DPI that is not positive, 96 is used, which also keeps the
    // division in sizedFont valid.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

QFont sizedFont(QFont font, double points, QFont::Weight weight) {
    font = UiFontFallbacks::withFallbacks(font);
    // Qt multiplies points by DPI / 72 to get pixels. At 96 DPI a size of 12 becomes 9 points,
    // which Qt renders 12 pixels high.
    font.setPointSizeF(points * 72.0 / logicalDpi());
    font.setWeight(weight);
    return font;
}

}  // namespace

QFont glimmetSystemFont(double points, QFont::Weight weight) {
    return sizedFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), points, weight);
}

QFont glimmetMonospacedFont(double points, QFont::Weight weight) {
    return sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points, weight);
}

}  // namespace glimmet

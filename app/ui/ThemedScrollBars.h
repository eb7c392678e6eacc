#pragma once

#include <QObject>

class QScrollBar;
class QString;

namespace glimmet {

class GlimmetTheme;

// Draws every scroll bar of a window that wears the theme in the theme's colours, without the
// style's arrows: a page's own, one a rebuilt page creates later, a text editor's, a dialog's.
// Installed on the application; bars of windows without the theme (the floating panels) are left
// to their own look.
class ThemedScrollBars final : public QObject {
  public:
    explicit ThemedScrollBars(QObject* parent = nullptr);
    ~ThemedScrollBars() override;

    // The bar's sheet for a theme, `extent` wide (the style's own thickness, so pages keep their
    // widths).
    static QString sheet(const GlimmetTheme& theme, int extent);
    // Gives one bar its sheet when it lies in a themed window.
    static void apply(QScrollBar& bar);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace glimmet

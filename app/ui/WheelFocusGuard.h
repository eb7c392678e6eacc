#pragma once

#include <QObject>

class QWidget;

namespace glimmet {

// A slider, spin box or combo box inside a scrolling page takes the wheel only while it has the
// keyboard focus; otherwise the wheel scrolls the page, as the pointer passing over a control on
// its way down the page must change nothing. Installed once on the application, so every page,
// drawer and the palette follow it; the wheel also no longer gives such a control the focus.
class WheelFocusGuard final : public QObject {
  public:
    explicit WheelFocusGuard(QObject* parent = nullptr) : QObject(parent) {}

    // The control a wheel over `widget` would change, when it is one that waits for the focus.
    static QWidget* guardedControl(QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace glimmet

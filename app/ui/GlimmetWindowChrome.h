#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace glimmet {

class Scheduler;

// Gives a decorated top-level window the canvas as its background. A request equal to the last
// one for the same window is dropped; any other is styled in a call posted to the main thread,
// never inside the update that asked for it, and a window closed meanwhile is left alone.
// Title-bar transparency, its separator and the toolbar style belong to the window manager's
// decorations on X11 and have no counterpart here.
class GlimmetWindowChrome {
  public:
    explicit GlimmetWindowChrome(Scheduler& scheduler) : scheduler_(scheduler) {}

    void apply(QWidget* window, const QColor& color, bool isPopover);

    // A window the window manager decorates: a top-level normal window or dialog with a frame.
    static bool hasTitleBar(const QWidget& window);

  private:
    Scheduler& scheduler_;
    QPointer<QWidget> lastWindow_;
    std::optional<QColor> lastColor_;
    std::optional<bool> lastIsPopover_;
};

}  // namespace glimmet

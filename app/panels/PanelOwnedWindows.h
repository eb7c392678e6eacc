#pragma once

#include <QObject>
#include <QRect>
#include <vector>

#include "app/platform/Scheduler.h"

class QWidget;

namespace glimmet {

// The windows a floating panel opens for itself: its menus and dialogs, whose parent chain leads
// to the panel's window. The input listener sees every click and key on the screen; one meant for
// such a window is no click outside the panel and no key typed elsewhere. A menu closes as its row
// is released, a dialog as Return is pressed, which the listener may learn only after the window
// is gone, so a window that closed a moment ago still counts for that moment. The desktop's own
// file dialog, opened for the panel by another program, covers the whole screen while it is open
// (where it sits is not known). Main thread only.
class PanelOwnedWindows final : public QObject {
  public:
    // How long a closed window still counts.
    static constexpr Scheduler::Duration closedGrace = std::chrono::milliseconds(800);

    // `panel` and `scheduler` must outlive this.
    PanelOwnedWindows(QWidget& panel, Scheduler& scheduler);
    ~PanelOwnedWindows() override;

    // A window of the panel, open now or a moment ago, covers this point (Qt's global coordinates).
    bool contain(const QPoint& global) const;
    // One is open now, or closed a moment ago: keys and the wheel go to it.
    bool anyOpen() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Closed {
        QRect frame;
        Scheduler::TimePoint at;
    };

    bool owns(const QWidget& window) const;
    std::vector<QWidget*> open() const;

    QWidget& panel_;
    Scheduler& scheduler_;
    std::vector<Closed> closed_;
};

}  // namespace glimmet

#pragma once

#include <QPixmap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/CompositorMonitor.h"
#include "app/models/ControlSurface.h"
#include "app/models/PopoverCommands.h"
#include "app/models/SurfaceTexts.h"
#include "app/platform/Scheduler.h"
#include "app/ui/MappedWindowRefresh.h"
#include "app/ui/SurfaceWidgets.h"

class QMenu;

namespace glimmet {

// The tray's quick control surface, a frameless popup whose body is 320 wide and as high as its
// content: the engine status, trigger mode and timed pause, the frontmost application with its
// exclusion, quick switches, the capsule style and the command rows. Around the body lies room for
// its soft shadow, as around every floating window of the program. It closes when it loses focus.
class TrayPopover final : public RebuildingView {
  public:
    static constexpr int popoverWidth = 320;
    // Around the body on every side: its shadow with a compositor, cut away without one.
    static constexpr int shadowRoom = 12;
    // Each command row is this high, the last one 14 above the popover's foot.
    static constexpr int commandRowHeight = 26;
    static constexpr int commandRowsBottomInset = 14;
    // The frontmost application's icon, 28 points square; none when it has none.
    using IconSource = std::function<std::optional<QPixmap>(const std::optional<std::string>& identity)>;

    TrayPopover(ControlSurface& surface, Scheduler& scheduler, IconSource icons, QWidget* parent = nullptr);
    ~TrayPopover() override;

    // Shows the popover with its body's top-left corner at `origin`.
    void popUp(QPoint origin);
    // The body's size and place in the window.
    QSize bodySize() const;
    QRect bodyRect() const;
    void dismiss();
    PopoverCommandRunner& commands() { return commands_; }
    // The pause menu as last built (tests).
    QMenu* pauseMenu() const { return pauseMenu_.get(); }
    // Without a compositor the popover is cut to its rounded body: its transparent corners would
    // show black.
    void followCompositor(const CompositorMonitor& monitor);

  protected:
    std::unique_ptr<QWidget> build() override;
    // A window grows with its content but never shrinks by itself: a line that went (a timed
    // pause that ended) would leave its height to the rows around it.
    void rebuilt() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPainterPath bodyShape() const;
    void applyMask();
    SurfaceTexts texts() const;
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme);
    void addStatusCard(QBoxLayout& column, const GlimmetTheme& theme);
    void addFrontmostRow(QBoxLayout& column, const GlimmetTheme& theme);
    void addQuickCard(QBoxLayout& column, const GlimmetTheme& theme);
    void addCommandRows(QBoxLayout& column, const GlimmetTheme& theme);
    void showPauseMenu(QWidget& anchor);

    ControlSurface& surface_;
    IconSource icons_;
    PopoverCommandRunner commands_;
    std::unique_ptr<QMenu> pauseMenu_;
    bool compositing_ = true;
    QPixmap shadow_;
    bool shadowIsDark_ = false;
    // The compositor looks at the window again once it is mapped.
    MappedWindowRefresh mappedRefresh_{*this};
};

}  // namespace glimmet

#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/models/CompositorMonitor.h"
#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/PalettePanelWindow.h"
#include "app/panels/QuickPaletteRootView.h"
#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"
#include "app/ui/MappedWindowRefresh.h"

class QKeyEvent;

namespace glimmet {

// The palette's window on X11: a frameless, see-through window no window manager manages (so it
// is mapped and painted at once, and is in no task bar or window list), that unlike the capsule
// takes the keyboard itself. Its keys pass the controller's handler before the search field;
// losing activation is reported. Built once.
class CommandPaletteWindow final : public QWidget, public PalettePanelWindow {
    Q_OBJECT

  public:
    CommandPaletteWindow(QuickPaletteViewModel& model, const ScreenList& screens,
                         FloatingWindowSupport* windowSupport, QuickPaletteRootView::SelectItem onSelectItem,
                         std::function<void()> onClose);
    ~CommandPaletteWindow() override;

    bool isVisible() const override { return QWidget::isVisible(); }
    SelectionRect frame() const override { return frame_; }
    void setFrame(const SelectionRect& frame) override;
    void setAlpha(double alpha) override;
    void makeKeyAndOrderFront() override;
    // Creates the native window and draws the content once into an image nobody sees.
    void drawUnseen();
    void orderOut() override;
    void setKeyHandler(KeyHandler handler) override { keyHandler_ = std::move(handler); }
    void setResignKeyHandler(std::function<void()> handler) override {
        resignKeyHandler_ = std::move(handler);
    }
    bool keepsKeyboardFocus() override;

    // Without a compositor the panel casts no shadow and the window is cut to it.
    void setCompositing(bool compositing);
    // Follows the screen's compositor from now on.
    void followCompositor(const CompositorMonitor& monitor);

    // Shown with its picture, and not exposed yet: its first frame is on the display at the map.
    bool showsPictureAtMap() const { return pictureHeld_; }
    // The time of the key press that opened the palette, for the window manager (0: unknown).
    void setActivationTime(std::uint32_t time) { activationTime_ = time; }
    QuickPaletteRootView& rootView() { return rootView_; }

    // A Qt key press as the controller reads it.
    static PaletteKeyPress keyPress(const QKeyEvent& event, bool composing);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void prepareNativeWindow();
    // Shows the window with its picture as it stands for the first frame, there from the window
    // manager's map on, whenever the toolkit gets to draw.
    void mapWithPicture();
    void releasePicture();

    const ScreenList& screens_;
    FloatingWindowSupport* const windowSupport_;
    QuickPaletteRootView rootView_;
    // The compositor looks at the window again once it is mapped; the window is resized as well.
    MappedWindowRefresh mappedRefresh_;
    KeyHandler keyHandler_;
    std::function<void()> resignKeyHandler_;
    SelectionRect frame_;
    std::uint32_t activationTime_ = 0;
    bool prepared_ = false;
    bool composing_ = false;
    // The display holds the picture of the last map until the window is exposed or hidden.
    bool pictureHeld_ = false;
    // The search field was told of a focus ahead of the window's, to be drawn with its caret.
    bool focusDrawnAhead_ = false;
};

}  // namespace glimmet

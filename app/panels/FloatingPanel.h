#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/models/CompositorMonitor.h"
#include "app/panels/CapsulePanelWindow.h"
#include "app/panels/FloatingPanelWindow.h"

namespace glimmet {

// A panel on a frameless floating window of its own (the capsule, the result bubble): it owns
// the window and hands the window's duties to FloatingPanelWindow, so a panel only adds its
// content and its size.
class FloatingPanel : public CapsulePanelWindow {
  public:
    bool isVisible() const override { return floating_.isVisible(); }
    SelectionRect frame() const override { return floating_.frame(); }
    void setFrame(const SelectionRect& frame) override { floating_.setFrame(frame); }
    double alpha() const override { return floating_.alpha(); }
    void setAlpha(double alpha) override { floating_.setAlpha(alpha); }
    void startFadeOut(double seconds) override { floating_.startFadeOut(seconds); }
    void cancelFade() override { floating_.cancelFade(); }
    bool ignoresMouseEvents() const override { return floating_.ignoresMouseEvents(); }
    void setIgnoresMouseEvents(bool ignores) override { floating_.setIgnoresMouseEvents(ignores); }
    int level() const override { return floating_.level(); }
    void setLevel(int level) override { floating_.setLevel(level); }
    void orderFront() override { floating_.orderFront(); }
    void orderOut() override { floating_.orderOut(); }

    QWidget& window() { return *window_; }

    bool isCompositing() const { return floating_.isCompositing(); }
    // Without a compositor the content draws no shadow and the window is cut to its body.
    void setCompositing(bool compositing) {
        compositingChanged(compositing);
        floating_.setCompositing(compositing);
    }
    // Follows the screen's compositor from now on.
    void followCompositor(const CompositorMonitor& monitor) {
        QObject::connect(&monitor, &CompositorMonitor::changed, window_.get(),
                         [this, &monitor] { setCompositing(monitor.isCompositing()); });
        setCompositing(monitor.isCompositing());
    }

  protected:
    FloatingPanel(const char* objectName, const ScreenList& screens, FloatingWindowSupport* windowSupport)
        : window_(FloatingPanelWindow::makeWindow(objectName)), floating_(*window_, screens, windowSupport) {}

    FloatingPanelWindow& floating() { return floating_; }
    // The content learns of the compositor before the window takes its new shape.
    virtual void compositingChanged(bool compositing) = 0;

  private:
    // The panels' own members (their content, a child of the window) go before these.
    const std::unique_ptr<QWidget> window_;
    FloatingPanelWindow floating_;
};

}  // namespace glimmet

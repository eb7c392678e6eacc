#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/FloatingWindowSupport.h"
#include "app/platform/ScreenList.h"
#include "app/ui/MappedWindowRefresh.h"
#include "core/text/SelectionRect.h"

class QVariantAnimation;

namespace glimmet {

// What the floating panels (the capsule, the result bubble) do with their window on X11: a
// frameless tool window kept above the others that never takes the focus, shows without
// activating and is see-through around its content. Frames arrive in bottom-left coordinates and
// are converted here; the opacity is the alpha times a running fade times the content's own
// presentation progress. Without a compositor see-through pixels come out black, so the window is
// then cut to its content's body (an X shape) and covers nothing around it.
class FloatingPanelWindow {
  public:
    static std::unique_ptr<QWidget> makeWindow(const char* objectName);
    // The pixels a body outline covers: the window's shape, and where a body without a compositor
    // lays an opaque ground under its antialiased edge.
    static QRegion bodyRegion(const QPainterPath& body);

    FloatingPanelWindow(QWidget& window, const ScreenList& screens, FloatingWindowSupport* windowSupport);
    ~FloatingPanelWindow();
    FloatingPanelWindow(const FloatingPanelWindow&) = delete;
    FloatingPanelWindow& operator=(const FloatingPanelWindow&) = delete;

    // The content fills the window; its presentation progress (0 to 1) dims the window.
    void setContent(QWidget& content, std::function<double()> presentationProgress);
    // The content's body outline in window coordinates (the shape without a compositor).
    void setBodyShape(std::function<QPainterPath()> bodyShape);
    bool isCompositing() const { return compositing_; }
    void setCompositing(bool compositing);
    // The body's outline changed: the shape follows without a compositor.
    void refreshShape();

    bool isVisible() const;
    SelectionRect frame() const { return frame_; }
    void setFrame(const SelectionRect& frame);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Only a look: the controller's own timer ends the dismissal. Needs a compositor.
    void startFadeOut(double seconds);
    void cancelFade();
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores);
    int level() const { return level_; }
    void setLevel(int level) { level_ = level; }
    void orderFront();
    // The native window, created and readied for the window manager ahead of its first showing.
    void prepareNativeWindow();
    // From now on each showing from hidden draws the window as it stands and hands the picture to
    // the display with the map, which shows it before the toolkit has drawn (an override-redirect
    // window only; see FloatingWindowSupport::mapWithFirstFrame).
    void drawFirstFrameAtMap() { drawsFirstFrame_ = true; }
    // The window's content as the toolkit paints it, in the display's pixels (premultiplied ARGB,
    // see-through where nothing is drawn); kept until the next call.
    const QImage& drawPicture();
    void orderOut();
    void applyOpacity();

  private:
    void map();
    // The window says where it draws its own shadow: around the body's outline.
    void refreshShadowMargins();
    double presentationProgress() const { return presentationProgress_ ? presentationProgress_() : 1.0; }

    QWidget& window_;
    // The compositor looks at the window again once it is mapped.
    const std::unique_ptr<MappedWindowRefresh> mappedRefresh_;
    const ScreenList& screens_;
    FloatingWindowSupport* const windowSupport_;
    QWidget* content_ = nullptr;
    std::function<double()> presentationProgress_;
    std::function<QPainterPath()> bodyShape_;
    QRegion shape_;
    std::optional<WindowShadowMargins> shadowMargins_;
    bool compositing_ = true;
    std::unique_ptr<QVariantAnimation> fade_;
    SelectionRect frame_;
    double alpha_ = 1;
    double fadeFactor_ = 1;
    bool ignoresMouse_ = false;
    bool prepared_ = false;
    bool drawsFirstFrame_ = false;
    QImage picture_;
    int level_ = 0;
};

}  // namespace glimmet

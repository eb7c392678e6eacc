#pragma once

#include <functional>
#include <optional>

#include "core/actions/ActionDescriptor.h"
#include "core/actions/ActionModifierState.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

struct PanelContentSize {
    double width = 0;
    double height = 0;

    bool operator==(const PanelContentSize&) const = default;
};

// What the capsule's content reports to whoever hosts it.
struct CapsuleViewCallbacks {
    std::function<void(const ActionDescriptor&, ActionModifierState)> onAction;
    std::function<void()> onLayoutChange;
};

// The window that carries the capsule, as its controller drives it: never focused, floating above
// other windows, frames in bottom-left coordinates (y up).
class CapsulePanelWindow {
  public:
    virtual ~CapsulePanelWindow() = default;

    virtual bool isVisible() const = 0;
    virtual SelectionRect frame() const = 0;
    virtual void setFrame(const SelectionRect& frame) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Animates the opacity to 0; only a look: nobody waits for it to end.
    virtual void startFadeOut(double seconds) = 0;
    // Stops a running fade and shows the window opaque again.
    virtual void cancelFade() = 0;
    virtual bool ignoresMouseEvents() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    // Shows the window above the others without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // A menu or dialog the panel opened, open now or closed a moment ago, covers this point
    // (bottom-left coordinates): a click there is no click outside the panel.
    virtual bool ownedWindowContains(double x, double y) const {
        static_cast<void>(x);
        static_cast<void>(y);
        return false;
    }
    // A menu or dialog of the panel is open: keys and the wheel are meant for it.
    virtual bool hasOwnedWindowOpen() const { return false; }
    // Lays the hosted capsule out and returns the size it wants.
    virtual PanelContentSize fittingContentSize() = 0;
    // The tallest the content grows to while it is still coming in (a streamed answer up to
    // where its body scrolls); the fitting height when it cannot grow.
    virtual double reachableContentHeight() { return fittingContentSize().height; }
    // The tallest the content may be laid out (none: as tall as it wants); a body that would be
    // taller scrolls.
    virtual void setContentHeightLimit(std::optional<double> /*limit*/) {}
    // Calls `handler` once after the capsule next draws itself (for timing its showing); a later
    // call replaces it. A window that cannot tell never calls it.
    // Creates the native window and draws the content as it stands once into an image nobody
    // sees, so the first showing pays for neither.
    virtual void drawUnseen() {}
    virtual void whenNextFrameDrawn(std::function<void()> handler) { static_cast<void>(handler); }
    // Calls `handler` once when the window is next mapped on the display (exposed); the same rules.
    virtual void whenNextMapped(std::function<void()> handler) { static_cast<void>(handler); }
};

}  // namespace glimmet

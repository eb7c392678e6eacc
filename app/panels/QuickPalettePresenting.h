#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/panels/PalettePlacement.h"
#include "app/platform/WorkspacePort.h"
#include "core/actions/ActionAvailability.h"
#include "core/actions/ActionModifierState.h"
#include "core/config/AppConfig.h"
#include "core/palette/PaletteItem.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// What the coordinator needs of the command palette: open it for a captured selection, close it,
// and its place among the floating panels.
class QuickPalettePresenting {
  public:
    using ExecuteHandler =
        std::function<void(const PaletteItem&, ActionModifierState, const std::optional<SelectionContext>&)>;

    virtual ~QuickPalettePresenting() = default;

    // `previousApp` is the application in front when the palette's capture started; it gets the
    // focus back when the palette closes by its own keys or runs an entry.
    virtual void show(const std::optional<SelectionContext>& context, const AppConfig& config,
                      bool isChineseUI, const std::optional<RunningApplication>& previousApp,
                      ExecuteHandler onExecute, std::function<void()> onDismiss) = 0;
    // The windowing system's time of the key press that asked for the next show (0: none), so the
    // window manager's focus-stealing prevention lets the palette take the keyboard.
    virtual void setActivationTime(std::uint32_t userTime) { static_cast<void>(userTime); }
    // The actions this session can run; the next show lists no other.
    virtual void setActionAvailability(const ActionAvailability& availability) {
        static_cast<void>(availability);
    }
    // The selection of the open palette, from a capture that ended after it opened: its list is
    // built again for it, and what the person typed stays. Nothing while it is closed.
    virtual void fillInSelection(const std::optional<SelectionContext>& context) {
        static_cast<void>(context);
    }
    virtual void dismiss(bool restorePreviousApp) = 0;
    virtual bool isVisible() const = 0;
    // Bottom-left coordinates.
    virtual bool contains(PalettePoint point) const = 0;
    virtual void setOnVisibilityChanged(std::function<void(bool)> handler) = 0;
    // Calls `handler` once after the palette next draws itself (for timing its opening); a later
    // call replaces it. A palette that cannot tell never calls it.
    // Readies the window unseen (its native window, layout and a first drawing in this language)
    // so that the next opening pays for none of it; nothing while it shows.
    virtual void prewarm(const AppConfig& config, bool isChineseUI) {
        static_cast<void>(config);
        static_cast<void>(isChineseUI);
    }
    virtual void whenNextFrameDrawn(std::function<void()> handler) { static_cast<void>(handler); }
    // Lets the window and what it drew go while it is closed; the next opening or prewarm builds
    // them again.
    virtual void releaseWhileHidden() {}
};

}  // namespace glimmet

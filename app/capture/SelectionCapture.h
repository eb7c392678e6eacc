#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/capture/TriggerEvent.h"
#include "app/platform/InputEventTap.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/AppConfig.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// The capture machinery as its owner sees it: started and stopped, told the settings and whether
// a floating panel shows, and answering through callbacks. Main thread only.
class SelectionCapture {
  public:
    struct Callbacks {
        std::function<void(const SelectionContext&)> onSelectionCaptured;
        std::function<void(const std::optional<SelectionContext>&, const std::optional<RunningApplication>&)>
            onPaletteSelectionCaptured;
        // What was learnt of a shown selection since, its actions and place among it.
        std::function<void(const SelectionContext&)> onContextEnriched;
        // A selection shown ahead of its program's answer that the answer refused: it goes.
        std::function<void(const Uuid&)> onSelectionWithdrawn;
        // The palette hotkey with the windowing system's time of its press (0: unknown): the owner
        // toggles the palette (without it, a palette capture starts).
        std::function<void(std::uint32_t pressTime)> onPaletteHotkey;
        // The palette hotkey's key went down: the palette opens at its release.
        std::function<void()> onPaletteHotkeyDown;
        std::function<void(DismissReason)> onDismissRequested;
        // Another application came to the front while a floating panel showed: the panels close,
        // though no input of the person's asked for it. Unset, that counts as an outside click.
        std::function<void()> onAnotherApplicationInFront;
        // A press that may begin a selection, before its capture: time to ready what a capsule needs.
        std::function<void()> onGestureBegan;
        std::function<void(bool)> onClipboardRestoreRecorded;
        // A notice for the person, by its key in the string tables.
        std::function<void(std::string_view key)> onNotice;
        std::function<void(const std::optional<std::string>& bundleID,
                           const std::optional<std::string>& appName)>
            onFrontmostAppChanged;
        // Whether a floating panel counts as visible, and whether a bottom-left point falls on one.
        std::function<bool()> isPanelVisible;
        std::function<bool(ScreenPoint)> isPointInsidePanel;
    };

    virtual ~SelectionCapture() = default;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void applyConfig(const AppConfig& config) = 0;
    virtual void triggerManualCapture() = 0;
    virtual void triggerPaletteCapture() = 0;
    virtual void setFloatingPanelVisible(bool visible) = 0;
    // The desktop refused to bind the configured hotkey at its last registration; false while
    // none is due (paused, stopped, the palette sharing the main hotkey).
    virtual bool hotkeyRefused() const = 0;
    virtual bool paletteHotkeyRefused() const = 0;
};

}  // namespace glimmet

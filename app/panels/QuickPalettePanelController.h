#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/models/CapsuleInteraction.h"
#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/PalettePanelWindow.h"
#include "app/panels/PalettePlacement.h"
#include "app/panels/QuickPalettePresenting.h"
#include "app/platform/Scheduler.h"
#include "app/platform/ScreenList.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// Drives the command palette's window for the whole run: places it on the selection's screen,
// gives it the keyboard, reads its keys, runs the chosen entry and decides whether the application
// the user was working in gets its focus back. Main thread only.
class QuickPalettePanelController final : public QuickPalettePresenting {
  public:
    struct Services {
        PalettePanelWindow& panel;
        QuickPaletteViewModel& viewModel;
        WorkspacePort& workspace;
        const ScreenList& screens;
        Scheduler& scheduler;
        // The pointer, bottom-left coordinates; none when it cannot be read.
        std::function<std::optional<PalettePoint>()> mouseLocation;
    };

    explicit QuickPalettePanelController(Services services);
    ~QuickPalettePanelController() override;
    QuickPalettePanelController(const QuickPalettePanelController&) = delete;
    QuickPalettePanelController& operator=(const QuickPalettePanelController&) = delete;

    void show(const std::optional<SelectionContext>& context, const AppConfig& config, bool isChineseUI,
              const std::optional<RunningApplication>& previousApp, ExecuteHandler onExecute,
              std::function<void()> onDismiss) override;
    void setActionAvailability(const ActionAvailability& availability) override {
        services_.viewModel.setActionAvailability(availability);
    }
    void fillInSelection(const std::optional<SelectionContext>& context) override;
    void dismiss(bool restorePreviousApp) override;
    bool isVisible() const override;
    bool contains(PalettePoint point) const override;
    void setOnVisibilityChanged(std::function<void(bool)> handler) override {
        onVisibilityChanged_ = std::move(handler);
    }
    SelectionRect panelFrame() const { return services_.panel.frame(); }

    // Runs `item`: closes the palette, gives the previous application its focus back, then hands the
    // item to the showing's handler. Return, Ctrl+digit and a click on a row end here. An entry the
    // capsule would confirm (a dangerous command) is only armed by the first choice and runs on a
    // second one within the capsule's confirmation time.
    void execute(const PaletteItem& item, ActionModifierState modifiers);
    static constexpr std::chrono::milliseconds confirmationTime{
        static_cast<long long>(CapsuleInteraction::confirmationSeconds * 1000)};
    // The key table; true when the key was consumed.
    bool handleKeyDown(const PaletteKeyPress& key);
    // The window lost the keyboard to another window: close, leaving the focus there. While the
    // window manager still has this program in front, or the window still has the focus, the loss
    // is a key grab (a global hotkey held down) or not settled yet: looked at again after
    // `resignSettleDelay`.
    void windowDidResignKey();
    static constexpr std::chrono::milliseconds resignSettleDelay{150};

  private:
    void installKeyMonitor();
    void removeKeyMonitor();
    void orderOutPanel();
    void reactivate(const std::optional<RunningApplication>& app);
    void reportVisibility(bool visible);
    bool thisProgramInFront();
    bool holdsKeyboard();
    void armConfirmation(const PaletteItem& item);

    Services services_;
    std::function<void(bool)> onVisibilityChanged_;
    ExecuteHandler onExecuteHandler_;
    std::function<void()> onDismissHandler_;
    bool keyMonitorInstalled_ = false;
    std::optional<RunningApplication> previousFrontmostApp_;
    bool isDismissing_ = false;
    std::unique_ptr<ScheduledCall> presentation_;
    std::unique_ptr<ScheduledCall> resignCheck_;
    std::unique_ptr<ScheduledCall> confirmationReset_;
    std::shared_ptr<QuickPalettePanelController*> alive_;
};

}  // namespace glimmet

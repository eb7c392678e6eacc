#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/ProgramColorScheme.h"
#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/CommandPaletteWindow.h"
#include "app/panels/NextFrameNotifier.h"
#include "app/panels/QuickPalettePanelController.h"
#include "app/panels/QuickPalettePresenting.h"

namespace glimmet {

// The command palette as the program builds it once: its state, its window and the controller
// between them. What the coordinator sees of it is QuickPalettePresenting.
class QuickPalettePanel final : public QuickPalettePresenting {
  public:
    struct Services {
        WorkspacePort& workspace;
        const ScreenList& screens;
        Scheduler& scheduler;
        FloatingWindowSupport* windowSupport = nullptr;
        std::string homeDirectory;
        PathMatcher::FileExists fileExists;
        // The pointer in bottom-left coordinates; the cursor's position when empty.
        std::function<std::optional<PalettePoint>()> mouseLocation = {};
    };

    explicit QuickPalettePanel(Services services);
    ~QuickPalettePanel() override;

    void show(const std::optional<SelectionContext>& context, const AppConfig& config, bool isChineseUI,
              const std::optional<RunningApplication>& previousApp, ExecuteHandler onExecute,
              std::function<void()> onDismiss) override {
        controller_.show(context, config, isChineseUI, previousApp, std::move(onExecute),
                         std::move(onDismiss));
    }
    void setActivationTime(std::uint32_t userTime) override { window_.setActivationTime(userTime); }
    void setActionAvailability(const ActionAvailability& availability) override {
        controller_.setActionAvailability(availability);
    }
    void fillInSelection(const std::optional<SelectionContext>& context) override {
        controller_.fillInSelection(context);
    }
    void dismiss(bool restorePreviousApp) override { controller_.dismiss(restorePreviousApp); }
    bool isVisible() const override { return controller_.isVisible(); }
    bool contains(PalettePoint point) const override { return controller_.contains(point); }
    void setOnVisibilityChanged(std::function<void(bool)> handler) override {
        controller_.setOnVisibilityChanged(std::move(handler));
    }
    void prewarm(const AppConfig& config, bool isChineseUI) override;
    // The window's map shows the picture it was shown with: that is its first frame.
    void whenNextFrameDrawn(std::function<void()> handler) override {
        if (window_.showsPictureAtMap()) {
            frameNotifier_.armExposed(std::move(handler));
        } else {
            frameNotifier_.arm(std::move(handler));
        }
    }

    void setDarkAppearance(bool dark) { window_.rootView().setDarkAppearance(dark); }
    // Follows the program's colour scheme (the appearance setting, or the desktop's where the
    // setting leaves it to the desktop) from now on, also while it is open.
    void followAppearance(const ProgramColorScheme& scheme);
    // Follows the screen's compositor from now on.
    void followCompositor(const CompositorMonitor& monitor) { window_.followCompositor(monitor); }
    QuickPaletteViewModel& viewModel() { return model_; }
    CommandPaletteWindow& window() { return window_; }
    QuickPalettePanelController& controller() { return controller_; }

  private:
    QuickPaletteViewModel model_;
    CommandPaletteWindow window_;
    QuickPalettePanelController controller_;
    NextFrameNotifier frameNotifier_;
};

}  // namespace glimmet

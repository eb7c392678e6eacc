#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/panels/QuickPalettePresenting.h"

namespace glimmet {

// The command palette built when it is first drawn (its first opening or a prewarm), not at
// start, and let go again after a quiet while. Until then it answers as a palette that never
// opened and keeps what it was told.
class LazyCommandPalette final : public QuickPalettePresenting {
  public:
    using Factory = std::function<std::unique_ptr<QuickPalettePresenting>()>;

    explicit LazyCommandPalette(Factory make);

    bool isBuilt() const { return built_ != nullptr; }

    void show(const std::optional<SelectionContext>& context, const AppConfig& config, bool isChineseUI,
              const std::optional<::glimmet::RunningApplication>& previousApp, ExecuteHandler onExecute,
              std::function<void()> onDismiss) override;
    void setActivationTime(std::uint32_t userTime) override;
    void setActionAvailability(const ActionAvailability& availability) override;
    void fillInSelection(const std::optional<SelectionContext>& context) override;
    void dismiss(bool restorePreviousApp) override;
    bool isVisible() const override;
    bool contains(PalettePoint point) const override;
    void setOnVisibilityChanged(std::function<void(bool)> handler) override;
    void prewarm(const AppConfig& config, bool isChineseUI) override;
    void whenNextFrameDrawn(std::function<void()> handler) override;
    // Drops the built palette while it is closed: the next use builds another.
    void releaseWhileHidden() override;

  private:
    QuickPalettePresenting& built();

    Factory make_;
    std::unique_ptr<QuickPalettePresenting> built_;
    std::optional<std::uint32_t> activationTime_;
    std::optional<ActionAvailability> availability_;
    std::function<void(bool)> visibilityHandler_;
    std::function<void()> frameHandler_;
};

}  // namespace glimmet

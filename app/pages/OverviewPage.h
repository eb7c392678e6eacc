#pragma once

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The first page of the main window: whether the engine listens, the Accessibility request while
// it is missing, the update banner, the counters with their curve, the capability rows and a
// summary of the capsule.
class OverviewPage final : public RebuildingView {
  public:
    // How the counters and the curve share the width.
    enum class MetricsLayout { wide, medium, narrow };
    static MetricsLayout metricsLayoutFor(int availableWidth);

    explicit OverviewPage(ControlSurface& surface, QWidget* parent = nullptr);
    MetricsLayout metricsLayout() const { return metricsLayout_; }

  protected:
    std::unique_ptr<QWidget> build() override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    SurfaceTexts texts() const;
    void addHero(QBoxLayout& column, const GlimmetTheme& theme);
    void addPermissionCard(QBoxLayout& column, const GlimmetTheme& theme);
    // While the desktop refuses a hotkey: which one, and a way to record another.
    void addHotkeyTakenCard(QBoxLayout& column, const GlimmetTheme& theme);
    void addStatusCard(QBoxLayout& column, const GlimmetTheme& theme);
    void addQuickRows(QBoxLayout& column, const GlimmetTheme& theme);
    void addSummary(QBoxLayout& column, const GlimmetTheme& theme);

    ControlSurface& surface_;
    MetricsLayout metricsLayout_ = MetricsLayout::wide;
};

}  // namespace glimmet

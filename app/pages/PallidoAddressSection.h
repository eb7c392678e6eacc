#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

class QLabel;

namespace glimmet {

class GlimmetButton;
class GlimmetMonoTag;
class SurfaceLabel;

// The media-library address of the routing-rule and media-library drawers: a field over the page's
// draft, Save and Clear, and a status row that follows what is typed.
class PallidoAddressSection final : public QWidget {
  public:
    PallidoAddressSection(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                          bool isOptional);

  private:
    void showDraftState();

    ActionDrawersModel& model_;
    GlimmetTheme theme_;
    bool zh_;
    std::string saved_;
    bool actionEnabled_;
    GlimmetButton* save_ = nullptr;
    GlimmetButton* clear_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* statusSymbol_ = nullptr;
    SurfaceLabel* statusText_ = nullptr;
    GlimmetMonoTag* statusTag_ = nullptr;
};

}  // namespace glimmet

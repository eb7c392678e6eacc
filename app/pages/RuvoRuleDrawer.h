#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The routing-rule drawer: what the Ruvo hand-off does, whether Ruvo is installed, its scheme
// template, and the media-library address as an optional extra.
class RuvoRuleDrawer final : public QWidget {
  public:
    RuvoRuleDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                   bool isRuvoInstalled);
};

}  // namespace glimmet

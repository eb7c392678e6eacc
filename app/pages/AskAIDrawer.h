#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The ask-AI quick settings drawer: the active target, what it will do, the two options of desktop
// applications and a link to the AI page.
class AskAIDrawer final : public QWidget {
  public:
    AskAIDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                bool isActiveTargetInstalled);
};

}  // namespace glimmet

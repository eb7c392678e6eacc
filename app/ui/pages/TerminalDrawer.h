#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The terminal drawer: the target terminal with its installed line, the run mode, the two switches
// and a note on how Glimmet drives the chosen terminal here.
class TerminalDrawer final : public QWidget {
  public:
    TerminalDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                   bool isTerminalInstalled);
};

}  // namespace glimmet

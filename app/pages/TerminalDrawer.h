#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The terminal drawer: the target terminal with the program that runs its commands (`program`:
// none when it is not installed), the run mode, the two switches and a note on how Glimmet drives
// the chosen terminal here.
class TerminalDrawer final : public QWidget {
  public:
    TerminalDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                   const std::optional<std::string>& program);
};

}  // namespace glimmet

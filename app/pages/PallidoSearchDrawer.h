#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The media-library drawer: the address the Pallido search needs, and a note on Ruvo.
class PallidoSearchDrawer final : public QWidget {
  public:
    PallidoSearchDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme);
};

}  // namespace glimmet

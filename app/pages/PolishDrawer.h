#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The polish quick settings drawer: the default style, three switches, the model in use and a link
// to the AI page.
class PolishDrawer final : public QWidget {
  public:
    PolishDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme);
};

}  // namespace glimmet

#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The Reminders drawer: the list that receives new reminders and the state of reminders access.
// Where the desktop has no reminders service, or one without a single list, it says so in place of
// the access banner; while the service is still being asked (`serviceChecking`) it says that.
class RemindersDrawer final : public QWidget {
  public:
    RemindersDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                    bool serviceAvailable, bool authorized, bool serviceChecking = false,
                    bool serviceHasLists = true);
};

}  // namespace glimmet

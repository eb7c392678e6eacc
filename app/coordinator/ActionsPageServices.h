#pragma once

#include <memory>

#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/DesktopAppLauncher.h"
#include "app/platform/ProgramLauncher.h"
#include "app/platform/RemindersStore.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// What the actions page's drawers ask of the desktop: whether the chosen terminal, the routing
// client and a desktop AI application are installed, and the reminders store. A missing service
// answers "not installed" and "no reminders".
struct ActionsPageServices {
    std::shared_ptr<ProgramLauncher> programs;
    std::shared_ptr<URLOpener> urls;
    std::shared_ptr<ApplicationCatalogue> catalogue;
    std::shared_ptr<DesktopAppLauncher> desktopApps;
    std::shared_ptr<RemindersStore> reminders;
};

}  // namespace glimmet

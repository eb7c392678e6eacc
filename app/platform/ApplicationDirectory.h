#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// The applications a person works with now, and the identity of an application file they pick.
// Main thread.
class ApplicationDirectory {
  public:
    struct RunningApp {
        // The identity the rules use (see ApplicationIdentity).
        std::string identity;
        // What the window calls its application (its class), when it says.
        std::optional<std::string> name;
        // The window's own icon, when it has one.
        std::optional<ApplicationIcon> icon;
        bool operator==(const RunningApp&) const = default;
    };

    virtual ~ApplicationDirectory() = default;
    // One entry per normal window shown in the task bar, in window-list order.
    virtual std::vector<RunningApp> runningApplications() = 0;
    // The identity an application file names; none when it is no application file.
    virtual std::optional<std::string> identityOfApplicationFile(const std::filesystem::path& file) = 0;
};

}  // namespace glimmet

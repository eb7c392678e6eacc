#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// A desktop application that can be started: a desktop entry (by file or by id) or a program file.
struct LaunchableApp {
    // The desktop entry file or the program; empty when the entry is known only by its id.
    std::string location;
    // Lower-cased, without ".desktop"; absent for a plain program.
    std::optional<std::string> desktopID;
    // Lower-cased names its windows may carry as their identity (desktop id, window class, program).
    std::vector<std::string> identities;

    bool operator==(const LaunchableApp&) const = default;
};

// Finds and starts desktop applications, never through a shell. Main thread.
class DesktopAppLauncher {
  public:
    struct Launched {
        std::int32_t pid = 0;  // 0 when the launcher could not tell
        std::optional<std::string> error;
    };

    virtual ~DesktopAppLauncher() = default;

    // The application at an absolute path: a readable desktop entry, or an executable file. None
    // when nothing there can be started.
    virtual std::optional<LaunchableApp> applicationAt(const std::string& path) = 0;
    virtual Launched launch(const LaunchableApp& app) = 0;
    // For a leading "~" in a path the user typed.
    virtual std::string homeDirectory() const = 0;
};

}  // namespace glimmet

#pragma once

#include "app/platform/ApplicationDirectory.h"
#include "app/platform/linux/X11Connection.h"

namespace glimmet {

// The applications of the normal windows an EWMH window manager lists and shows in the task bar,
// identified by the platform's identity rules, named by WM_CLASS with the window's _NET_WM_ICON;
// application files are desktop files. Keeps a display connection of its own.
class X11ApplicationDirectory final : public ApplicationDirectory {
  public:
    X11ApplicationDirectory();
    ~X11ApplicationDirectory() override;
    X11ApplicationDirectory(const X11ApplicationDirectory&) = delete;
    X11ApplicationDirectory& operator=(const X11ApplicationDirectory&) = delete;

    std::vector<RunningApp> runningApplications() override;
    std::optional<std::string> identityOfApplicationFile(const std::filesystem::path& file) override;

    // The identity a desktop file's contents name: its window class, else a reverse-domain file
    // name, else the program it runs, else the file name; none when it is no application entry.
    static std::optional<std::string> identityOfDesktopFile(std::string_view contents, const std::string& id);
    // The icon of a _NET_WM_ICON value (width, height, pixels, repeated) nearest to `size`.
    static std::optional<ApplicationIcon> pickIcon(const std::vector<unsigned long>& values, int size);

  private:
    X11Connection connection_;
};

}  // namespace glimmet

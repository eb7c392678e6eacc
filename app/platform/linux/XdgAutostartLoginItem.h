#pragma once

#include <filesystem>
#include <string>

#include "app/platform/LoginItemService.h"

namespace glimmet {

// Launch at login through the XDG autostart folder: `<config home>/autostart/glimmet.desktop`
// starts the program with --autostart. An entry copied by hand under the name the packages once
// shipped (`glimmet-autostart.desktop`) counts as well, and switching off removes both. Nothing
// ever waits for approval.
class XdgAutostartLoginItem final : public LoginItemService {
  public:
    // `configHome` is $XDG_CONFIG_HOME (or ~/.config); `executable` the program's absolute path.
    XdgAutostartLoginItem(std::filesystem::path configHome, std::string executable);

    Status status() override;
    void registerApp() override;
    void unregisterApp() override;

    std::filesystem::path filePath() const { return configHome_ / "autostart" / "glimmet.desktop"; }
    std::filesystem::path handCopiedFilePath() const {
        return configHome_ / "autostart" / "glimmet-autostart.desktop";
    }
    // The desktop entry's Exec value: the path quoted as the desktop-entry rules ask.
    static std::string execLine(const std::string& executable);

  private:
    std::filesystem::path configHome_;
    std::string executable_;
};

}  // namespace glimmet

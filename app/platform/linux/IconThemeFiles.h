#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// Where an icon theme keeps an application's icon, found by looking at the folders alone (no
// toolkit, so any thread may ask): the themes named, the themes each inherits (its index.theme),
// then hicolor, under ~/.icons and the "icons" folder of each data folder; the apps folder of the
// size asked first, then larger ones, the scalable one, smaller ones; last /usr/share/pixmaps.
class IconThemeFiles {
  public:
    // `dataFolders`: the XDG data folders, in order; `home`: where ~/.icons is, if anywhere.
    IconThemeFiles(std::vector<std::string> themes, std::vector<std::filesystem::path> dataFolders,
                   std::optional<std::filesystem::path> home);

    // A regular-looking file for `name` (without a folder; ".png", ".svg" or ".xpm" written after it
    // is allowed) at about `size` pixels; none when no theme has it.
    std::optional<std::filesystem::path> find(const std::string& name, int size) const;

  private:
    std::vector<std::filesystem::path> bases_;
    std::vector<std::string> themes_;
};

}  // namespace glimmet

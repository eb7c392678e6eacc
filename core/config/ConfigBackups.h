#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ConfigStoreSystem.h"

namespace glimmet {

// The copies kept beside the settings file of what a load could not use as written
// ("config.corrupt.<ms>.json"): one copy for each content, so that a file repaired at every start
// is copied once; at most `maxCount` copies and `maxTotalBytes` together, the oldest removed first.
class ConfigBackups {
  public:
    static constexpr std::size_t maxCount = 5;
    static constexpr std::uintmax_t maxTotalBytes = 48 * 1024 * 1024;

    // `system` must have every call (config_files::withRealCalls).
    ConfigBackups(std::filesystem::path folder, ConfigStoreSystem system);

    // A copy of the bytes beside: the one there already with the same bytes, else a new one.
    // Absent when none could be made.
    std::optional<std::filesystem::path> keepCopy(std::string_view bytes) const;
    // Moves the file aside, or copies its bytes when it cannot be moved; an older copy of the same
    // bytes then goes. Absent when neither worked.
    std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                                   std::string_view bytes) const;

  private:
    struct Copy {
        std::filesystem::path path;
        std::int64_t stamp = 0;
        std::string name;
        std::uintmax_t size = 0;
    };

    // The copies there, oldest first: regular files of this user with a backup's name.
    std::vector<Copy> copies() const;
    bool holds(const Copy& copy, std::string_view bytes) const;
    std::filesystem::path newName() const;
    // Removes the oldest copies but `newest` until the count and size are within bounds.
    void trim(const std::filesystem::path& newest) const;

    const std::filesystem::path folder_;
    const ConfigStoreSystem system_;
};

}  // namespace glimmet

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace glimmet {

// Where an installed copy lives: a folder with bundle.json whose CFBundleExecutable is bin/<name>.
struct UpdateBundleLocation {
    std::filesystem::path root;
    std::string executableName;

    // The bundle the executable runs from: `<root>/bin/<CFBundleExecutable>` beside
    // `<root>/bundle.json`. None for a development build or a copy scattered over /usr.
    static std::optional<UpdateBundleLocation> ofExecutable(const std::filesystem::path& executable);

    // The CFBundleExecutable of a bundle folder when it is a plain file name.
    static std::optional<std::string> executableNameOf(const std::filesystem::path& bundle);

    // The version text and build a bundle states (CFBundleShortVersionString, CFBundleVersion).
    struct StatedVersion {
        std::optional<std::string> version;
        std::optional<std::string> build;
    };
    static StatedVersion statedVersionOf(const std::filesystem::path& bundle);

    bool operator==(const UpdateBundleLocation&) const = default;
};

}  // namespace glimmet

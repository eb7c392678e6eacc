#include "app/platform/linux/SettingsFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace glimmet::SettingsFolder {
namespace {

std::optional<std::filesystem::path> absoluteVariable(const Environment& environment, const char* name) {
    const auto value = environment(name);
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

}  // namespace

std::filesystem::path location(const Environment& environment) {
    if (const auto config = absoluteVariable(environment, "XDG_CONFIG_HOME")) {
        return *config / "Glimmet";
    }
    if (const auto home = absoluteVariable(environment, "HOME")) {
        return *home / ".config" / "Glimmet";
    }
    std::error_code error;
    const auto temp = std::filesystem::temp_directory_path(error);
    return (error ? std::filesystem::path("/tmp") : temp) / "Glimmet";
}

std::filesystem::path location() {
    return location([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

bool ensureExists(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // Parents get the usual mode; only our own folder is private.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return std::filesystem::is_directory(folder, error);
}

}  // namespace glimmet::SettingsFolder

#pragma once

#include <optional>
#include <string>

#include "app/coordinator/ConfigStoring.h"

namespace glimmet {

// What the start says when the settings file could not be used whole: settings that did not read
// and took their defaults (named, the file copied aside), keys given twice or unknown, a file moved
// aside (every setting reset) or kept unread (settings not saved). A value: AppCoordinator reads it
// from the store once it loaded, keeps it for the start's notice and log line and for the pages.
struct LoadWarning {
    // In the interface's language.
    std::string notice;
    std::string logLine;

    // None when the file was used whole.
    static std::optional<LoadWarning> read(const ConfigStoring& store, const std::string& language);
};

}  // namespace glimmet

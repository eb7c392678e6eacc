#pragma once

#include <string>
#include <vector>

#include "app/models/SurfaceTexts.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// A settings file read for an import: its record, and the settings it held that did not read and
// take their default (as key paths).
struct ConfigImportReading {
    AppConfig config;
    std::vector<std::string> resetKeys;
};

// What an import would change, said before it applies: the custom actions it adds, changes or
// removes (a script's command shown as it would run), the trigger mode, launch at login, the
// interface language, how many other settings change, and the settings the file could not give.
namespace ConfigImportPreview {

std::string title(const SurfaceTexts& texts);
std::string message(const AppConfig& current, const ConfigImportReading& imported, const SurfaceTexts& texts);
std::string confirmTitle(const SurfaceTexts& texts);

}  // namespace ConfigImportPreview

}  // namespace glimmet

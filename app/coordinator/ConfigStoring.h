#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/ConfigImportPreview.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// What the coordinator needs of the settings file store. Errors are thrown as exceptions whose
// what() is the user-facing description. Safe to use from any thread.
class ConfigStoring {
  public:
    virtual ~ConfigStoring() = default;

    // Never fails: falls back to the defaults.
    virtual AppConfig load() = 0;
    virtual void save(const AppConfig& config) = 0;
    virtual std::string exportJSON(const AppConfig& config) const = 0;
    virtual AppConfig importJSON(std::string_view bytes) const = 0;

    using ImportReading = ConfigImportReading;
    // Throws as importJSON for bytes that are no settings at all; repairs a value that does not read.
    virtual ImportReading readImport(std::string_view bytes) const { return {importJSON(bytes), {}}; }

    // What the last load could not use: where a file that did not decode was moved (or a file it
    // repaired was copied), the settings it reset, the keys it found twice (read from their last
    // place), the unknown keys it left out because their values did not read, and why a file that
    // could not be read is kept (in the store's words). All empty after a clean load.
    virtual std::optional<std::filesystem::path> lastLoadBackup() const { return std::nullopt; }
    virtual std::vector<std::string> lastLoadResetKeys() const { return {}; }
    virtual std::vector<std::string> lastLoadDuplicateKeys() const { return {}; }
    virtual std::vector<std::string> lastLoadLeftOutKeys() const { return {}; }
    virtual std::optional<std::string> keptFileError() const { return std::nullopt; }
};

}  // namespace glimmet

/*
 * Passes the coordinator's store calls to one owned ConfigStore, turning its reading and its
 * kept-file error into the types the interface uses.
 */
#pragma once

#include <filesystem>

#include "app/coordinator/ConfigStoring.h"
#include "core/config/ConfigStore.h"

namespace glimmet {

// The settings file store of the core, behind the coordinator's store interface.
class ConfigStoreAdapter final : public ConfigStoring {
  public:
    explicit ConfigStoreAdapter(std::filesystem::path fileURL) : store_(std::move(fileURL)) {}

    AppConfig load() override { return store_.load(); }
    void save(const AppConfig& config) override { store_.save(config); }
    std::string exportJSON(const AppConfig& config) const override { return store_.exportJSON(config); }
    AppConfig importJSON(std::string_view bytes) const override { return store_.importJSON(bytes); }
    ImportReading readImport(std::string_view bytes) const override {
        // The reading is a local object, so its settings and reset keys can be moved out; the
        // interface's own default would report no reset keys.
        ConfigStore::Reading reading = store_.read(bytes);
        return {std::move(reading.config), std::move(reading.resetKeys)};
    }
    std::optional<std::filesystem::path> lastLoadBackup() const override { return store_.lastLoadBackup(); }
    std::vector<std::string> lastLoadResetKeys() const override { return store_.lastLoadResetKeys(); }
    std::vector<std::string> lastLoadDuplicateKeys() const override { return store_.lastLoadDuplicateKeys(); }
    std::vector<std::string> lastLoadLeftOutKeys() const override { return store_.lastLoadLeftOutKeys(); }
    std::optional<std::string> keptFileError() const override {
        // The error is reduced to its what() text, copied into a string before the error object
        // goes out of scope.
        if (const auto error = store_.keptFileError()) {
            return std::string(error->what());
        }
        return std::nullopt;
    }

  private:
    ConfigStore store_;
};

}  // namespace glimmet

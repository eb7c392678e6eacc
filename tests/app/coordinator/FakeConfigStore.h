/*
 * Keeps the coordinator's settings in memory in place of a file, with one current configuration
 * and a history of accepted writes behind a mutex. A save first uses up a planned failure if one
 * is left; otherwise it replaces the current value and adds to the history, so a later load
 * returns the last accepted write. Export and import go through the JSON helpers and leave that
 * state alone.
 */
#pragma once

#include <mutex>
#include <vector>

#include "app/coordinator/ConfigStoring.h"
#include "core/support/JsonFields.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// Settings in memory: records every write and fails the next writes when told to.
class FakeConfigStore final : public ConfigStoring {
  public:
    explicit FakeConfigStore(AppConfig initial = AppConfig::defaultConfig()) : stored_(std::move(initial)) {}

    AppConfig load() override {
        const std::lock_guard guard(mutex_);
        return stored_;
    }
    void save(const AppConfig& config) override {
        const std::lock_guard guard(mutex_);
        // The count drops before the throw, and neither the current value nor the history changes:
        // after failNextSaves(2) two saves throw and the third is recorded.
        if (failingSaves_ > 0) {
            --failingSaves_;
            throw UserFacingError("disk full");
        }
        stored_ = config;
        saves_.push_back(config);
    }
    std::string exportJSON(const AppConfig& config) const override {
        return json::dumpPretty(encodeJson(config));
    }
    AppConfig importJSON(std::string_view bytes) const override {
        const auto parsed = json::parse(bytes);
        AppConfig config;
        // The order matters, since parsed is dereferenced only once it is known to hold a value.
        if (!parsed || !decodeJson(*parsed, config) || config.schemaVersion != 1) {
            throw UserFacingError("unreadable settings");
        }
        return config;
    }

    // These answers are read without the mutex, so a test sets the fields before another thread
    // can ask.
    std::optional<std::filesystem::path> lastLoadBackup() const override { return backup; }
    std::vector<std::string> lastLoadResetKeys() const override { return resetKeys; }
    std::vector<std::string> lastLoadDuplicateKeys() const override { return duplicateKeys; }
    std::vector<std::string> lastLoadLeftOutKeys() const override { return leftOutKeys; }
    std::optional<std::string> keptFileError() const override { return keptError; }

    // What the load reports beside the settings.
    std::optional<std::filesystem::path> backup;
    std::vector<std::string> resetKeys;
    std::vector<std::string> duplicateKeys;
    std::vector<std::string> leftOutKeys;
    std::optional<std::string> keptError;

    void failNextSaves(int count) {
        const std::lock_guard guard(mutex_);
        // Replaces what was left instead of adding to it, so 0 cancels the planned failures.
        failingSaves_ = count;
    }
    std::vector<AppConfig> saves() const {
        const std::lock_guard guard(mutex_);
        return saves_;
    }
    AppConfig stored() const {
        const std::lock_guard guard(mutex_);
        return stored_;
    }

  private:
    mutable std::mutex mutex_;
    AppConfig stored_;
    std::vector<AppConfig> saves_;
    int failingSaves_ = 0;
};

}  // namespace glimmet

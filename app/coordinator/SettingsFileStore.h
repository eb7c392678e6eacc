#pragma once

#include <filesystem>
#include <mutex>

#include "app/coordinator/ConfigStoring.h"

namespace glimmet {

// The settings file: config.json in the settings folder, written atomically.
class SettingsFileStore final : public ConfigStoring {
  public:
    explicit SettingsFileStore(std::filesystem::path file) : file_(std::move(file)) {}

    AppConfig load() override;
    void save(const AppConfig& config) override;
    std::string exportJSON(const AppConfig& config) const override;
    AppConfig importJSON(std::string_view bytes) const override;

  private:
    const std::filesystem::path file_;
    std::mutex lock_;
};

}  // namespace glimmet

#pragma once

#include <QSettings>
#include <filesystem>
#include <mutex>

#include "app/platform/UserDefaults.h"

namespace glimmet {

// User defaults in an INI file (QSettings), next to the settings file.
class QSettingsUserDefaults final : public UserDefaults {
  public:
    explicit QSettingsUserDefaults(const std::filesystem::path& file);

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

  private:
    mutable std::mutex mutex_;
    mutable QSettings settings_;
};

}  // namespace glimmet

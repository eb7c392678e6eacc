#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/config/AppConfig.h"

namespace glimmet {

// What a settings page may do with the settings: read the published record and change it. The
// coordinator implements it; a page gets this and its view models, never the coordinator.
class ConfigEditing {
  public:
    virtual ~ConfigEditing() = default;

    virtual const AppConfig& config() const = 0;
    // Applies one edit to a copy; a changed record is published and saved shortly after.
    virtual void updateConfig(const std::function<void(AppConfig&)>& edit) = 0;
    virtual std::string exportConfigData() const = 0;
    // Throws when the bytes do not read or cannot be written; the settings are then unchanged.
    virtual void importConfigData(std::string_view bytes) = 0;
    virtual void resetConfigToDefaults() = 0;
};

}  // namespace glimmet

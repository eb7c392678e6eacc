#pragma once

#include <string>
#include <string_view>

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
};

}  // namespace glimmet

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// Small per-user preferences that live outside the settings file (the interface language, caches).
// Safe to use from any thread.
class UserDefaults {
  public:
    virtual ~UserDefaults() = default;

    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view key) = 0;
};

// The user-defaults key of the interface language code ("zh-Hans", "en").
inline constexpr std::string_view glimmetLanguageDefaultsKey = "glimmet.language";

}  // namespace glimmet

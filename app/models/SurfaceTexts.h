#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// Chooses what the control surfaces show for a Chinese key or a Chinese and English pair. The
// string tables are asked in `lookupLanguage` (none: the stored interface language); a pair the
// tables leave untranslated follows `configLanguage`.
class SurfaceTexts {
  public:
    SurfaceTexts(std::optional<std::string> lookupLanguage, std::string configLanguage)
        : lookupLanguage_(std::move(lookupLanguage)), configLanguage_(std::move(configLanguage)) {}

    std::string key(std::string_view zh) const;
    std::string pair(std::string_view zh, std::string_view en) const;
    // The settings' language begins with "zh", ignoring case.
    bool isChinese() const;
    const std::string& configLanguage() const { return configLanguage_; }

  private:
    std::optional<std::string> lookupLanguage_;
    std::string configLanguage_;
};

}  // namespace glimmet

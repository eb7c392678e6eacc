#pragma once

#include <string>

namespace glimmet {

// Opens a page of the system's settings by its link.
class SystemSettingsPanes {
  public:
    virtual ~SystemSettingsPanes() = default;

    // False when the system has no such page, so nothing was opened.
    virtual bool open(const std::string& link) = 0;
};

}  // namespace glimmet

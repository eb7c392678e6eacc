#pragma once

namespace glimmet {

// The pages of the system's settings the program may send a person to.
enum class SystemSettingsPane { accessibility, automation };

// Opens a page of the system's settings.
class SystemSettingsPanes {
  public:
    virtual ~SystemSettingsPanes() = default;

    // False when the system has no such page, so nothing was opened.
    virtual bool open(SystemSettingsPane pane) = 0;
};

}  // namespace glimmet

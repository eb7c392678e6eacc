#pragma once

#include <memory>
#include <string>

#include "app/pages/SettingsSectionContext.h"

namespace glimmet {

class ControlSurface;
class HotkeyRecorderController;

// Shared building blocks of the settings page's sections.
void addSettingsSectionHeader(SettingsSectionContext& context, QBoxLayout& column, std::string_view symbol,
                              const std::string& title, QWidget* trailing = nullptr);
// A title over an optional wrapping subtitle, in a new column of `row`.
QBoxLayout* addSettingLabel(SettingsSectionContext& context, QBoxLayout& row, const std::string& title,
                            const std::string& subtitle);
// A 1-point rule in the separator colour.
void addSettingsDivider(SettingsSectionContext& context, QBoxLayout& column);
// A row of a card: label on the left, controls added by the caller on the right.
QBoxLayout& addSettingRow(SettingsSectionContext& context, QBoxLayout& column, const std::string& title,
                          const std::string& subtitle);
// A card around a fresh column with `spacing`; returns the column.
QBoxLayout& addSettingsCard(SettingsSectionContext& context, int spacing, const char* name);

// The sections, in page order.
void addGeneralSection(SettingsSectionContext& context);
void addUpdateSection(SettingsSectionContext& context);
void addTriggerSection(SettingsSectionContext& context);
// Starts recording the main (or the palette) hotkey, ending the other row's recording silently.
void beginHotkeyRecording(ControlSurface& surface, HotkeyRecorderController& own,
                          HotkeyRecorderController& other, bool palette);
void addCapsuleAppearanceSection(SettingsSectionContext& context);
std::unique_ptr<SettingsPersistentSection> makeAISettingsSection(ControlSurface& surface);
void addPermissionsSection(SettingsSectionContext& context);
void addBackupSection(SettingsSectionContext& context);

}  // namespace glimmet

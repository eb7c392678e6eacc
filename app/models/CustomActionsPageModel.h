#pragma once

#include <optional>
#include <string>

#include "app/models/ControlSurface.h"
#include "app/models/CustomActionDraft.h"
#include "app/models/QuickTemplatePreset.h"

namespace glimmet {

// The logic of the custom actions page: its open draft, and every edit it makes to the custom
// actions and the two ecosystem presets. Settings are read afresh from the surface at each call
// and written only through it; lists are edited by exact identifier.
class CustomActionsPageModel {
  public:
    explicit CustomActionsPageModel(ControlSurface& surface);

    // Chinese when the configured language, lower-cased, begins with "zh".
    bool isChineseUI() const;
    const AppConfig& config() const { return surface_.config(); }

    // The draft the editor is open on; none while it is closed.
    const std::optional<CustomActionDraft>& editorDraft() const { return editorDraft_; }
    void presentNewActionEditor();
    void presentEditor(const CustomActionConfig& action);
    // The editor saved `action`: it is stored by its opening draft's flag and the editor closes.
    void editorSaved(const CustomActionConfig& action);
    void editorCancelled();

    // A new action is appended; an edit replaces the first entry with its id, else is appended.
    // Raises the added or updated notice either way.
    void saveCustomAction(const CustomActionConfig& action, bool isNew);
    void setCustomActionEnabled(const std::string& id, bool enabled);
    // Removes every entry with the id; the notice names the first, and none is raised when there
    // was none.
    void deleteCustomAction(const std::string& id);

    // Whether a stored template, trimmed, equals the preset's.
    bool isTemplateAdded(const QuickTemplatePreset& preset) const;
    void addQuickTemplate(const QuickTemplatePreset& preset);

    // A preset is on when its ecosystem flag and its capsule entry both are.
    bool isRuvoPresetOn() const;
    bool isPallidoPresetOn() const;
    void setRuvoPreset(bool on);
    void setPallidoPreset(bool on);
    // Stored exactly as typed; the executor completes it when it runs.
    void setPallidoBaseURL(const std::string& address);
    bool showsPallidoAddressWarning() const;

    // The list's labels in the interface language of the moment.
    std::string matchKindLabel(CustomActionMatchKind kind) const;
    std::string outputModeLabel(CustomActionOutputMode mode) const;

  private:
    ControlSurface& surface_;
    std::optional<CustomActionDraft> editorDraft_;
};

}  // namespace glimmet

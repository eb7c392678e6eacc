#pragma once

#include <memory>
#include <optional>

#include "app/models/ControlSurface.h"
#include "app/models/CustomActionsPageModel.h"
#include "app/ui/SurfaceWidgets.h"

class QLineEdit;

namespace glimmet {

class CustomActionEditor;

// The main window's page of the user's own actions: the two ecosystem presets, the quick
// templates and the list of custom actions, created and edited in a window-modal editor.
class CustomActionsPage final : public RebuildingView {
  public:
    explicit CustomActionsPage(ControlSurface& surface, QWidget* parent = nullptr);
    ~CustomActionsPage() override;

    CustomActionsPageModel& model() { return model_; }
    // The open editor, if any.
    CustomActionEditor* editor() const { return editor_.get(); }
    void presentNewActionEditor();
    void presentEditor(const CustomActionConfig& action);

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    void settingsChanged();
    void showAddress();
    void openEditor();
    void closeEditor();
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme);
    void addPresets(QBoxLayout& column, const GlimmetTheme& theme);
    void addPresetCard(QBoxLayout& column, const GlimmetTheme& theme, ActionKind kind);
    void addQuickTemplates(QBoxLayout& column, const GlimmetTheme& theme);
    void addActionList(QBoxLayout& column, const GlimmetTheme& theme);
    void addActionRow(QBoxLayout& list, const GlimmetTheme& theme, const CustomActionConfig& action);

    ControlSurface& surface_;
    CustomActionsPageModel model_;
    // The settings the page was last built from: an address typed in the presets is shown in
    // place, so the field keeps its cursor.
    std::optional<AppConfig> builtConfig_;
    QLineEdit* addressField_ = nullptr;
    QWidget* addressWarning_ = nullptr;
    std::unique_ptr<CustomActionEditor> editor_;
    std::unique_ptr<CustomActionEditor> closingEditor_;
};

}  // namespace glimmet

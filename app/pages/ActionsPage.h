#pragma once

#include <map>

#include "app/models/ActionsPageModel.h"
#include "app/models/ControlSurface.h"
#include "app/ui/SurfaceWidgets.h"

class QScrollArea;

namespace glimmet {

class GlimmetCard;

// The main window's page of the built-in capsule actions: a live preview of the capsule, and
// the list of actions to switch, reorder by drag or arrows and configure.
class ActionsPage final : public RebuildingView {
  public:
    // The drag payload's own format beside the plain text, so only rows of a page move rows.
    static constexpr const char* dragMimeType = "application/x-glimmet-action-kind";

    explicit ActionsPage(ControlSurface& surface, QWidget* parent = nullptr);
    ~ActionsPage() override;

    ActionsPageModel& model() { return model_; }
    // Starts the drag of a row's header; returns when the drag ended, whatever its result.
    void runRowDrag(ActionKind kind);

  protected:
    std::unique_ptr<QWidget> build() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool isOwnDrag(const QDropEvent& event) const;
    std::optional<ActionKind> rowAt(QPoint pagePosition) const;
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme);
    void addPreviewCard(QBoxLayout& column, const GlimmetTheme& theme);
    void addActionList(QBoxLayout& column, const GlimmetTheme& theme);
    void addRow(QBoxLayout& list, const GlimmetTheme& theme, const ActionPreference& entry, int index,
                int count);
    void showFeedback();
    std::unique_ptr<QWidget> drawerContent(ActionKind kind, const GlimmetTheme& theme);
    // Asks whether the routing client is installed; a changed answer rebuilds the page.
    void askRuvoInstalled();
    void rememberViewState();
    void restoreViewState(QScrollArea& scroll);

    ControlSurface& surface_;
    ActionsPageModel model_;
    std::map<ActionKind, GlimmetCard*> rows_;
    SurfaceLabel* feedbackLabel_ = nullptr;
    std::optional<ActionKind> dragRow_;
    struct FocusedField {
        QString name;
        int cursor = 0;
    };
    std::optional<FocusedField> focusedField_;
    // The last answer of the installed check, and whether one is on its way.
    bool ruvoInstalled_ = false;
    bool ruvoCheckRunning_ = false;
};

}  // namespace glimmet

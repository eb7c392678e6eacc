#pragma once

#include <QWidget>

#include "app/models/ActionDrawersModel.h"
#include "app/models/SearchEngineDrawerModel.h"
#include "app/ui/GlimmetTheme.h"

class QBoxLayout;
class QLabel;

namespace glimmet {

class GlimmetButton;
class SurfaceLabel;

// The search-engine drawer: the active engine, the list with switches, Set Active and delete, and
// the form that adds a custom engine with a live check of its URL template.
class SearchEngineDrawer final : public QWidget {
  public:
    SearchEngineDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme);

  private:
    void addEngineRow(QBoxLayout& list, const SearchEngineDrawerModel::Row& row);
    // The template line and the Add button follow the drafts as they are typed.
    void showDraftState();

    ActionDrawersModel& model_;
    GlimmetTheme theme_;
    bool zh_;
    GlimmetButton* addButton_ = nullptr;
    QWidget* templateLine_ = nullptr;
    QLabel* templateSymbol_ = nullptr;
    SurfaceLabel* templateText_ = nullptr;
};

}  // namespace glimmet

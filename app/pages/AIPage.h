#pragma once

#include <QLabel>
#include <memory>

#include "app/models/AIModelSectionModel.h"
#include "app/models/ControlSurface.h"
#include "app/models/PolishPlaygroundModel.h"
#include "app/models/PolishSettingsModel.h"

namespace glimmet {

class AIModelSection;
class AskAITargetsSection;
class PolishPlaygroundSection;
class PolishSettingsSection;
class GlimmetMonoTag;

// The AI page: a header, then its sections top to bottom (ask-AI targets, text polish, the AI
// model endpoint card, the polish playground). The page creates each section once, tells them in
// that order when it comes on screen and when it goes, and forwards focus moves; every widget
// lives as long as the page, so a field keeps its focus and cursor while settings are written.
class AIPage final : public QWidget {
    Q_OBJECT

  public:
    explicit AIPage(ControlSurface& surface, QWidget* parent = nullptr);
    ~AIPage() override;

    AIModelSectionModel& modelSection() { return *modelSection_; }
    EndpointEditorModel& editor() { return modelSection_->editor(); }
    AskAITargetsSection& askAISection() { return *askAISection_; }
    PolishSettingsModel& polishSettings() { return *polishSettings_; }
    PolishPlaygroundModel& polishPlayground() { return *polishPlayground_; }
    // The header, drawn again from the settings and the drafts.
    void refresh();
    // What a playground run does first: every section's drafts stored, in the page's order, then a
    // typed AI key; false (the key could not be stored) stops the run.
    bool commitAllDrafts();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The scheme changed: the colours are drawn again.
    void changeEvent(QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;
    void build();
    void appear();
    void disappear();
    void focusMoved(QWidget* from, QWidget* to);
    PolishPlaygroundModel::Hooks polishPlaygroundHooks();

    ControlSurface& surface_;
    // Section models, in the page's order.
    std::unique_ptr<PolishSettingsModel> polishSettings_;
    std::unique_ptr<AIModelSectionModel> modelSection_;
    std::unique_ptr<PolishPlaygroundModel> polishPlayground_;
    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    GlimmetMonoTag* headerTag_ = nullptr;
    // Section widgets, in the page's order.
    AskAITargetsSection* askAISection_ = nullptr;
    PolishSettingsSection* polishSection_ = nullptr;
    AIModelSection* modelCard_ = nullptr;
    PolishPlaygroundSection* playgroundSection_ = nullptr;
    bool shown_ = false;
    bool restyling_ = false;
};

}  // namespace glimmet

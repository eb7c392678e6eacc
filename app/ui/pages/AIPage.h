#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/models/EndpointEditorModel.h"
#include "app/models/PolishPlaygroundModel.h"
#include "app/models/PolishSettingsModel.h"

namespace glimmet {

class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class AskAITargetsSection;
class PolishPlaygroundSection;
class PolishSettingsSection;

// The AI page: the AI model endpoint card (presets, base URL, model list, key, connection test).
// Its widgets live as long as the page, so a field keeps its focus and cursor while the settings
// it edits are written and published.
class AIPage final : public QWidget {
    Q_OBJECT

  public:
    explicit AIPage(ControlSurface& surface, QWidget* parent = nullptr);
    ~AIPage() override;

    EndpointEditorModel& editor() { return *editor_; }
    // Section (1): the ask-AI targets and the add form.
    AskAITargetsSection& askAISection() { return *askAISection_; }
    // Text polish settings and the live polish playground.
    PolishSettingsModel& polishSettings() { return *polishSettings_; }
    PolishPlaygroundModel& polishPlayground() { return *polishPlayground_; }
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The scheme changed: the colours are drawn again.
    void changeEvent(QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;
    void build();
    QLineEdit* makeField(EndpointField field, const QString& objectName);
    void restyle();
    PolishPlaygroundModel::Hooks polishPlaygroundHooks();

    ControlSurface& surface_;
    std::unique_ptr<EndpointEditorModel> editor_;
    // Text polish settings and the live polish playground.
    std::unique_ptr<PolishSettingsModel> polishSettings_;
    std::unique_ptr<PolishPlaygroundModel> polishPlayground_;
    PolishSettingsSection* polishSection_ = nullptr;
    PolishPlaygroundSection* playgroundSection_ = nullptr;
    QWidget* content_ = nullptr;
    AskAITargetsSection* askAISection_ = nullptr;
    QLabel* keyTitle_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* cardTitle_ = nullptr;
    QLabel* cardSubtitle_ = nullptr;
    GlimmetMonoTag* lanTag_ = nullptr;
    GlimmetBadge* keyBadge_ = nullptr;
    QLabel* fallbackNote_ = nullptr;
    QLabel* presetsLabel_ = nullptr;
    std::vector<QPushButton*> chips_;
    QLabel* baseURLLabel_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QToolButton* modelMenu_ = nullptr;
    QLabel* fetchLine_ = nullptr;
    QLabel* keyNote_ = nullptr;
    QLabel* lanHint_ = nullptr;
    GlimmetButton* saveKeyButton_ = nullptr;
    GlimmetButton* clearKeyButton_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    GlimmetButton* testButton_ = nullptr;
    QLabel* testLine_ = nullptr;
    bool shown_ = false;
    bool restyling_ = false;
};

}  // namespace glimmet

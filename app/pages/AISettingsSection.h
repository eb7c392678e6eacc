#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/models/AISettingsSectionModel.h"
#include "app/pages/SettingsSectionContext.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

class ElidedLabel;
class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class GlimmetStatusDot;
class GlimmetSwitch;

// The settings page's AI model and polish API card: the switch that reuses the translation
// endpoint, the inherited endpoint or the presets, base URL, model list and key of the shared
// endpoint editor, and the connection test. Made once with the page and refreshed from its model,
// so a field being typed in keeps its text, focus and cursor while its settings are published.
class AISettingsSection final : public SettingsPersistentSection {
  public:
    explicit AISettingsSection(ControlSurface& surface, QWidget* parent = nullptr);
    ~AISettingsSection() override;

    AISettingsSectionModel& model() { return model_; }

    void pageAppeared() override;
    void pageDisappeared() override;
    void refresh() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The scheme changed: the colours are drawn again.
    void changeEvent(QEvent* event) override;

  private:
    class ChipGrid;
    class ActionRow;

    QString text(const char* chinese, const char* english) const;
    void build();
    void buildHeader(QBoxLayout& column);
    void buildInheritedCard(QBoxLayout& column);
    void buildEndpointBlock(QBoxLayout& column);
    void buildKeyBlock(QBoxLayout& column);
    void buildActionRow(QBoxLayout& column);
    QLineEdit* makeField(EndpointField field, const char* objectName);
    void refreshHeader(const GlimmetTheme& theme);
    void refreshEndpoint(const GlimmetTheme& theme);
    void refreshKey(const GlimmetTheme& theme);
    void refreshActions(const GlimmetTheme& theme);
    void refreshModelMenu();

    AISettingsSectionModel model_;
    bool restyling_ = false;
    bool onScreen_ = false;

    // Owned by the section through its layouts.
    QLabel* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    GlimmetMonoTag* lanTag_ = nullptr;
    GlimmetMonoTag* fallbackTag_ = nullptr;
    GlimmetBadge* keyBadge_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* reuseTitle_ = nullptr;
    QLabel* reuseSubtitle_ = nullptr;
    GlimmetSwitch* reuseSwitch_ = nullptr;

    SurfacePlate* inheritedCard_ = nullptr;
    GlimmetStatusDot* inheritedDot_ = nullptr;
    QLabel* inheritedTitle_ = nullptr;
    ElidedLabel* inheritedEndpoint_ = nullptr;
    GlimmetButton* openTranslate_ = nullptr;

    QWidget* ownEndpoint_ = nullptr;
    SurfacePlate* fallbackNote_ = nullptr;
    QLabel* fallbackNoteSymbol_ = nullptr;
    QLabel* fallbackNoteText_ = nullptr;
    QLabel* presetsLabel_ = nullptr;
    ChipGrid* chips_ = nullptr;
    QLabel* baseURLLabel_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QToolButton* modelMenu_ = nullptr;
    std::vector<std::string> menuModels_;
    std::string menuChecked_;
    QWidget* fetchLine_ = nullptr;
    QLabel* fetchSymbol_ = nullptr;
    QLabel* fetchText_ = nullptr;

    QLabel* keyTitle_ = nullptr;
    QLabel* keySymbol_ = nullptr;
    QLabel* keyNote_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    GlimmetButton* saveKey_ = nullptr;
    GlimmetButton* clearKey_ = nullptr;
    QLabel* lanSymbol_ = nullptr;
    QLabel* lanNote_ = nullptr;
    QWidget* keyStatus_ = nullptr;
    QLabel* keyStatusSymbol_ = nullptr;
    QLabel* keyStatusText_ = nullptr;

    ActionRow* actionRow_ = nullptr;
    GlimmetButton* testButton_ = nullptr;
    QWidget* testLine_ = nullptr;
    QLabel* testSymbol_ = nullptr;
    QLabel* testText_ = nullptr;
    GlimmetButton* openAIPage_ = nullptr;
    std::vector<QWidget*> dividers_;
};

}  // namespace glimmet

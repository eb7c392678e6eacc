#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "app/models/PolishSettingsModel.h"

class QLabel;
class QBoxLayout;
class QSlider;

namespace glimmet {

class GlimmetBadge;
class GlimmetMonoTag;
class GlimmetSwitch;
class GrowingPlainTextEdit;
class PolishStyleCard;
class SurfacePlate;

// The AI page's text polish settings card over its model. Built once: the instruction field keeps
// its focus and cursor while the settings it edits are written and published.
class PolishSettingsSection final : public QWidget {
    Q_OBJECT

  public:
    explicit PolishSettingsSection(PolishSettingsModel& model, QWidget* parent = nullptr);
    ~PolishSettingsSection() override;

    void refresh();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    struct SettingRow {
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        GlimmetSwitch* toggle = nullptr;
    };
    void build();
    SettingRow addSettingRow(QBoxLayout& column, const char* name,
                             std::function<void(PolishSettingsModel&, bool)> set);
    QWidget* addHairline(QBoxLayout& column);
    void restyle();
    QString text(const char* chinese, const char* english) const;

    PolishSettingsModel& model_;
    // The page may let the model go first; a focus change while the widgets go then reaches nothing.
    const QPointer<PolishSettingsModel> modelAlive_;
    QLabel* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    GlimmetBadge* capsuleBadge_ = nullptr;
    GlimmetSwitch* capsuleSwitch_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    GlimmetMonoTag* styleTag_ = nullptr;
    std::vector<PolishStyleCard*> styleCards_;
    QWidget* promptGroup_ = nullptr;
    QLabel* promptTitle_ = nullptr;
    GlimmetBadge* promptActive_ = nullptr;
    QLabel* promptCaption_ = nullptr;
    GrowingPlainTextEdit* promptField_ = nullptr;
    SettingRow inlineBubble_;
    SettingRow autoReplace_;
    SettingRow preserveLanguage_;
    SettingRow longText_;
    SurfacePlate* lengthBox_ = nullptr;
    QLabel* lengthLabel_ = nullptr;
    GlimmetMonoTag* lengthTag_ = nullptr;
    QSlider* lengthSlider_ = nullptr;
    std::vector<QWidget*> hairlines_;
    bool restyling_ = false;
    bool syncing_ = false;
};

}  // namespace glimmet

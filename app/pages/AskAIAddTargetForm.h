#pragma once

#include <QObject>
#include <optional>

#include "app/models/AskAITargetsModel.h"
#include "app/pages/AskAIFieldFocus.h"
#include "app/ui/SurfaceWidgets.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glimmet {

class GlimmetButton;
class GlimmetSwitch;
class GlimmetTheme;
struct AskColors;
template <typename Option>
class GlimmetModePill;

// The folding form at the foot of the AI target card that adds a custom target: a desktop
// application, a web address or an inline prompt. Owns its fields; the draft lives in the model.
class AskAIAddTargetForm final : public SurfacePlate {
    Q_OBJECT

  public:
    explicit AskAIAddTargetForm(AskAITargetsModel& model, QWidget* parent = nullptr);

    void refresh();
    void restyle(const GlimmetTheme& theme, const AskColors& colors);

  signals:
    // The person asked to pick an installed application.
    void chooseApplication();

  private:
    QString text(const char* chinese, const char* english) const;
    QLineEdit* labelledField(QBoxLayout& row, QLabel*& label, AskAIField field, const QString& name,
                             bool monospaced, std::optional<int> width);
    void buildDesktopBlock(QBoxLayout& form);
    void buildWebBlock(QBoxLayout& form);
    void buildInlineBlock(QBoxLayout& form);
    void rebuildModePill();

    AskAITargetsModel& model_;
    AskAIFieldFocus focus_;
    // The pill's titles are fixed when it is made: the language it was made in.
    std::optional<bool> pillChinese_;

    QWidget* separator_ = nullptr;
    QAbstractButton* header_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* typeLabel_ = nullptr;
    QBoxLayout* typeRow_ = nullptr;
    GlimmetModePill<AskAILaunchMode>* modePill_ = nullptr;
    QWidget* desktopBlock_ = nullptr;
    GlimmetButton* chooseButton_ = nullptr;
    QWidget* pathChip_ = nullptr;
    QLabel* pathText_ = nullptr;
    QPushButton* pathClear_ = nullptr;
    QLabel* chooseHint_ = nullptr;
    QLabel* desktopNameLabel_ = nullptr;
    QLineEdit* desktopNameField_ = nullptr;
    QLabel* bundleLabel_ = nullptr;
    QLineEdit* bundleField_ = nullptr;
    GlimmetSwitch* newSendNewChat_ = nullptr;
    QLabel* newSendNewChatLabel_ = nullptr;
    GlimmetSwitch* newAutoSubmit_ = nullptr;
    QLabel* newAutoSubmitLabel_ = nullptr;
    QWidget* webBlock_ = nullptr;
    QLabel* webNameLabel_ = nullptr;
    QLineEdit* webNameField_ = nullptr;
    QLabel* urlLabel_ = nullptr;
    QLineEdit* urlField_ = nullptr;
    QWidget* urlStatus_ = nullptr;
    QLabel* urlStatusSymbol_ = nullptr;
    QLabel* urlStatusText_ = nullptr;
    QWidget* inlineBlock_ = nullptr;
    QLabel* inlineNameLabel_ = nullptr;
    QLineEdit* inlineNameField_ = nullptr;
    QLabel* newPrefixLabel_ = nullptr;
    QLineEdit* newPrefixField_ = nullptr;
    GlimmetButton* clearButton_ = nullptr;
    GlimmetButton* addButton_ = nullptr;
};

}  // namespace glimmet

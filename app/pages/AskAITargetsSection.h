#pragma once

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/AskAITargetsModel.h"

namespace glimmet {

class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class GlimmetSwitch;
class SurfacePlate;
class AskAITargetList;
class AskAITargetPicker;
template <typename Option>
class GlimmetModePill;

// The first card of the AI page: the capsule switch, the default target, the target list with its
// filter, the active target's options and the form that adds a custom target. Its fields live as
// long as the page; only the list of target rows is built anew when the targets change.
class AskAITargetsSection final : public QWidget {
    Q_OBJECT

  public:
    // Asks for one application and returns at once; `chosen` gets the path of its desktop file when
    // the person accepts while `owner` still exists, nothing happens on a cancel.
    using DesktopFileChooser = std::function<void(QWidget& owner, const QString& title, const QString& prompt,
                                                  std::function<void(const std::string& path)> chosen)>;
    // The picker of installed applications over the owner's window (see ApplicationPickerDialog).
    static DesktopFileChooser systemDesktopFileChooser(ControlSurface& surface);

    explicit AskAITargetsSection(ControlSurface& surface, QWidget* parent = nullptr);
    ~AskAITargetsSection() override;

    AskAITargetsModel& model() { return *model_; }
    void setDesktopFileChooser(DesktopFileChooser chooser) { chooser_ = std::move(chooser); }
    // Page lifecycle, forwarded by the page.
    void appear();
    void disappear();
    void chooseDesktopApp();
    void refresh();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;
    void build();
    void buildActiveBox(QBoxLayout& column);
    void buildAddBox(QBoxLayout& column);
    QLineEdit* makeLineEdit(QBoxLayout& layout, AskAIField field, const QString& objectName, bool monospaced);
    void restyle();
    void refreshActiveBox();
    void refreshAddForm();
    void rebuildModePill();

    ControlSurface& surface_;
    std::unique_ptr<AskAITargetsModel> model_;
    DesktopFileChooser chooser_;
    bool restyling_ = false;
    std::string pillLanguage_;

    // Header and default target.
    QLabel* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    GlimmetBadge* capsuleBadge_ = nullptr;
    GlimmetSwitch* capsuleSwitch_ = nullptr;
    std::array<QWidget*, 5> separators_{};
    QLabel* defaultTitle_ = nullptr;
    QLabel* defaultExplanation_ = nullptr;
    GlimmetMonoTag* activeModeTag_ = nullptr;
    AskAITargetPicker* picker_ = nullptr;

    // The list.
    QLabel* countLabel_ = nullptr;
    std::array<QPushButton*, 4> filterChips_{};
    GlimmetButton* detectButton_ = nullptr;
    AskAITargetList* list_ = nullptr;

    // The active target's box.
    SurfacePlate* activeBox_ = nullptr;
    QLabel* activeSymbol_ = nullptr;
    QLabel* activeTitle_ = nullptr;
    GlimmetMonoTag* activeBoxTag_ = nullptr;
    QLabel* prefixLabel_ = nullptr;
    QLineEdit* prefixField_ = nullptr;
    QWidget* desktopOptions_ = nullptr;
    QLabel* newChatTitle_ = nullptr;
    QLabel* newChatHint_ = nullptr;
    GlimmetSwitch* newChatSwitch_ = nullptr;
    QLabel* autoSubmitTitle_ = nullptr;
    QLabel* autoSubmitHint_ = nullptr;
    GlimmetSwitch* autoSubmitSwitch_ = nullptr;
    QWidget* inlineOptions_ = nullptr;
    QLabel* inlineLabel_ = nullptr;
    QPlainTextEdit* inlineField_ = nullptr;

    // The add box.
    SurfacePlate* addBox_ = nullptr;
    QAbstractButton* addHeader_ = nullptr;
    QLabel* addSymbol_ = nullptr;
    QLabel* addTitle_ = nullptr;
    QLabel* addSubtitle_ = nullptr;
    QLabel* addChevron_ = nullptr;
    QWidget* addForm_ = nullptr;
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

#pragma once

#include <QLabel>
#include <QPushButton>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/models/AskAITargetsModel.h"

namespace glimmet {

class AskAIActiveTargetBox;
class AskAIAddTargetForm;
class AskAITargetList;
class AskAITargetPicker;
class GlimmetBadge;
class GlimmetButton;
class GlimmetMonoTag;
class GlimmetSwitch;

// The first card of the AI page: the capsule switch, the default target, the target list with its
// filter, the active target's options and the form that adds a custom target. Its fields live as
// long as the page; only the list of target rows is built anew when the targets change. The
// list, the active target's box and the add form are its parts, each owning its own fields.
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
    void changeEvent(QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;
    void build();
    void restyle();

    ControlSurface& surface_;
    std::unique_ptr<AskAITargetsModel> model_;
    DesktopFileChooser chooser_;
    bool restyling_ = false;

    // Header and default target.
    QLabel* headerSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    GlimmetBadge* capsuleBadge_ = nullptr;
    GlimmetSwitch* capsuleSwitch_ = nullptr;
    QWidget* separator_ = nullptr;
    QLabel* defaultTitle_ = nullptr;
    QLabel* defaultExplanation_ = nullptr;
    GlimmetMonoTag* activeModeTag_ = nullptr;
    AskAITargetPicker* picker_ = nullptr;

    // The list.
    QLabel* countLabel_ = nullptr;
    std::array<QPushButton*, 4> filterChips_{};
    GlimmetButton* detectButton_ = nullptr;
    AskAITargetList* list_ = nullptr;

    AskAIActiveTargetBox* activeBox_ = nullptr;
    AskAIAddTargetForm* addForm_ = nullptr;
};

}  // namespace glimmet

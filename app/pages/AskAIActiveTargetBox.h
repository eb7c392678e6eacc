#pragma once

#include <array>

#include "app/models/AskAITargetsModel.h"
#include "app/pages/AskAIFieldFocus.h"
#include "app/ui/SurfaceWidgets.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace glimmet {

class GlimmetMonoTag;
class GlimmetSwitch;
class GlimmetTheme;
struct AskColors;

// The active AI target's options inside the target card: its prompt prefix, the desktop
// hand-off switches and the inline answer's system prompt. Owns those fields; every edit goes
// to the model.
class AskAIActiveTargetBox final : public SurfacePlate {
  public:
    explicit AskAIActiveTargetBox(AskAITargetsModel& model, QWidget* parent = nullptr);

    // Shows the model's drafts, replacing what the fields hold.
    void showDrafts();
    void refresh();
    void restyle(const GlimmetTheme& theme, const AskColors& colors);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString text(const char* chinese, const char* english) const;

    AskAITargetsModel& model_;
    AskAIFieldFocus focus_;
    std::array<QWidget*, 3> separators_{};
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    GlimmetMonoTag* tag_ = nullptr;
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
};

}  // namespace glimmet

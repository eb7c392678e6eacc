#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/executors/BubbleContentKind.h"

class QHBoxLayout;
class QVBoxLayout;

namespace glimmet {

class BubbleLabelButton;
class FilledLine;
class BubbleSpeechController;

// The bubble's bottom row under a hairline: copy (the prominent one), replace (only when the
// selection can be written back), read aloud (text results) and close at the trailing end. It is
// rebuilt only when one of its inputs changes; the speak button follows the speech controller by
// itself. Main thread only.
class BubbleFooterView final : public QWidget {
  public:
    struct Inputs {
        BubbleContentKind kind = BubbleContentKind::info;
        bool canReplaceOriginal = false;
        bool hasCopyableBody = false;
        bool copiedFeedbackActive = false;
        bool isDark = false;
        bool operator==(const Inputs&) const = default;
    };
    struct Actions {
        std::function<void()> onCopy;
        std::function<void()> onReplace;
        std::function<void()> onToggleSpeak;
        std::function<void()> onDismiss;
    };

    // `speech` must outlive the view.
    BubbleFooterView(BubbleSpeechController& speech, Actions actions, QWidget* parent = nullptr);
    ~BubbleFooterView() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    int rebuildCount() const { return rebuildCount_; }

    BubbleLabelButton& copyButton() { return *copy_; }
    BubbleLabelButton& replaceButton() { return *replace_; }
    BubbleLabelButton& speakButton() { return *speak_; }
    BubbleLabelButton& closeButton() { return *close_; }
    bool showsReplace() const;
    bool showsSpeak() const;

    static std::string copyLabel(BubbleContentKind kind, bool copiedFeedbackActive);
    // Running speech can always be stopped.
    static bool isSpeakEnabled(bool hasCopyableBody, bool isSpeaking) {
        return hasCopyableBody || isSpeaking;
    }

  private:
    void rebuild();
    void restyleSpeak();

    BubbleSpeechController& speech_;
    Actions actions_;
    Inputs inputs_;
    int rebuildCount_ = 0;
    std::unique_ptr<QVBoxLayout> layout_;
    std::unique_ptr<FilledLine> divider_;
    std::unique_ptr<QWidget> row_;
    std::unique_ptr<QHBoxLayout> rowLayout_;
    std::unique_ptr<BubbleLabelButton> copy_;
    std::unique_ptr<BubbleLabelButton> replace_;
    std::unique_ptr<BubbleLabelButton> speak_;
    std::unique_ptr<BubbleLabelButton> close_;
};

}  // namespace glimmet

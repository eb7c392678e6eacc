#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/Scheduler.h"

class QLabel;
class QScrollArea;

namespace glimmet {

class BubbleLabelButton;

// A fenced code block in a formatted answer: the fence's language, a copy button with its own
// 1.1 s feedback (copied, or the clipboard's refusal), and the code in a monospaced font that
// scrolls sideways instead of wrapping. Main thread only.
class MarkdownCodeBlockCard final : public QWidget {
  public:
    static constexpr std::chrono::milliseconds copiedFeedbackDuration{1100};

    MarkdownCodeBlockCard(std::string language, std::string code, bool isDarkScheme, QColor accentColor,
                          std::function<bool()> onCopy, Scheduler& scheduler, QWidget* parent = nullptr);
    ~MarkdownCodeBlockCard() override;

    // The same card shows a block's new text and keeps its feedback.
    void setBlock(std::string language, std::string code);

    const std::string& code() const { return code_; }
    // The fence's language, or "code" without one.
    QString languageLabel() const;
    // What the last press led to, for the feedback's 1.1 s.
    enum class CopyFeedback { none, copied, failed };
    CopyFeedback feedback() const { return feedback_; }
    bool copied() const { return feedback_ == CopyFeedback::copied; }
    BubbleLabelButton& copyButton() const { return *copyButton_; }
    QScrollArea& codeScroller() const { return *scroller_; }

    void copy();

    // As wide as it is given: long lines scroll inside.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double headerHeight() const;
    void restyle();
    void showFeedback(CopyFeedback feedback);
    void layoutParts();

    std::string language_;
    std::string code_;
    bool isDarkScheme_;
    QColor accentColor_;
    // True when the clipboard took the code.
    std::function<bool()> onCopy_;
    Scheduler& scheduler_;
    CopyFeedback feedback_ = CopyFeedback::none;
    std::unique_ptr<BubbleLabelButton> copyButton_;
    std::unique_ptr<QScrollArea> scroller_;
    std::unique_ptr<QLabel> codeLabel_;
    std::vector<std::unique_ptr<ScheduledCall>> resetTasks_;
};

}  // namespace glimmet

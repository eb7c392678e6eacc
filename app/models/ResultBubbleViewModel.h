#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "app/executors/BubbleContent.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// What the result bubble's card shows and its transient flags. Every setter publishes only a real
// change, so views repaint only when something moved. Main thread only.
class ResultBubbleViewModel final : public QObject {
    Q_OBJECT

  public:
    // How long the copy button shows its copied state after the last copy.
    static constexpr std::chrono::milliseconds copiedFeedbackDuration{1100};
    // The views fade the copied state in (ease-in-out) and out (ease-out) over this.
    static constexpr std::chrono::milliseconds copiedFeedbackFade{140};

    explicit ResultBubbleViewModel(Scheduler& scheduler) : scheduler_(scheduler) {}

    static const BubbleContent& idleContent();

    // Valid until the next setContent.
    const BubbleContent& content() const { return *content_; }
    // The same, kept alive by its holder: a reader on another thread may keep what it reads.
    std::shared_ptr<const BubbleContent> sharedContent() const { return content_; }
    bool isHostedContentActive() const { return isHostedContentActive_; }
    bool isAnimating() const { return isAnimating_; }
    bool isPresented() const { return isPresented_; }
    bool copiedFeedbackActive() const { return copiedFeedbackActive_; }

    // Taken, not copied: the model keeps it as the shared snapshot readers hold.
    void setContent(BubbleContent content);
    void setHostedContentActive(bool active);
    void setAnimating(bool animating);
    void setPresented(bool presented);

    // Shows the copied feedback until 1.1 s after the last call.
    void markCopied();
    // Ends the copied feedback at once.
    void resetCopiedFeedback();
    // Back to the idle state; an idle model publishes nothing.
    void resetToIdle();

  signals:
    void contentChanged();
    void hostedContentActiveChanged(bool active);
    void animatingChanged(bool animating);
    void presentedChanged(bool presented);
    // `animated` is false when the feedback was cut short by a reset.
    void copiedFeedbackActiveChanged(bool active, bool animated);

  private:
    Scheduler& scheduler_;
    std::shared_ptr<const BubbleContent> content_ = std::make_shared<const BubbleContent>(idleContent());
    bool isHostedContentActive_ = false;
    bool isAnimating_ = false;
    bool isPresented_ = false;
    bool copiedFeedbackActive_ = false;
    // Dropping the handle cancels the pending reset (also when the model goes away).
    std::unique_ptr<ScheduledCall> copiedResetTask_;
};

}  // namespace glimmet

/*
 * Holds the bubble's content and flags, and emits each signal after the new value is stored, so a
 * slot that reads the getters sees the new state. Content is replaced by a new shared object, not
 * edited in place, so holders of an earlier snapshot keep it unchanged. The copied state ends by a
 * scheduled call or by a reset.
 */
#include "app/models/ResultBubbleViewModel.h"

namespace glimmet {

const BubbleContent& ResultBubbleViewModel::idleContent() {
    static const BubbleContent idle{};
    return idle;
}

void ResultBubbleViewModel::setContent(BubbleContent content) {
    if (*content_ == content) {
        return;
    }
    content_ = std::make_shared<const BubbleContent>(std::move(content));
    emit contentChanged();
}

void ResultBubbleViewModel::setHostedContentActive(bool active) {
    if (isHostedContentActive_ != active) {
        isHostedContentActive_ = active;
        emit hostedContentActiveChanged(active);
    }
}

void ResultBubbleViewModel::setAnimating(bool animating) {
    if (isAnimating_ != animating) {
        isAnimating_ = animating;
        emit animatingChanged(animating);
    }
}

void ResultBubbleViewModel::setPresented(bool presented) {
    if (isPresented_ != presented) {
        isPresented_ = presented;
        emit presentedChanged(presented);
    }
}

void ResultBubbleViewModel::markCopied() {
    // Cancelling the pending call first lets a repeated copy extend the feedback: copies at 0 and
    // 800 ms end it at 1900 ms, with a single start signal.
    copiedResetTask_.reset();
    if (!copiedFeedbackActive_) {
        copiedFeedbackActive_ = true;
        emit copiedFeedbackActiveChanged(true, true);
    }
    copiedResetTask_ = scheduler_.schedule(copiedFeedbackDuration, [this] {
        copiedResetTask_.reset();
        if (copiedFeedbackActive_) {
            copiedFeedbackActive_ = false;
            emit copiedFeedbackActiveChanged(false, true);
        }
    });
}

void ResultBubbleViewModel::resetCopiedFeedback() {
    copiedResetTask_.reset();
    if (copiedFeedbackActive_) {
        copiedFeedbackActive_ = false;
        emit copiedFeedbackActiveChanged(false, false);
    }
}

// Content goes last, so slots on contentChanged find the flags already cleared.
void ResultBubbleViewModel::resetToIdle() {
    resetCopiedFeedback();
    setAnimating(false);
    setPresented(false);
    setHostedContentActive(false);
    setContent(idleContent());
}

}  // namespace glimmet

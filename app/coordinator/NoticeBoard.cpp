/*
 * Holds one passing notice and one error text, and signals listeners when either changes. A notice
 * is cleared by its timer or by clear(), while an error has no timer and stays until clearError().
 */
#include "app/coordinator/NoticeBoard.h"

#include "app/platform/Scheduler.h"

namespace glimmet {

NoticeBoard::NoticeBoard(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

// Defined here because the header only forward-declares ScheduledCall, which the owning pointer
// must see whole to delete.
NoticeBoard::~NoticeBoard() = default;

void NoticeBoard::showWarning(std::string text, std::chrono::milliseconds duration) {
    show(std::move(text), duration);
    // show() has just lowered the flag, so a warning signals twice, first as a plain notice.
    if (!isWarning_) {
        isWarning_ = true;
        emit noticeChanged();
    }
}

void NoticeBoard::show(std::string text, std::chrono::milliseconds duration) {
    notice_ = text;
    isWarning_ = false;
    emit noticeChanged();
    // The call dies with its handle, which this board owns.
    dismissal_ = scheduler_.schedule(duration, [this, text] {
        // A notice replaced meanwhile is not cleared.
        if (notice_ == text) {
            notice_.reset();
            emit noticeChanged();
        }
    });
}

void NoticeBoard::clear() {
    dismissal_.reset();
    if (notice_) {
        notice_.reset();
        emit noticeChanged();
    }
}

void NoticeBoard::stopTimer() {
    dismissal_.reset();
}

void NoticeBoard::setError(std::string message) {
    error_ = std::move(message);
    emit errorChanged();
}

void NoticeBoard::clearError() {
    if (error_) {
        error_.reset();
        emit errorChanged();
    }
}

}  // namespace glimmet

// Notices and the error message the main window and the tray show: a notice goes after its
// while unless another replaced it.
#include <exception>

#include "app/coordinator/AppCoordinator.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::showWarningNotice(std::string text, std::chrono::milliseconds duration) {
    showNotice(std::move(text), duration);
    if (!noticeIsWarning_) {
        noticeIsWarning_ = true;
        emit noticeChanged();
    }
}

void AppCoordinator::showNotice(std::string text, std::chrono::milliseconds duration) {
    noticeMessage_ = text;
    noticeIsWarning_ = false;
    emit noticeChanged();
    std::weak_ptr<AppCoordinator*> weak = alive_;
    noticeDismissal_ = services_.scheduler->schedule(duration, [weak, text] {
        if (const auto alive = weak.lock(); alive && *alive) {
            AppCoordinator& self = **alive;
            // A notice replaced meanwhile is not cleared.
            if (self.noticeMessage_ == text) {
                self.noticeMessage_.reset();
                emit self.noticeChanged();
            }
        }
    });
}

void AppCoordinator::clearNotice() {
    noticeDismissal_.reset();
    if (noticeMessage_) {
        noticeMessage_.reset();
        emit noticeChanged();
    }
}

void AppCoordinator::setErrorMessage(std::string message) {
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

void AppCoordinator::reportLaunchAtLoginFailure(const std::exception_ptr& error) {
    log(LogLevel::warning, LogCategory::lifecycle,
        "Launch at login error: " + logDescriptionOf(error, isChineseUI()));
    // The description names the file; all of it reads in the user's language.
    const bool chinese = isChineseUI();
    setErrorMessage((chinese ? "无法更改登录时自动启动：" : "Launch at login could not be changed: ") +
                    userDescriptionOf(error, chinese));
}

void AppCoordinator::clearErrorMessage() {
    if (errorMessage_) {
        errorMessage_.reset();
        emit errorMessageChanged();
    }
}

}  // namespace glimmet

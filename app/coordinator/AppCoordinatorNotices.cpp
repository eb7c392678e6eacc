// The coordinator's side of its notices (see NoticeBoard): what it reports in them.
#include <exception>

#include "app/coordinator/AppCoordinator.h"
#include "core/support/UserFacingError.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::showWarningNotice(std::string text, std::chrono::milliseconds duration) {
    notices_.showWarning(std::move(text), duration);
}

void AppCoordinator::showNotice(std::string text, std::chrono::milliseconds duration) {
    notices_.show(std::move(text), duration);
}

void AppCoordinator::clearNotice() {
    notices_.clear();
}

void AppCoordinator::setErrorMessage(std::string message) {
    notices_.setError(std::move(message));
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
    notices_.clearError();
}

}  // namespace glimmet

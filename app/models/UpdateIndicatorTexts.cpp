/*
 * Maps the update state to the texts and actions of an overview banner and a menu bar banner. The
 * functions that take a state return nothing unless it carries an available update, so title,
 * action and version tag come and go together. The action chosen by overviewBannerAction is meant
 * to be passed to overviewBannerButtonTitle, which words its button.
 */
#include "app/models/UpdateIndicatorTexts.h"

#include <cmath>

#include "app/models/MetricTexts.h"

namespace glimmet {
namespace {

// Takes a fraction, not a percentage: 0.426 becomes 42.6 and shows as "43%".
std::string percentOf(double progress) {
    return std::to_string(roundedHalfAway(progress * 100.0)) + "%";
}

}  // namespace

std::optional<std::string> overviewBannerTitle(const UpdateState& state, const SurfaceTexts& texts) {
    if (!state.availableUpdateInfo()) {
        return std::nullopt;
    }
    if (const auto* downloading = std::get_if<UpdateState::downloading>(&state.value)) {
        return texts.key("正在下载更新") + " " + percentOf(downloading->progress);
    }
    if (std::holds_alternative<UpdateState::verifying>(state.value)) {
        return texts.key("正在校验 SHA-256");
    }
    if (std::holds_alternative<UpdateState::readyToInstall>(state.value)) {
        return texts.key("更新已校验就绪");
    }
    if (std::holds_alternative<UpdateState::manualInstallRequired>(state.value)) {
        return texts.key("需要手动完成安装");
    }
    // Reached by every state that offers an update but has no branch above.
    return texts.key("发现新版本可用");
}

// Tests the same states in the same order as overviewBannerTitle, so a state given its own text
// there needs a branch here too.
std::optional<std::string> menuBarBannerTitle(const UpdateState& state, const SurfaceTexts& texts) {
    if (!state.availableUpdateInfo()) {
        return std::nullopt;
    }
    if (const auto* downloading = std::get_if<UpdateState::downloading>(&state.value)) {
        return texts.key("下载中") + " " + percentOf(downloading->progress);
    }
    if (std::holds_alternative<UpdateState::verifying>(state.value)) {
        return texts.key("正在校验 SHA-256");
    }
    if (std::holds_alternative<UpdateState::readyToInstall>(state.value)) {
        return texts.key("更新已就绪");
    }
    if (std::holds_alternative<UpdateState::manualInstallRequired>(state.value)) {
        return texts.key("需手动安装");
    }
    return texts.key("发现新版本");
}

std::optional<std::string> menuBarBannerActionLabel(const UpdateState& state, const SurfaceTexts& texts) {
    if (!state.availableUpdateInfo()) {
        return std::nullopt;
    }
    // A manual install is labelled like a ready one here, although overviewBannerAction tells the
    // two apart.
    const bool install = std::holds_alternative<UpdateState::readyToInstall>(state.value) ||
                         std::holds_alternative<UpdateState::manualInstallRequired>(state.value);
    return texts.key(install ? "安装" : "查看");
}

std::optional<UpdateBannerAction> overviewBannerAction(const UpdateState& state) {
    if (!state.availableUpdateInfo()) {
        return std::nullopt;
    }
    if (std::holds_alternative<UpdateState::readyToInstall>(state.value)) {
        return UpdateBannerAction::installAndRelaunch;
    }
    if (std::holds_alternative<UpdateState::manualInstallRequired>(state.value)) {
        return UpdateBannerAction::revealDownload;
    }
    // Downloading and verifying end here as well, since neither has a finished file to act on.
    return UpdateBannerAction::openUpdateSettings;
}

std::string overviewBannerButtonTitle(UpdateBannerAction action, const SurfaceTexts& texts) {
    switch (action) {
        case UpdateBannerAction::installAndRelaunch:
            return texts.key("安装并重启");
        case UpdateBannerAction::revealDownload:
            // The file manager stands where the original names its own.
            return texts.key("在文件管理器中显示");
        // Leaves the switch for the shared return, which also gives a value outside the listed
        // cases a title.
        case UpdateBannerAction::openUpdateSettings:
            break;
    }
    return texts.key("前往更新");
}

std::string overviewBannerSummary(const AvailableUpdateInfo& info, const SurfaceTexts& texts) {
    // The notes may be absent, or have no text for the configured language; both cases lead to the
    // general sentence at the end.
    if (info.manifest.releaseNotes) {
        if (const auto notes = info.manifest.releaseNotes->text(texts.configLanguage())) {
            // Keeps the first line: "Fixes\nDetails" gives "Fixes". Without a line break the
            // search returns npos, and substr then keeps the whole text.
            return notes->substr(0, notes->find_first_of("\n\r\v\f"));
        }
    }
    return texts.key("已通过 HTTPS 发布通道发现新版本，下载时强制校验 SHA-256。");
}

std::optional<std::string> offeredVersionTag(const UpdateState& state) {
    const auto info = state.availableUpdateInfo();
    if (!info) {
        return std::nullopt;
    }
    // The prefix is added here, so version "1.4.0" gives "v1.4.0".
    return "v" + info->manifest.version;
}

}  // namespace glimmet

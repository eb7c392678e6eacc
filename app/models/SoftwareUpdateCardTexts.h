#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"
#include "app/update/UpdateState.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// What the settings page's update card writes; pure functions of the updater's state and the
// settings.
namespace update_card {

struct Badge {
    enum class Look { plain, warning, danger };
    std::string text;
    bool muted = false;
    bool dot = false;
    Look look = Look::plain;
};

// `lastCheckFailed`: the newest check failed (a failed automatic check leaves the state idle), so an
// idle card says the check failed instead of that none was made.
Badge badge(const UpdateState& state, const SurfaceTexts& texts, bool lastCheckFailed = false);
// Whether the newest check is the failed one.
bool lastCheckFailed(const AppConfig& config, const std::optional<FailedUpdateCheck>& failed);
// Whether the card's check button can start a check now.
bool checkEnabled(const UpdateState& state);
// Whole percent of a fraction limited to 0...1 (not a number: 0), halves away from zero.
int progressPercent(double progress);
double clampedProgress(double progress);
// Sizes in KB, MB and GB, 1000-based.
std::string byteCount(std::int64_t bytes);
// "done / total · p%", or the downloaded size alone while the total is below one byte.
std::string downloadProgressText(std::int64_t downloadedBytes, std::int64_t totalBytes, int percent);
// Six lines or more (a CR LF is no line feed), or more than 260 characters.
bool isLongReleaseNotes(std::string_view notes);
// The first 12 characters, an ellipsis, the last 8.
std::string checksumShortForm(std::string_view digest);
bool showsSkippedVersionRow(const UpdateState& state, const AppConfig& config);
// When the last check ran; a check that failed after the last answer is named with its reason.
std::string lastCheckedText(const AppConfig& config, const std::optional<FailedUpdateCheck>& failed,
                            const SurfaceTexts& texts);
// The date in the medium date and short time style of a language code (blank: zh-Hans).
std::string formatCheckDate(Date date, std::string_view languageCode);
// The key of the ready panel's notice for where the program runs, if any.
std::optional<std::string> readyLocationNoticeKey(const ControlSurface::UpdateLocation& location);
std::string manualInstallMessageKey(ManualInstallReason reason);
std::string errorStageTitleKey(UpdateErrorStage stage);
std::string errorStageShortLabelKey(UpdateErrorStage stage);

}  // namespace update_card
}  // namespace glimmet

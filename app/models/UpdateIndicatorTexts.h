#pragma once

#include <optional>
#include <string>

#include "app/models/SurfaceTexts.h"
#include "app/update/UpdateState.h"

namespace glimmet {

// The overview banner's one button.
enum class UpdateBannerAction { openUpdateSettings, installAndRelaunch, revealDownload };

// The three small update indicators show only while an update is on offer; outside those states
// every title is absent. Progress is shown as published, whole percent rounded half away.
std::optional<std::string> overviewBannerTitle(const UpdateState& state, const SurfaceTexts& texts);
std::optional<std::string> menuBarBannerTitle(const UpdateState& state, const SurfaceTexts& texts);
std::optional<std::string> menuBarBannerActionLabel(const UpdateState& state, const SurfaceTexts& texts);
std::optional<UpdateBannerAction> overviewBannerAction(const UpdateState& state);
std::string overviewBannerButtonTitle(UpdateBannerAction action, const SurfaceTexts& texts);
// The first line of the release notes in the settings' language, else the channel sentence.
std::string overviewBannerSummary(const AvailableUpdateInfo& info, const SurfaceTexts& texts);
// The offered version as the manifest writes it, after a "v".
std::optional<std::string> offeredVersionTag(const UpdateState& state);

}  // namespace glimmet

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/models/DesktopServiceStates.h"
#include "app/models/MainPage.h"
#include "app/models/SurfaceColor.h"
#include "app/models/SurfaceTexts.h"
#include "core/config/AppConfig.h"

namespace glimmet {

// One capability row of the overview page: whether it is on, a summary of its settings and the
// page it is set up on.
struct OverviewQuickRowContent {
    std::string symbol;
    std::string title;
    std::string tag;
    bool tagMuted = false;
    std::string trailingText;
    SurfaceColor trailingColor = SurfaceColor::tealInk;
    bool isActive = false;
    MainPage target = MainPage::actions;

    bool operator==(const OverviewQuickRowContent&) const = default;
};

// The six rows: capsule, ask-AI and polish, translation, terminal, reminders, dictionary. The last
// two say what the desktop service behind them answered, as every other surface does; the
// translation row says when its on-device engine is not installed (`translateRuns` false).
std::vector<OverviewQuickRowContent> overviewQuickRows(const AppConfig& config,
                                                       std::int64_t enabledBuiltInActionCount,
                                                       RemindersServiceState reminders,
                                                       DictionaryServiceState dictionary,
                                                       const SurfaceTexts& texts, bool translateRuns = true);

// Names the overview shows for settings values.
std::string capsuleDisplayModeName(CapsuleDisplayMode mode, const SurfaceTexts& texts);
std::string capsuleSizeName(CapsuleSize size, const SurfaceTexts& texts);
std::string capsuleSkinName(CapsuleSkin skin, const SurfaceTexts& texts);
std::string triggerModeName(TriggerMode mode, const SurfaceTexts& texts);

}  // namespace glimmet

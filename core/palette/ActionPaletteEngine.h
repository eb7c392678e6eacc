#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/AppConfig.h"
#include "core/palette/PaletteCandidates.h"
#include "core/palette/PaletteItem.h"
#include "core/palette/PaletteRanking.h"
#include "core/text/PathMatcher.h"
#include "core/text/SelectionContext.h"

// The command palette's list for a selection, the settings and the typed query. Pure functions
// of their arguments (the query's colour analysis may test whether a typed path exists).
namespace glimmet::ActionPaletteEngine {

// Instant results of the trimmed query first (its arithmetic result, then its colour), then the
// candidates that match the query, best first. An empty query gives the candidates in their
// built order without instant results. `homeDirectory` and `fileExists` go to the analysis of
// the query. Actions `availability` lacks are not listed.
std::vector<PaletteItem> buildItems(std::string_view query, const std::optional<SelectionContext>& context,
                                    const AppConfig& config, bool isChineseUI, std::string_view homeDirectory,
                                    const PathMatcher::FileExists& fileExists,
                                    const ActionAvailability& availability = {});

}  // namespace glimmet::ActionPaletteEngine

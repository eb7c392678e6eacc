/*
 * Trims the query and branches on what is left: a blank one returns the candidates unranked,
 * anything else joins two separately built lists, instant results and ranked candidates.
 */
#include "core/palette/ActionPaletteEngine.h"

#include <utility>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/TextContextDetector.h"

namespace glimmet::ActionPaletteEngine {

std::vector<PaletteItem> buildItems(std::string_view query, const std::optional<SelectionContext>& context,
                                    const AppConfig& config, bool isChineseUI, std::string_view homeDirectory,
                                    const PathMatcher::FileExists& fileExists,
                                    const ActionAvailability& availability) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(query);
    if (trimmed.empty()) {
        return candidateItems(context, config, isChineseUI, availability);
    }
    // Only the detected colour is used from this analysis; the selection's own context is passed
    // on separately.
    const TextAnalysis queryAnalysis = TextContextDetector::analyze(trimmed, homeDirectory, fileExists);
    std::vector<PaletteItem> items = instantItems(trimmed, queryAnalysis.detectedColor, context, isChineseUI);
    std::vector<PaletteItem> ranked =
        PaletteQuery(trimmed).rank(candidateItems(context, config, isChineseUI, availability));
    // Appending keeps each list's own order, so an instant result stays ahead of even the
    // best-ranked candidate.
    items.reserve(items.size() + ranked.size());
    for (PaletteItem& item : ranked) {
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace glimmet::ActionPaletteEngine

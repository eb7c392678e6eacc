#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ActionAvailability.h"
#include "core/actions/ActionBarPlan.h"
#include "core/config/AppConfig.h"
#include "core/palette/PaletteItem.h"
#include "core/text/DetectedColor.h"
#include "core/text/SelectionContext.h"

// The pieces of the palette's list: instant results of the typed query and the candidates a
// selection offers. Pure functions; the selection's text only ever appears in entries' texts.
namespace glimmet::ActionPaletteEngine {

// Selections longer than this get no QR entry; analysed texts longer than this no search engines.
inline constexpr std::size_t maxQRCodeCharacters = 1000;
inline constexpr std::int64_t maxSearchCharacters = 1000;
// Transforms see at most this many characters of the selection.
inline constexpr std::size_t maxTransformInputCharacters = 4000;
// Longer transform previews are cut to one character less and an ellipsis.
inline constexpr std::size_t maxPreviewCharacters = 64;
// The plan is asked for every action, not only those the capsule shows.
inline constexpr std::int64_t paletteMaxVisibleActions = 32;

// The search keywords of an action-plan entry.
std::string keywords(ActionKind kind, const ActionDescriptor& descriptor);

// The arithmetic result and the colour of an already trimmed, non-empty query, in that order;
// `queryColor` is what the text analysis found in the query.
std::vector<PaletteItem> instantItems(std::string_view trimmedQuery,
                                      const std::optional<DetectedColor>& queryColor,
                                      const std::optional<SelectionContext>& context, bool isChineseUI);

// Something other than white space and line breaks was selected.
bool hasSelection(const std::optional<SelectionContext>& context);

// The candidates without a selection: the paste entry for an editable field while the clipboard
// holds text, otherwise none.
std::vector<PaletteItem> noSelectionCandidates(const std::optional<SelectionContext>& context,
                                               bool isChineseUI);

// The configuration the plan is built with.
AppConfig planConfig(const AppConfig& config);

// The candidates of a selection, given the plan built for it: the plan's actions, QR code, text
// statistics, the other polish styles, the other ask-AI targets, the other search engines and
// the text transforms.
std::vector<PaletteItem> selectionCandidates(const SelectionContext& context, const ActionBarPlan& plan,
                                             const AppConfig& config, bool isChineseUI);

// The unranked candidates of the palette: the no-selection list, or the selection's candidates
// with the plan the action registry builds for it (asked for every action this session offers).
std::vector<PaletteItem> candidateItems(const std::optional<SelectionContext>& context,
                                        const AppConfig& config, bool isChineseUI,
                                        const ActionAvailability& availability = {});

// A transform's result on one line: line breaks shown as " ↵ ", cut to 64 characters.
std::string transformPreview(std::string_view output);

}  // namespace glimmet::ActionPaletteEngine

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ActionDescriptor.h"
#include "core/config/AskAITargetConfig.h"
#include "core/config/CustomActionConfig.h"
#include "core/config/PolishConfig.h"
#include "core/config/SearchEngineConfig.h"
#include "core/config/TranslateConfig.h"
#include "core/model/SettingsEnums.h"
#include "core/text/DetectedColor.h"
#include "core/text/MathEvaluation.h"

// What every built-in button looks like, in Chinese (isChineseUI) or English. The fixed descriptors
// are built once on first use; the ones that depend on the selection or the settings are built per call.
namespace glimmet::ActionTitles {

// The descriptors whose texts never change.
enum class FixedAction {
    openLink,  // the generic link button, for no usable link
    revealInFileManager,
    cut,
    copy,
    paste,
    primaryPaste,  // the one button of an empty editable field
    translate,
    translateToEnglish,  // for text that is mostly Chinese
    reminders,
    dictionary,
    qrCode,
    textTransform,
    pallidoSearch,
    // Shown only by the live preview of the actions settings page.
    spellingPreview,
    mathPreview,
    colorPreview,
};

inline constexpr FixedAction allFixedActions[] = {
    FixedAction::openLink,      FixedAction::revealInFileManager,
    FixedAction::cut,           FixedAction::copy,
    FixedAction::paste,         FixedAction::primaryPaste,
    FixedAction::translate,     FixedAction::translateToEnglish,
    FixedAction::reminders,     FixedAction::dictionary,
    FixedAction::qrCode,        FixedAction::textTransform,
    FixedAction::pallidoSearch, FixedAction::spellingPreview,
    FixedAction::mathPreview,   FixedAction::colorPreview,
};

const ActionDescriptor& fixed(FixedAction which, bool isChineseUI);

// The translate button for a translation into `targetCode`, titled after that language: "译为中文"
// and "译为英文" (Chinese), "Translate" for text that is not Chinese going into Chinese and
// "To English" (English) as before, "译为西班牙文" / "To Spanish" for another language. A code
// without a name here gives "翻译" / "Translate".
ActionDescriptor translate(std::string_view targetCode, bool predominantlyChinese, bool isChineseUI);

// Where the translator takes a text that is (or is not) mostly Chinese, from the settings alone:
// Chinese goes to the secondary language unless only the target is not Chinese; anything else to
// the target. Blank settings count as their defaults.
std::string translateTarget(const TranslateConfig& translate, bool predominantlyChinese);

// The terminal button; a dangerous command needs confirmation and explains why in its tooltip.
ActionDescriptor terminal(TerminalApp app, bool dangerous, std::string_view dangerReason, bool isChineseUI);

// One spelling suggestion (already trimmed); payload the word.
ActionDescriptor spellingSuggestion(std::string_view word, bool isChineseUI);

// The arithmetic result; the hint depends on whether the selection can be replaced. Payload the result.
ActionDescriptor math(const MathEvaluation& evaluation, bool isEditable, bool isChineseUI);

// The colour swatch; payload the colour code in upper case.
ActionDescriptor color(const DetectedColor& detected, bool isChineseUI);

// The links of the selection; payload the link when there is exactly one.
ActionDescriptor links(const std::vector<std::string>& urls, bool isChineseUI);

// Ask AI through the given target; payload the target's id.
ActionDescriptor askAI(const AskAITargetConfig& target, bool isChineseUI);

// Polish in the configured style; payload the style's stored name.
ActionDescriptor polish(const PolishConfig& config, bool isEditable, bool isChineseUI);

// Search with the given engine; payload the engine's id.
ActionDescriptor search(const SearchEngineConfig& engine, bool isChineseUI);

// Add a domain or IP address to the routing client's rules.
ActionDescriptor ruvoRule(std::optional<std::string> payload, bool isChineseUI);

// A user-defined action, with the user's own name and icon in both languages; payload its id.
ActionDescriptor custom(const CustomActionConfig& action);

}  // namespace glimmet::ActionTitles

/*
 * Passes the stored polish settings through to the page and writes edits back through the control
 * surface. The custom instruction is the exception: it lives in a local draft until a commit trims
 * and stores it. Edits of the polish section go through editPolish, while the capsule switch
 * writes the action order itself. The surface's stateChanged signal leads to settingsChanged,
 * which decides whether the draft follows the stored text and then tells the page to read again.
 */
#include "app/models/PolishSettingsModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/localization/Localization.h"
#include "core/config/ActionPreference.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

PolishSettingsModel::PolishSettingsModel(ControlSurface& surface) : surface_(surface) {
    // Seen text and draft start equal to the stored prompt, so a first stateChanged about some
    // other setting leaves the draft alone.
    seenPrompt_ = surface_.config().ai.polish.customPrompt;
    draft_ = seenPrompt_;
    connect(&surface_, &ControlSurface::stateChanged, this, &PolishSettingsModel::settingsChanged);
}

PolishSettingsModel::~PolishSettingsModel() = default;

bool PolishSettingsModel::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

std::string PolishSettingsModel::text(std::string_view chinese, std::string_view english) const {
    return std::string(isChinese() ? chinese : english);
}

std::string PolishSettingsModel::styleSummary(PolishStyle style, bool chinese) {
    const auto pick = [chinese](std::string_view zh, std::string_view en) {
        return std::string(chinese ? zh : en);
    };
    switch (style) {
        case PolishStyle::natural:
            return pick("语句更流畅自然，保留原意", "Smooth, natural flow keeping original intent");
        case PolishStyle::professional:
            return pick("正式得体，适合职场与商务沟通", "Polished & executive tone for work communication");
        case PolishStyle::concise:
            return pick("删繁就简，提炼核心表达", "Tighter wording with zero fluff");
        case PolishStyle::academic:
            return pick("严谨克制，契合论文与技术文档", "Formal, precise wording for papers & specs");
        case PolishStyle::proofread:
            return pick("仅纠正错别字、语法与标点", "Fixes typos, grammar & punctuation only");
        case PolishStyle::custom:
            return pick("按自定义提示词风格改写", "Rewrites following your custom prompt below");
    }
    // Reached only by a value outside the listed cases, which gets an empty summary.
    return {};
}

std::string_view PolishSettingsModel::styleSymbol(PolishStyle style) {
    switch (style) {
        case PolishStyle::natural:
            return "wind";
        case PolishStyle::professional:
            return "briefcase.fill";
        case PolishStyle::concise:
            return "scissors";
        case PolishStyle::academic:
            return "graduationcap.fill";
        case PolishStyle::proofread:
            return "checkmark.seal.fill";
        case PolishStyle::custom:
            return "slider.horizontal.3";
    }
    return "wind";
}

bool PolishSettingsModel::isShownInCapsule() const {
    return isActionShownInCapsule(surface_.config().actionOrder, ActionKind::polish);
}

void PolishSettingsModel::setShownInCapsule(bool shown) {
    if (shown == isShownInCapsule()) {
        return;
    }
    surface_.updateConfig([shown](AppConfig& config) {
        setActionShownInCapsule(config.actionOrder, ActionKind::polish, shown);
    });
}

PolishStyle PolishSettingsModel::defaultStyle() const {
    return surface_.config().ai.polish.defaultStyle;
}

void PolishSettingsModel::selectDefaultStyle(PolishStyle style) {
    if (style != defaultStyle()) {
        editPolish([style](PolishConfig& polish) { polish.defaultStyle = style; });
    }
    // Emitted even when the style already was the default, so choosing the same card again still
    // hands it to the playground.
    emit defaultStyleSelected(style);
    emit changed();
}

bool PolishSettingsModel::isCustomPromptShown() const {
    // The stored instruction decides, not the draft: clearing the field hides the editor only
    // once the empty text was stored.
    return isCustomPromptActive() ||
           !unicode::trimWhitespaceAndNewlines(surface_.config().ai.polish.customPrompt).empty();
}

bool PolishSettingsModel::isDraftSavePending() const {
    return draftSave_ && draftSave_->isPending();
}

void PolishSettingsModel::editCustomPrompt(std::string text) {
    // Text equal to the draft returns here and does not restart a running save delay.
    if (text == draft_) {
        return;
    }
    draft_ = std::move(text);
    // Replacing the handle drops the earlier call, so only the last keystroke's delay counts:
    // edits at 0 ms and 200 ms give one save at about 550 ms.
    draftSave_ = surface_.scheduler().schedule(draftSaveDelay, [this] { commitCustomPrompt(); });
    emit changed();
}

void PolishSettingsModel::setCustomPromptFocused(bool focused) {
    if (focused == focused_) {
        return;
    }
    focused_ = focused;
    if (!focused) {
        commitCustomPrompt();
    }
}

void PolishSettingsModel::commitCustomPrompt() {
    // This commit covers whatever a scheduled save would have stored, so the handle goes first,
    // even if nothing turns out to need writing.
    draftSave_.reset();
    // Only the stored copy is trimmed: a draft of " abc " stores "abc" and keeps its spaces in the
    // field. A blank draft stores an empty prompt.
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(draft_));
    if (trimmed == surface_.config().ai.polish.customPrompt) {
        return;
    }
    // Seen before the write, so its echo does not replace what the field shows.
    seenPrompt_ = trimmed;
    editPolish([&trimmed](PolishConfig& polish) { polish.customPrompt = trimmed; });
    emit changed();
}

void PolishSettingsModel::setShowInlineBubble(bool on) {
    editPolish([on](PolishConfig& polish) { polish.showInlineBubble = on; });
}

void PolishSettingsModel::setAutoReplaceEditable(bool on) {
    editPolish([on](PolishConfig& polish) { polish.autoReplaceEditable = on; });
}

void PolishSettingsModel::setPreserveLanguage(bool on) {
    editPolish([on](PolishConfig& polish) { polish.preserveLanguage = on; });
}

void PolishSettingsModel::setOnlyShowForLongText(bool on) {
    editPolish([on](PolishConfig& polish) { polish.onlyShowForLongText = on; });
}

// Clamps for display only: a stored 3 shows at 5 and a stored 500 at 200, while the setting and
// its tag keep the real number.
double PolishSettingsModel::sliderPosition(std::int64_t stored) {
    return static_cast<double>(std::clamp(stored, minimumLengthLow, minimumLengthHigh));
}

std::int64_t PolishSettingsModel::minimumLengthFor(double position) {
    // Rounds in units of the step: 12.4 / 5 = 2.48 gives 2 steps, so 10, and 12.5 / 5 = 2.5 gives
    // 3 steps, so 15.
    const double steps = std::round(position / static_cast<double>(minimumLengthStep));
    const double value = steps * static_cast<double>(minimumLengthStep);
    // NaN fails this test too.
    if (!(value >= static_cast<double>(minimumLengthLow))) {
        return minimumLengthLow;
    }
    // The top is tested before the cast, because converting a huge or infinite double to an
    // integer is undefined.
    return value >= static_cast<double>(minimumLengthHigh) ? minimumLengthHigh
                                                           : static_cast<std::int64_t>(value);
}

void PolishSettingsModel::moveMinimumLengthSlider(double position) {
    const std::int64_t length = minimumLengthFor(position);
    // Positions that round to the stored length write nothing, so a drag from 11 to 12 stays at 10
    // without a second update.
    editPolish([length](PolishConfig& polish) { polish.minCharacterCount = length; });
}

std::string PolishSettingsModel::minimumLengthTag() const {
    return std::to_string(surface_.config().ai.polish.minCharacterCount) + text(" 字符", " chars");
}

void PolishSettingsModel::appear() {
    // Drops a save still waiting, since the draft it would store is replaced by the stored prompt
    // just below.
    draftSave_.reset();
    seenPrompt_ = surface_.config().ai.polish.customPrompt;
    draft_ = seenPrompt_;
    emit changed();
}

void PolishSettingsModel::disappear() {
    commitCustomPrompt();
    draftSave_.reset();
    // Cleared directly, as the draft is already committed; from here a prompt changed elsewhere
    // reaches the draft again.
    focused_ = false;
}

void PolishSettingsModel::settingsChanged() {
    const std::string& stored = surface_.config().ai.polish.customPrompt;
    // Compares with the last seen prompt, not with the draft: an unsaved draft differs from the
    // stored text, and toggling another switch must not wipe it. The seen text moves on even while
    // the field has focus, and the commit on focus loss then writes the draft over the outside
    // change.
    if (stored != seenPrompt_) {
        seenPrompt_ = stored;
        // The field the user is typing in keeps the typed text.
        if (!focused_) {
            draft_ = stored;
        }
    }
    emit changed();
}

// The edit runs twice when it changes something, first on a copy and then on the live
// configuration, so it must give the same result each time and have no other effect.
void PolishSettingsModel::editPolish(const std::function<void(PolishConfig&)>& edit) {
    // An edit that changes nothing is not sent.
    PolishConfig edited = surface_.config().ai.polish;
    edit(edited);
    if (edited == surface_.config().ai.polish) {
        return;
    }
    // The edit is captured by reference and is valid only until this method returns.
    surface_.updateConfig([&edit](AppConfig& config) { edit(config.ai.polish); });
}

}  // namespace glimmet

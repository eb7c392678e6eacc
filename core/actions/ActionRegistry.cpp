/*
 * Turns a selection's analysis and the settings into an ordered row of buttons. buildPlan answers
 * a blank selection itself, with a paste button or nothing; other text goes to a PlanBuilder,
 * which appends what was detected in the text, then the kinds the user can order, then custom
 * actions, and picks at most one button to emphasise. The finished list is then cut into a visible
 * and an overflow part. previewActions walks the same settings without a selection and so skips
 * the tests on the text. Texts and icons come from ActionTitles; this code decides presence, order
 * and emphasis.
 */
#include "core/actions/ActionRegistry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "core/actions/ActionTitles.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::ActionRegistry {
namespace {

using ActionTitles::FixedAction;

// Marks a button that was not appended; no list index can reach this value.
constexpr std::size_t kNone = SIZE_MAX;
constexpr std::size_t kMaxSpellingSuggestions = 3;
constexpr std::int64_t kMaxCommandLines = 5;
constexpr std::int64_t kMaxSearchCharacters = 1000;
constexpr std::int64_t kMinVisibleActions = 3;

// The scalar at `offset`; an ill-formed sequence reads as U+FFFD and moves on by one byte, so a
// stray byte never passes for a line break or a letter.
char32_t nextScalar(std::string_view text, std::size_t& offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) {
        ++offset;
        return lead;
    }
    const std::size_t length = utf8::sequenceLength(lead);
    if (offset + length <= text.size() && utf8::isValid(text.substr(offset, length))) {
        return utf8::decodeNext(text, offset);
    }
    ++offset;
    return 0xFFFD;
}

// Empty, or only White_Space characters (line breaks included).
bool isBlank(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!unicode::isWhitespaceOrNewline(nextScalar(text, offset))) {
            return false;
        }
    }
    return true;
}

// The ranges are the CJK ideographs with extension A, hiragana with katakana, and the Hangul
// syllables, so Korean counts although the name leaves it out.
bool isCjkOrKana(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

// Worth translating or polishing: any CJK, kana, Hangul or other alphabetic non-ASCII character,
// or at least two ASCII letters anywhere.
bool hasLetters(std::string_view text) {
    // Counted over the whole text, not as a run: "1a 2b" reaches two, "5 m" does not.
    int asciiLetters = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const char32_t c = nextScalar(text, offset);
        if (c < 0x80) {
            // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61), so one range test covers both cases.
            if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && ++asciiLetters >= 2) {
                return true;
            }
            continue;
        }
        if (isCjkOrKana(c) || unicode::isAlphabetic(c)) {
            return true;
        }
    }
    return false;
}

// Relies on the declaration order of ActionKind: the kinds from cut to pallidoSearch must stay
// together. A kind moved out of that span would be ignored by the loop in build() over the user's
// order.
bool isUserOrderedKind(ActionKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index >= static_cast<std::size_t>(ActionKind::cut) &&
           index <= static_cast<std::size_t>(ActionKind::pallidoSearch);
}

// The fixed descriptor of a kind whose button never depends on the selection or the settings.
std::optional<FixedAction> fixedActionFor(ActionKind kind) {
    switch (kind) {
        case ActionKind::openLink:
            return FixedAction::openLink;
        case ActionKind::revealInFileManager:
            return FixedAction::revealInFileManager;
        case ActionKind::cut:
            return FixedAction::cut;
        case ActionKind::copy:
            return FixedAction::copy;
        case ActionKind::paste:
            return FixedAction::paste;
        case ActionKind::translate:
            return FixedAction::translate;
        case ActionKind::reminders:
            return FixedAction::reminders;
        case ActionKind::dictionary:
            return FixedAction::dictionary;
        case ActionKind::qrCode:
            return FixedAction::qrCode;
        case ActionKind::textTransform:
            return FixedAction::textTransform;
        case ActionKind::pallidoSearch:
            return FixedAction::pallidoSearch;
        case ActionKind::spelling:
            return FixedAction::spellingPreview;
        case ActionKind::math:
            return FixedAction::mathPreview;
        case ActionKind::colorPreview:
            return FixedAction::colorPreview;
        // No single fixed row fits these kinds; previewActions builds the configurable ones itself
        // and leaves out the rest.
        default:
            return std::nullopt;
    }
}

// One hit of the wanted sort anywhere in the selection is enough. A match kind outside the listed
// cases never matches.
bool customActionMatches(const CustomActionConfig& action, const TextAnalysis& analysis) {
    switch (action.matchKind) {
        case CustomActionMatchKind::any:
            return true;
        case CustomActionMatchKind::url:
            return !analysis.urls.empty();
        case CustomActionMatchKind::domainOrIP:
            return !analysis.detectedDomainsOrIPs.empty();
        case CustomActionMatchKind::path:
            return !analysis.filePaths.empty();
        case CustomActionMatchKind::command:
            return analysis.isLikelyCommand;
    }
    return false;
}

// Builds the ordered list of one non-blank selection and remembers where the candidates for the
// emphasised button landed.
class PlanBuilder {
  public:
    PlanBuilder(const SelectionContext& context, const AppConfig& config, bool isChineseUI,
                const ActionAvailability& availability, std::string_view translateTarget)
        : context_(context),
          analysis_(context.analysis),
          config_(config),
          isChineseUI_(isChineseUI),
          availability_(availability),
          translateTarget_(translateTarget) {}

    // Good for one call, since the list is moved out at the end. The order of the blocks is the
    // order of the buttons: spelling, math, colour, link, path, a likely command, the user's
    // order, custom actions.
    std::vector<ActionDescriptor> build() {
        // A truncated analysis rules out spelling, math, colour and the early terminal button,
        // while links and paths are still offered.
        const bool truncated = analysis_.isTruncatedForScanning;
        const bool spellingCandidates =
            context_.isEditable && !context_.spellingSuggestions.empty() && !truncated;
        list_.reserve(config_.actionOrder.size() + config_.customActions.size() +
                      (spellingCandidates ? kMaxSpellingSuggestions : 0));

        if (spellingCandidates && config_.isActionEnabled(ActionKind::spelling)) {
            appendSpellingSuggestions();
        }
        if (analysis_.mathResult && !truncated && config_.isActionEnabled(ActionKind::math)) {
            mathAt_ = append(ActionTitles::math(*analysis_.mathResult, context_.isEditable, isChineseUI_));
        }
        if (analysis_.detectedColor && !truncated && config_.isActionEnabled(ActionKind::colorPreview)) {
            colorAt_ = append(ActionTitles::color(*analysis_.detectedColor, isChineseUI_));
        }
        if (!analysis_.urls.empty() && config_.isActionEnabled(ActionKind::openLink)) {
            linkAt_ = append(ActionTitles::links(analysis_.urls, isChineseUI_));
        }
        if (!analysis_.filePaths.empty() && config_.isActionEnabled(ActionKind::revealInFileManager)) {
            pathAt_ = append(ActionTitles::fixed(FixedAction::revealInFileManager, isChineseUI_));
        }

        // One flag per kind, subscripted by enum value, so that a kind goes into the user-ordered
        // part once at most.
        std::array<bool, allCases<ActionKind>().size()> placed{};
        // A likely command of up to five lines brings its terminal button ahead of the user's
        // order. The flag then keeps the loop below from adding it again.
        const bool commandCandidate = analysis_.lineCount <= kMaxCommandLines && analysis_.isLikelyCommand;
        if (commandCandidate && !truncated && config_.isActionEnabled(ActionKind::terminal)) {
            terminalAt_ = append(terminalDescriptor());
            placed[static_cast<std::size_t>(ActionKind::terminal)] = true;
        }

        for (const ActionPreference& entry : config_.actionOrder) {
            const auto index = static_cast<std::size_t>(entry.id);
            // The range test comes before the subscript. A disabled entry sets no flag, so when a
            // kind is listed twice the first enabled entry gives its place.
            if (!entry.enabled || !isUserOrderedKind(entry.id) || placed[index]) {
                continue;
            }
            placed[index] = true;
            if (availability_.offers(entry.id)) {
                appendUserOrdered(entry.id);
            }
        }

        for (const CustomActionConfig& action : config_.customActions) {
            if (action.enabled && availability_.offers(action) && customActionMatches(action, analysis_)) {
                append(ActionTitles::custom(action));
            }
        }

        // The first suggestion is already emphasised; running emphasise() too could mark a second
        // button.
        if (!spellingAppended_) {
            emphasise();
        }
        // A member is not moved implicitly on return; without std::move the list would be copied.
        return std::move(list_);
    }

  private:
    // Callers keep the returned index, not a pointer: growth may reallocate the list, but nothing
    // is inserted or removed before these positions.
    std::size_t append(ActionDescriptor descriptor) {
        list_.push_back(std::move(descriptor));
        return list_.size() - 1;
    }

    // Trims each suggestion, drops empty ones and repeats, and stops after three. From "the", "
    // the ", "" and "then" come two buttons, "the" emphasised and "then" not.
    void appendSpellingSuggestions() {
        std::array<std::string_view, kMaxSpellingSuggestions> taken;
        std::size_t count = 0;
        for (const std::string& suggestion : context_.spellingSuggestions) {
            const std::string_view word = unicode::trimWhitespaceAndNewlines(suggestion);
            if (word.empty() ||
                std::find(taken.begin(), taken.begin() + count, word) != taken.begin() + count) {
                continue;
            }
            ActionDescriptor descriptor = ActionTitles::spellingSuggestion(word, isChineseUI_);
            descriptor.isPrimary = count == 0;
            append(std::move(descriptor));
            taken[count++] = word;
            if (count == kMaxSpellingSuggestions) {
                break;
            }
        }
        // Stays false when all suggestions were blank, which leaves the emphasis to the other
        // candidates.
        spellingAppended_ = count > 0;
    }

    // With confirmation switched off in the settings a dangerous command gets the ordinary button;
    // the reason passed along is then ignored.
    ActionDescriptor terminalDescriptor() const {
        const bool dangerous = analysis_.isDangerousCommand && config_.terminal.confirmDangerousCommands;
        return ActionTitles::terminal(config_.terminal.app, dangerous,
                                      analysis_.dangerousCommandReason.value_or(std::string()), isChineseUI_);
    }

    // Prose, not a link, path, command, colour or sum.
    bool isProse() {
        const TextAnalysis& a = analysis_;
        if (a.isPureURLOrPath || a.isTruncatedForScanning || a.isLikelyCommand || a.detectedColor ||
            a.mathResult) {
            return false;
        }
        // Translate and polish both ask, so the text is scanned once at most and the answer kept.
        // The cheap flags above come first and may spare the scan entirely.
        if (!hasLetters_) {
            hasLetters_ = hasLetters(a.trimmedText);
        }
        return *hasLetters_;
    }

    // Appends the button of one kind if the selection meets its conditions, otherwise nothing. The
    // caller has already checked that the kind is enabled, available and not yet placed.
    void appendUserOrdered(ActionKind kind) {
        const TextAnalysis& a = analysis_;
        const bool truncated = a.isTruncatedForScanning;
        switch (kind) {
            case ActionKind::cut:
                if (context_.isEditable) {
                    append(ActionTitles::fixed(FixedAction::cut, isChineseUI_));
                }
                return;
            case ActionKind::copy:
                append(ActionTitles::fixed(FixedAction::copy, isChineseUI_));
                return;
            case ActionKind::paste:
                if (context_.isEditable && context_.hasClipboardText) {
                    append(ActionTitles::fixed(FixedAction::paste, isChineseUI_));
                }
                return;
            case ActionKind::translate:
                if (isProse()) {
                    append(ActionTitles::translate(
                        translateTarget_.empty()
                            ? ActionTitles::translateTarget(config_.translate, a.isPredominantlyChinese)
                            : std::string(translateTarget_),
                        a.isPredominantlyChinese, isChineseUI_));
                }
                return;
            case ActionKind::askAI:
                if (!truncated) {
                    append(ActionTitles::askAI(config_.ai.activeAskAITarget(), isChineseUI_));
                }
                return;
            case ActionKind::polish: {
                const PolishConfig& polish = config_.ai.polish;
                // A minimum of zero or less counts as one. It applies only with
                // onlyShowForLongText: at 20, prose of 19 characters gets no button and prose of
                // 20 does.
                const std::int64_t minimum = polish.minCharacterCount < 1 ? 1 : polish.minCharacterCount;
                if (isProse() && (!polish.onlyShowForLongText || a.characterCount >= minimum)) {
                    append(ActionTitles::polish(polish, context_.isEditable, isChineseUI_));
                }
                return;
            }
            case ActionKind::search:
                // Length alone decides here: 1000 characters still get the button, 1001 do not.
                if (a.characterCount <= kMaxSearchCharacters) {
                    append(ActionTitles::search(config_.activeSearchEngine(), isChineseUI_));
                }
                return;
            case ActionKind::terminal:
                // Text that is no likely command gets this button only when showOnlyForCommands is
                // off; emphasise() tests for a command again, so the button then stays plain.
                if (a.lineCount <= kMaxCommandLines && !truncated &&
                    (a.isLikelyCommand || !config_.terminal.showOnlyForCommands)) {
                    const std::size_t at = append(terminalDescriptor());
                    if (terminalAt_ == kNone) {
                        terminalAt_ = at;
                    }
                }
                return;
            case ActionKind::reminders:
                append(ActionTitles::fixed(FixedAction::reminders, isChineseUI_));
                return;
            case ActionKind::dictionary:
                if (context_.hasDictionaryDefinition && !truncated) {
                    append(ActionTitles::fixed(FixedAction::dictionary, isChineseUI_));
                }
                return;
            case ActionKind::qrCode:
                if (!truncated && !a.urls.empty() && a.characterCount <= kMaxSearchCharacters) {
                    append(ActionTitles::fixed(FixedAction::qrCode, isChineseUI_));
                }
                return;
            case ActionKind::textTransform:
                if (!truncated && !a.isPureURLOrPath && !a.detectedColor && !a.mathResult) {
                    append(ActionTitles::fixed(FixedAction::textTransform, isChineseUI_));
                }
                return;
            case ActionKind::ruvoRule:
                // The non-empty test guards front(). With several domains or addresses only the
                // first becomes the payload.
                if (config_.ecosystem.enableRuvoAction && config_.isActionEnabled(ActionKind::ruvoRule) &&
                    !a.detectedDomainsOrIPs.empty()) {
                    append(ActionTitles::ruvoRule(a.detectedDomainsOrIPs.front(), isChineseUI_));
                }
                return;
            case ActionKind::pallidoSearch:
                // Without a base URL there is nowhere to search, so a blank one hides the button.
                if (!truncated && config_.ecosystem.enablePallidoAction &&
                    config_.isActionEnabled(ActionKind::pallidoSearch) &&
                    !isBlank(config_.ecosystem.pallidoBaseURL)) {
                    append(ActionTitles::fixed(FixedAction::pallidoSearch, isChineseUI_));
                }
                return;
            default:
                return;
        }
    }

    // Tries the candidates from the strongest down and marks the first that fits. Math and colour
    // win whenever their button exists; a link or path also needs isPureURLOrPath, so a link
    // button can be present without being emphasised.
    void emphasise() {
        const TextAnalysis& a = analysis_;
        std::size_t chosen = kNone;
        if (mathAt_ != kNone) {
            chosen = mathAt_;
        } else if (colorAt_ != kNone) {
            chosen = colorAt_;
        } else if (a.isPureURLOrPath && !a.urls.empty() && linkAt_ != kNone) {
            chosen = linkAt_;
        } else if (a.isPureURLOrPath && !a.filePaths.empty() && pathAt_ != kNone) {
            chosen = pathAt_;
        } else if (terminalAt_ != kNone && a.isLikelyCommand) {
            chosen = terminalAt_;
        }
        if (chosen != kNone) {
            list_[chosen].isPrimary = true;
        }
    }

    // The arguments of buildPlan are held by reference or as a view, not copied. The builder must
    // not outlive them; there it is a temporary within one statement.
    const SelectionContext& context_;
    const TextAnalysis& analysis_;
    const AppConfig& config_;
    const bool isChineseUI_;
    const ActionAvailability& availability_;
    const std::string_view translateTarget_;
    std::vector<ActionDescriptor> list_;
    bool spellingAppended_ = false;
    std::optional<bool> hasLetters_;
    std::size_t mathAt_ = kNone;
    std::size_t colorAt_ = kNone;
    std::size_t linkAt_ = kNone;
    std::size_t pathAt_ = kNone;
    std::size_t terminalAt_ = kNone;
};

// Keeps the order and cuts once. With five visible, eight buttons become five and three; a setting
// of 1 is raised to 3.
ActionBarPlan split(std::vector<ActionDescriptor> list, std::int64_t maxVisibleActions) {
    // Raised to the floor before the cast, so a negative setting cannot turn into a huge unsigned
    // count.
    const auto visible = static_cast<std::size_t>(
        maxVisibleActions > kMinVisibleActions ? maxVisibleActions : kMinVisibleActions);
    ActionBarPlan plan;
    if (list.size() <= visible) {
        plan.primaryActions = std::move(list);
        return plan;
    }
    const auto cut = list.begin() + static_cast<std::ptrdiff_t>(visible);
    // The tail is moved out first; the erase then destroys only the moved-from descriptors.
    plan.overflowActions.assign(std::make_move_iterator(cut), std::make_move_iterator(list.end()));
    list.erase(cut, list.end());
    plan.primaryActions = std::move(list);
    return plan;
}

}  // namespace

ActionBarPlan buildPlan(const SelectionContext& context, const AppConfig& config, bool isChineseUI,
                        const ActionAvailability& availability, std::string_view translateTarget) {
    // Blank text never reaches the builder, so not even copy is offered. The one possible button
    // is paste, and it needs an editable field, clipboard text and both settings.
    if (isBlank(context.text)) {
        if (context.isEditable && context.hasClipboardText && config.showPasteInEmptyEditable &&
            config.isActionEnabled(ActionKind::paste)) {
            ActionBarPlan plan;
            plan.primaryActions.push_back(ActionTitles::fixed(FixedAction::primaryPaste, isChineseUI));
            return plan;
        }
        return {};
    }
    std::vector<ActionDescriptor> list =
        PlanBuilder(context, config, isChineseUI, availability, translateTarget).build();
    if (list.empty()) {
        return {};
    }
    return split(std::move(list), config.maxVisibleActions);
}

// Unlike build(), it keeps spelling, math and colour at their places in the user's order,
// emphasises nothing and does not split.
std::vector<ActionDescriptor> previewActions(const AppConfig& config, bool isChineseUI,
                                             const ActionAvailability& availability) {
    std::vector<ActionDescriptor> list;
    list.reserve(config.actionOrder.size() + config.customActions.size());
    std::array<bool, allCases<ActionKind>().size()> listed{};
    for (const ActionPreference& entry : config.actionOrder) {
        const auto index = static_cast<std::size_t>(entry.id);
        // The custom kind is skipped as a whole because each custom action is listed by itself
        // below.
        if (!entry.enabled || entry.id == ActionKind::custom || listed[index]) {
            continue;
        }
        listed[index] = true;
        if (!availability.offers(entry.id)) {
            continue;
        }
        switch (entry.id) {
            case ActionKind::askAI:
                list.push_back(ActionTitles::askAI(config.ai.activeAskAITarget(), isChineseUI));
                break;
            case ActionKind::polish:
                // Previewed as if in an editable field, which brings out the replace or preview
                // hint.
                list.push_back(ActionTitles::polish(config.ai.polish, true, isChineseUI));
                break;
            case ActionKind::search:
                list.push_back(ActionTitles::search(config.activeSearchEngine(), isChineseUI));
                break;
            case ActionKind::terminal:
                list.push_back(ActionTitles::terminal(config.terminal.app, false, {}, isChineseUI));
                break;
            case ActionKind::ruvoRule:
                list.push_back(ActionTitles::ruvoRule(std::nullopt, isChineseUI));
                break;
            case ActionKind::translate:
                // Taken as text that is not Chinese, so the button names the configured target and
                // not the secondary language.
                list.push_back(ActionTitles::translate(ActionTitles::translateTarget(config.translate, false),
                                                       false, isChineseUI));
                break;
            default:
                if (const auto which = fixedActionFor(entry.id)) {
                    list.push_back(ActionTitles::fixed(*which, isChineseUI));
                }
                break;
        }
    }
    for (const CustomActionConfig& action : config.customActions) {
        if (action.enabled && availability.offers(action)) {
            list.push_back(ActionTitles::custom(action));
        }
    }
    return list;
}

}  // namespace glimmet::ActionRegistry

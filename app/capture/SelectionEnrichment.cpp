/*
 * Chooses the slow lookups a captured selection is worth, runs them and folds the answers into its
 * context. An unset optional in Questions is a lookup not made: questionsFor fills them in, find
 * runs only those, and apply writes the result or reports that nothing changed.
 */
#include "app/capture/SelectionEnrichment.h"

#include <utility>

#include "core/model/ActionKind.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet::SelectionEnrichment {

Questions questionsFor(const TextAnalysis& analysis, const AppConfig& config, bool isEditable,
                       const AppCompatMatrix::AppCompatProfile& profile, bool fromClipboard,
                       std::optional<std::int32_t> pid, const std::optional<std::string>& bundleID) {
    Questions questions;
    if (!isEditable && !profile.supportsCopyOnSelect) {
        // A profile with enableManualAccessibility is probed only for clipboard text, a browser or
        // a JetBrains identity.
        if (fromClipboard || profile.browserFamily || !profile.enableManualAccessibility) {
            questions.probePID = pid;
        } else if (bundleID && utf8::asciiLowercased(*bundleID).starts_with("com.jetbrains.")) {
            questions.probePID = pid;
        }
    }
    const bool scannable = !analysis.isTruncatedForScanning && !analysis.isPureURLOrPath;
    if (scannable && config.isActionEnabled(ActionKind::spelling) && analysis.singleWord) {
        const auto length = unicode::graphemeCount(*analysis.singleWord);
        // Counted in graphemes, both ends included: "cat" is asked about, "ab" is not.
        if (length >= 3 && length <= 40) {
            questions.candidateWord = analysis.singleWord;
        }
    }
    // Without editable text the word stays only a candidate, which find uses once Cut proves
    // enabled.
    questions.editableWord = isEditable ? questions.candidateWord : std::nullopt;
    if (scannable && config.isActionEnabled(ActionKind::dictionary)) {
        const auto length = unicode::graphemeCountUpTo(analysis.trimmedText, 80);
        if (length >= 1 && length <= 80) {
            questions.dictionaryText = analysis.trimmedText;
        }
    }
    return questions;
}

std::optional<Found> find(const Questions& questions, std::int32_t selfPID, CaptureEnvironment& environment,
                          DictionaryLookup& dictionary, SpellChecker& spelling,
                          const CancellationToken& token) {
    if (token.isCancelled()) {
        return std::nullopt;
    }
    Found found;
    // A menu that gives no answer counts as Cut not enabled.
    if (questions.probePID && *questions.probePID != selfPID) {
        found.cutEnabled = environment.isCutMenuItemEnabled(*questions.probePID).value_or(false);
    }
    found.hasDefinition = questions.dictionaryText && dictionary.hasDefinition(*questions.dictionaryText);
    // Checked again because the lookups above may take time; spelling is the last one and runs to
    // its end.
    if (token.isCancelled()) {
        return std::nullopt;
    }
    if (questions.editableWord) {
        found.suggestions = spelling.suggestions(*questions.editableWord);
    } else if (found.cutEnabled && questions.candidateWord) {
        found.suggestions = spelling.suggestions(*questions.candidateWord);
    }
    return found;
}

bool apply(SelectionContext& context, Found found) {
    if (found.suggestions.size() > 3) {
        found.suggestions.resize(3);
    }
    // An enabled Cut is a change in itself, even with no suggestions. Without one, empty findings
    // leave the context untouched.
    if (found.cutEnabled) {
        context.isEditable = true;
    } else if (found.suggestions.empty() && !found.hasDefinition) {
        return false;
    }
    context.spellingSuggestions = std::move(found.suggestions);
    context.hasDictionaryDefinition = found.hasDefinition;
    return true;
}

}  // namespace glimmet::SelectionEnrichment

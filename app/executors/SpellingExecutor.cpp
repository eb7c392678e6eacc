/*
 * Finds a correction for the selected word and puts it in the word's place. A correction that is
 * already at hand is used directly; otherwise the checker is asked on the spelling queue and the
 * answer returns through the scheduler. Both ways meet in one replacing step, which tries the
 * accessibility write first and falls back to pasting when there is no such write or it reports
 * failure. Callbacks that come back later hold a weak reference to a liveness token and do nothing
 * once the executor is gone, so in that case the completion is never called.
 */
#include "app/executors/SpellingExecutor.h"

#include <algorithm>

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/SelectionKeyDestination.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// Accepts one word with at least one letter: "teh" passes, "a" is too short, "1234" has no letter
// and "two words" contains a blank. Length is counted in graphemes, so an accented letter made of
// two code points counts once.
bool spellingIsCandidateWord(std::string_view word) {
    const std::size_t length = unicode::graphemeCountUpTo(word, SpellingExecutor::maximumWordLength);
    if (length < SpellingExecutor::minimumWordLength || length > SpellingExecutor::maximumWordLength) {
        return false;
    }
    bool hasLetter = false;
    std::size_t offset = 0;
    while (offset < word.size()) {
        // Advances the offset past the decoded character, which is what moves the loop on.
        const char32_t scalar = utf8::decodeNext(word, offset);
        if (unicode::isWhitespaceOrNewline(scalar)) {
            return false;
        }
        hasLetter = hasLetter || unicode::isAlphabetic(scalar);
    }
    return hasLetter;
}

}  // namespace

// Moving the ports moves the write function but only rebinds the references; the services stay
// with the caller.
SpellingExecutor::SpellingExecutor(Ports ports) : ports_(std::move(ports)) {}

std::vector<std::string> SpellingExecutor::suggestions(SpellChecker& spellChecker, std::string_view text) {
    // Repaired before trimming, so that everything after this, the checker included, sees
    // well-formed UTF-8.
    const std::string valid = utf8::repaired(text);
    const std::string word(unicode::trimWhitespaceAndNewlines(valid));
    std::vector<std::string> taken;
    // The checks on the word come first, so the checker is not asked about text that cannot be a
    // single word.
    if (!spellingIsCandidateWord(word) || !spellChecker.isMisspelledWord(word)) {
        return taken;
    }
    for (const std::string& guess : spellChecker.suggestions(word)) {
        const std::string repaired = utf8::repaired(guess);
        // A view into `repaired`, which therefore has its own variable; the text is copied when it
        // is taken.
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(repaired);
        // For "teh", the guesses "teh", "the", "the " and "ten" leave "the" and "ten": the word
        // itself and repeats are dropped after trimming, and the checker's order is kept.
        if (trimmed.empty() || trimmed == word || std::ranges::find(taken, trimmed) != taken.end()) {
            continue;
        }
        taken.emplace_back(trimmed);
        if (taken.size() == maximumSuggestions) {
            break;
        }
    }
    return taken;
}

void SpellingExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    // A blank candidate becomes nullopt, so an empty payload does not block the next source.
    const auto usable = [](const std::optional<std::string>& candidate) -> std::optional<std::string> {
        return candidate ? unicode::trimmedNonBlank(utf8::repaired(*candidate)) : std::nullopt;
    };
    std::optional<std::string> replacement = usable(request.action.payload);
    if (!replacement && !context.spellingSuggestions.empty()) {
        replacement = usable(context.spellingSuggestions.front());
    }
    if (replacement) {
        replaceWith(request, std::move(replacement), std::move(completion));
        return;
    }
    // The job touches only the checker and the scheduler, which outlive the queue.
    ports_.spellingQueue.async([this, &checker = ports_.spellChecker, &scheduler = ports_.scheduler,
                                alive = std::weak_ptr<int>(alive_), request, usable,
                                completion = std::move(completion)]() mutable {
        // The static function needs no executor, so it can run on the queue even when the executor
        // has been destroyed meanwhile.
        const std::vector<std::string> computed = suggestions(checker, request.context.text);
        std::optional<std::string> guess =
            computed.empty() ? std::nullopt : usable(std::optional<std::string>(computed.front()));
        // An empty guess is posted too, since replaceWith is what reports that nothing was found.
        scheduler.post(
            [this, alive, request, guess = std::move(guess), completion = std::move(completion)]() mutable {
                // Checked in the posted task, before the first use of `this`.
                if (!alive.expired()) {
                    replaceWith(request, std::move(guess), std::move(completion));
                }
            });
    });
}

void SpellingExecutor::replaceWith(const ActionExecutionRequest& request,
                                   std::optional<std::string> replacement, Completion completion) {
    const SelectionContext& context = request.context;
    const ExecutorLanguage language(request.config);
    // The one place where a missing suggestion is reported, once the sources before it have given
    // nothing.
    if (!replacement) {
        completion(ActionExecutionResult::failure(
            language.pick("暂无可用的拼写替换建议", "There is no spelling suggestion to replace it with")));
        return;
    }
    const std::string message = language.pick("已替换为", "Replaced with ") + language.quoted(*replacement);
    const bool haptic = request.config.hapticFeedbackEnabled;
    // The write function may be unset, and calling an empty one would throw.
    if (!ports_.replaceSelection) {
        paste(context, *replacement, haptic, message, language, std::move(completion));
        return;
    }
    // The context and the replacement are copied into the callback, because the request is only a
    // reference and the write answers later.
    ports_.replaceSelection(
        *replacement, context.sourcePID, context.sourceBundleID,
        [this, alive = std::weak_ptr<int>(alive_), context, replacement = *replacement, haptic, message,
         language, completion = std::move(completion)](bool written) mutable {
            if (alive.expired()) {
                return;
            }
            if (written) {
                HapticFeedback::performIfEnabled(ports_.haptic, haptic);
                completion(ActionExecutionResult::success(message));
                return;
            }
            // Nothing has been completed so far, so the paste takes over the completion and
            // reports the outcome itself.
            paste(context, replacement, haptic, message, language, std::move(completion));
        });
}

void SpellingExecutor::paste(const SelectionContext& context, const std::string& replacement, bool haptic,
                             const std::string& message, const ExecutorLanguage& language,
                             Completion completion) {
    // Tested before the clipboard is touched, so a place that takes no paste key leaves its
    // content alone.
    if (!context.takesClipboardKeys) {
        completion(ActionExecutionResult::failure(language.pick("此处无法粘贴", "Nothing can be pasted here"))
                       .withNotice());
        return;
    }
    std::weak_ptr<int> alive = alive_;
    // The spelling queue and the write took their time: the key asks again who is in front.
    ports_.transientPaste.paste(
        replacement, keyDestinationOf(context), SyntheticKeyProfile{}, false,
        [this, alive, haptic, message, language,
         completion = std::move(completion)](TransientPaste::Outcome outcome) {
            if (alive.expired()) {
                return;
            }
            // Each outcome that rules out a paste has its own message and returns, so the
            // completion runs once; what is left after these tests counts as success.
            if (outcome == TransientPaste::Outcome::notWritten) {
                completion(ActionExecutionResult::failure(clipboardWriteFailedMessage(language)));
                return;
            }
            if (outcome == TransientPaste::Outcome::managerRuns) {
                completion(
                    ActionExecutionResult::failure(clipboardManagerRunsMessage(language)).withNotice());
                return;
            }
            if (outcome == TransientPaste::Outcome::noKey) {
                completion(
                    ActionExecutionResult::failure(anotherProgramInFrontMessage(language)).withNotice());
                return;
            }
            // Whether the program took the paste cannot be told.
            HapticFeedback::performIfEnabled(ports_.haptic, haptic);
            completion(ActionExecutionResult::success(message));
        });
}

}  // namespace glimmet

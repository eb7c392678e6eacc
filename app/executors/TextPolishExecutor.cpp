/*
 * Polishes text by sending it to a chat model under a system prompt built from the chosen style
 * and the settings. Both request paths first go through one preparation step, which rejects blank
 * text and copies what the job needs; the job then resolves the endpoint, asks the model and
 * removes a wrapping code fence. The action path takes the style from the action or the settings
 * and delivers the result to the clipboard or as bubble content. Errors become text in the
 * interface language along the way, and a connection can be warmed up separately beforehand.
 */
#include "app/executors/TextPolishExecutor.h"

#include "app/chat/AIChatError.h"
#include "app/executors/AIResult.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

constexpr std::string_view fenceMarker = "```";

// Gives the first paragraph of the system prompt for a style. The fixed texts are literals, but
// the custom one is assembled in `custom` and returned as a view into it, so the caller's string
// must outlive the use of the result.
std::string_view polishOpening(PolishStyle style, std::string_view customPrompt, std::string& custom) {
    switch (style) {
        case PolishStyle::natural:
            return "Polish the user's text so it reads smoothly, naturally, and idiomatically while fixing "
                   "grammar "
                   "and awkward phrasing. Keep a clear, approachable tone.";
        case PolishStyle::professional:
            return "Rewrite the user's text in a clear, polished, professional business tone suitable for "
                   "workplace "
                   "emails, proposals, or reports. Maintain politeness, precision, and authority.";
        case PolishStyle::concise:
            return "Refine and tighten the user's text to be concise, direct, and impactful. Remove "
                   "redundancy, "
                   "filler words, and verbosity without omitting any key facts or intent.";
        case PolishStyle::academic:
            return "Refine the user's text into formal, rigorous, objective academic prose with precise "
                   "vocabulary "
                   "and strong logical flow. Avoid colloquialisms and casual contractions.";
        case PolishStyle::proofread:
            return "Strictly proofread the user's text for spelling, punctuation, grammar, and clear "
                   "word-choice "
                   "mistakes. Make only minimal necessary edits and keep the original wording, rhythm, and "
                   "voice "
                   "intact.";
        case PolishStyle::custom: {
            const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(customPrompt);
            // A custom style with no instructions falls back to a general polishing request, so
            // the model is never sent an empty set of instructions.
            if (trimmed.empty()) {
                return "Polish the user's text so it reads smoothly, naturally, and clearly while fixing "
                       "grammar and "
                       "awkward phrasing.";
            }
            custom = "Polish and rewrite the user's text following these custom instructions:\n" +
                     std::string(trimmed);
            return custom;
        }
    }
    return {};
}

}  // namespace

TextPolishExecutor::TextPolishExecutor(AIChatService& chat, SerialQueue& worker, Scheduler& scheduler,
                                       Clipboard& general, HapticPerformer& haptic)
    : chat_(chat), runner_(worker, scheduler), general_(general), haptic_(haptic) {}

// Joins the style's opening, the rules on preserving content, the optional language rule and the
// demand for bare output, in that order. The output rule is only a request to the model;
// unwrapCodeFence handles an answer that is fenced all the same.
std::string TextPolishExecutor::buildSystemPrompt(PolishStyle style, std::string_view customPrompt,
                                                  bool preserveLanguage) {
    // Backs the view that polishOpening may return; the prompt copies it at once, before anything
    // is appended.
    std::string custom;
    std::string prompt(polishOpening(style, customPrompt, custom));
    prompt +=
        "\n\nRequirements:\n- Preserve the original meaning, intent, paragraph structure, line breaks, "
        "lists, and "
        "inline formatting (such as code identifiers, URLs, and Markdown syntax).";
    if (preserveLanguage) {
        prompt += "\n- Keep the exact same language as the original text; do not translate it.";
    }
    prompt +=
        "\n- Output ONLY the polished text itself. Do not add any preamble, explanation, commentary, "
        "surrounding "
        "quotation marks, or Markdown code fences.";
    return prompt;
}

std::string TextPolishExecutor::unwrapCodeFence(std::string_view output, std::string_view originalText) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(output);
    const std::string whole(trimmed);
    // Fences in the source mean that fences in the answer may belong to the text, so the answer is
    // only trimmed.
    if (trimmed.empty() || originalText.find(fenceMarker) != std::string_view::npos) {
        return whole;
    }
    // With six characters or fewer the opening and closing markers could be the same backticks:
    // "```" alone both starts and ends with the marker. Counting stops at seven, so a long answer
    // is not measured to its end.
    if (!trimmed.starts_with(fenceMarker) || !trimmed.ends_with(fenceMarker) ||
        unicode::graphemeCountUpTo(trimmed, 7) <= 6) {
        return whole;
    }
    // The whole first line goes, including a language tag after the marker. In
    // "```text\nHello\n```" the line feed is at 7, so the content runs from 8 to 14 and trims to
    // "Hello". A fence on a single line has no such boundary and is left alone.
    const auto lineFeed = trimmed.find('\n');
    if (lineFeed == std::string_view::npos) {
        return whole;
    }
    const std::size_t begin = lineFeed + 1;
    const std::size_t end = trimmed.size() - fenceMarker.size();
    // "```\n```" gives 4 for both bounds, so there is nothing between the fences and the answer is
    // returned as it came.
    if (begin >= end) {
        return whole;
    }
    const std::string_view inner = unicode::trimWhitespaceAndNewlines(trimmed.substr(begin, end - begin));
    // A fence around blank space only is kept too, so a non-blank answer never turns into an empty
    // result.
    return inner.empty() ? whole : std::string(inner);
}

// Without a stated interface language the message is in Chinese.
std::string TextPolishExecutor::errorMessage(const std::exception_ptr& error) {
    return errorMessage(error, true);
}

std::string TextPolishExecutor::errorMessage(const std::exception_ptr& error, bool isChineseUI) {
    return aiFailureMessage(error, isChineseUI, {"文本润色已取消。", "Polishing cancelled."});
}

bool TextPolishExecutor::isChineseUI(std::string_view language) {
    return aiTextsInChinese(language);
}

// The action's payload may name a style by its raw value, with surrounding blanks ignored. A
// missing, blank or unknown name falls back to the default style in the settings.
PolishStyle TextPolishExecutor::polishStyle(const ActionExecutionRequest& request) {
    if (const auto& payload = request.action.payload) {
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(*payload);
        if (!trimmed.empty()) {
            if (const auto style = fromRawValue<PolishStyle>(trimmed)) {
                return *style;
            }
        }
    }
    return request.config.ai.polish.defaultStyle;
}

// Checks and gathers everything a request needs while still on the caller's thread. On blank text
// it calls the completion itself, before returning, and answers nullopt, so a caller must then
// stop without reporting again. The completion is taken by reference so that the caller can still
// move it into the runner on success.
std::optional<TextPolishExecutor::Prepared> TextPolishExecutor::prepare(std::string_view text,
                                                                        std::optional<PolishStyle> style,
                                                                        const AppConfig& config,
                                                                        const PolishCompletion& completion) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        completion(PolishResult::failure(std::make_exception_ptr(AIChatError::emptyInput())));
        return std::nullopt;
    }
    const PolishStyle effective = style.value_or(config.ai.polish.defaultStyle);
    // Holds copies only: the text view and the configuration belong to the caller and may be gone
    // when the job runs.
    return Prepared{
        std::string(trimmed), effective, config.ai.model, config.translate,
        buildSystemPrompt(effective, config.ai.polish.customPrompt, config.ai.polish.preserveLanguage)};
}

void TextPolishExecutor::polishText(std::string_view text, std::optional<PolishStyle> style,
                                    const AppConfig& config, PolishCompletion completion) {
    auto prepared = prepare(text, style, config, completion);
    if (!prepared) {
        return;
    }
    // The job refers to the chat service directly and works on its own copy of the prepared
    // request, so it reads no member of this executor from the worker queue.
    AIChatService& chat = chat_;
    runner_.run<PolishOutput>(
        [&chat, prepared = std::move(*prepared)](const CancellationToken& token) {
            // Resolving the endpoint happens here, as an argument of the call, so a wait for the
            // keyring holds up the worker and not the main thread.
            const ChatCompletionOutput output =
                chat.complete(prepared.systemPrompt, prepared.text,
                              chat.resolveEffectiveConfig(prepared.ai, prepared.translate), token);
            // The source text is passed along because its own fences decide whether the answer's
            // fence may be removed. The style travels with the result, so a caller that gave none
            // learns which one was used.
            return PolishOutput{unwrapCodeFence(output.text, prepared.text), prepared.style,
                                output.modelDisplayName};
        },
        std::move(completion));
}

void TextPolishExecutor::polishStreaming(std::string_view text, std::optional<PolishStyle> style,
                                         const AppConfig& config, PartialHandler onPartial,
                                         PolishCompletion completion) {
    auto prepared = prepare(text, style, config, completion);
    if (!prepared) {
        return;
    }
    AIChatService& chat = chat_;
    AIRequestRunner& runner = runner_;
    runner_.run<PolishOutput>(
        [&chat, &runner, onPartial = std::move(onPartial),
         prepared = std::move(*prepared)](const CancellationToken& token) {
            const ResolvedAIConfig resolved = chat.resolveEffectiveConfig(prepared.ai, prepared.translate);
            // Partial texts carry the resolved configuration's model name, since the output with
            // its display name exists only once the stream has ended.
            const std::string model = resolved.model;
            const ChatCompletionOutput output = chat.completeStreaming(
                prepared.systemPrompt, prepared.text, resolved,
                [&](const std::string& partial) {
                    if (onPartial) {
                        // The handler, text and model are captured by value: the callback runs
                        // later on the main thread, when the stream's own text may have changed or
                        // the job may be over. A null handler is allowed and simply drops the
                        // partial texts.
                        runner.toMain([onPartial, partial, model] { onPartial(partial, model); });
                    }
                },
                token);
            return PolishOutput{unwrapCodeFence(output.text, prepared.text), prepared.style,
                                output.modelDisplayName};
        },
        std::move(completion));
}

// Builds the bubble for either outcome. Success takes style and model from the output; failure has
// no output, so it uses the style that was asked for and looks the model up in the settings.
// Permission to replace the original is passed on only on success, when there is polished text to
// put in its place.
BubbleContent TextPolishExecutor::makeBubbleContent(std::string_view sourceText, PolishStyle style,
                                                    const PolishResult& result, const AppConfig& config,
                                                    bool canReplaceOriginal) const {
    const bool chinese = isChineseUI(config.language);
    BubbleContent content;
    content.kind = BubbleContentKind::polish;
    content.title = chinese ? "Glimmet 文本润色" : "Glimmet Polish";
    content.sourceText = std::string(sourceText);
    if (result.ok()) {
        const PolishOutput& output = *result.value;
        content.subtitle = std::string(displayName(output.style, chinese));
        content.engineTag = output.modelDisplayName;
        content.bodyText = output.polishedText;
        content.polishStyle = output.style;
        content.canReplaceOriginal = canReplaceOriginal;
    } else {
        content.subtitle = std::string(displayName(style, chinese));
        // The variant that does not wait is used because this runs on the main thread, where a
        // pending keyring must not block the interface.
        content.engineTag = chat_.resolveWithoutWaiting(config.ai.model, config.translate).model;
        content.polishStyle = style;
        content.errorMessage = errorMessage(result.error, chinese);
        // Set apart from the message so that the bubble can lead to the AI settings for failures
        // that need them.
        content.errorOpensAISettings = aiFailureNeedsSettings(result.error);
    }
    return content;
}

// Runs the polish action for a selection. Blank text is refused here, in the interface language,
// before a style is chosen. Shift, or a setting that turns the bubble off, sends the result to the
// clipboard; otherwise both success and failure are shown in a bubble.
void TextPolishExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(request.context.text));
    const ExecutorLanguage language(request.config);
    if (trimmed.empty()) {
        completion(
            ActionExecutionResult::failure(AIChatError::emptyInput().description(language.isChinese())));
        return;
    }
    const PolishStyle style = polishStyle(request);
    const bool copy =
        request.modifiers.contains(ActionModifierState::shift) || !request.config.ai.polish.showInlineBubble;
    // Copied because the callback runs after this call has returned, when the request it was given
    // by reference may no longer exist.
    const AppConfig config = request.config;
    const bool canReplace = request.context.isEditable;
    polishText(
        trimmed, style, config,
        [this, copy, config, canReplace, trimmed, style, language, completion](PolishResult result) {
            if (copy) {
                if (!result.ok()) {
                    completion(ActionExecutionResult::failure(
                        errorMessage(result.error, language.isChinese()), aiFailureLogForm(result.error)));
                    return;
                }
                // The text counts as copied only if the clipboard accepted it; a refused write
                // reports its own failure and gives no haptic feedback.
                if (!writePlainText(general_, result.value->polishedText)) {
                    completion(ActionExecutionResult::failure(clipboardWriteFailedMessage(language)));
                    return;
                }
                HapticFeedback::performIfEnabled(haptic_, config.hapticFeedbackEnabled);
                completion(ActionExecutionResult::success(
                    language.pick("已复制润色文本", "Copied the polished text"), true));
                return;
            }
            // A failed polish still opens the bubble, with the error inside, but without haptic
            // feedback.
            if (result.ok()) {
                HapticFeedback::performIfEnabled(haptic_, config.hapticFeedbackEnabled);
            }
            completion(ActionExecutionResult::showBubble(
                makeBubbleContent(trimmed, style, result, config, canReplace)));
        });
}

// Resolves the endpoint without waiting, then asks the limiter, which takes the current time from
// the runner's scheduler, whether a new warm-up is due. The connection itself is opened in a
// detached job, so the caller is not held up and gets no report of the outcome.
void TextPolishExecutor::warmupConnection(const AppConfig& config) {
    const ResolvedAIConfig resolved = chat_.resolveWithoutWaiting(config.ai.model, config.translate);
    if (!warmups_.shouldStart(resolved, runner_.scheduler().now())) {
        return;
    }
    AIChatService& chat = chat_;
    // The base URL is copied into the job, since the resolved configuration is a local that ends
    // with this call.
    runner_.runDetached([&chat, baseURL = resolved.baseURL] { chat.warmupConnection(baseURL); });
}

}  // namespace glimmet

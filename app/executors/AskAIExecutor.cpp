/*
 * Sends the selected text as a question to an AI target: a desktop program, a web page, or the
 * built-in chat whose answer comes back in a bubble or on the clipboard. The text is trimmed and
 * joined to the target's prefix, then the target's launch mode picks the way. Chat calls block, so
 * they run on the worker through the runner, which brings their outcomes to the main thread and
 * drops them once the executor is gone. The URL helpers check an address before it is opened.
 */
#include "app/executors/AskAIExecutor.h"

#include "app/chat/AIChatError.h"
#include "app/executors/AIResult.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/actions/SearchTemplate.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/URLComponents.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

// Replaces both placeholder spellings before an address is parsed, so its parts need searching for
// one text only. Letters and underscores may stand in a URL unescaped.
constexpr std::string_view askMarker = "__GLIMMET_AI_PLACEHOLDER__";
std::string noQuestionText(const ExecutorLanguage& language) {
    return language.pick("没有可提问的文本", "There is no text to ask about");
}

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty text is found at each position and the
// loop would not end.
void replaceAllIn(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool containsPlaceholder(std::string_view text) {
    return text.find(SearchTemplate::placeholder) != std::string_view::npos ||
           text.find(SearchTemplate::mustachePlaceholder) != std::string_view::npos;
}

bool containsMarker(std::string_view text) {
    return text.find(askMarker) != std::string_view::npos;
}

}  // namespace

AskAIExecutor::AskAIExecutor(AIChatService& chat, SerialQueue& worker, Scheduler& scheduler,
                             Clipboard& general, HapticPerformer& haptic, URLOpener& opener,
                             DesktopAIHandOff& handOff)
    : chat_(chat),
      runner_(worker, scheduler),
      general_(general),
      haptic_(haptic),
      opener_(opener),
      handOff_(handOff) {}

// The action's payload may name a target by id. Blanks around the payload are ignored, but the id
// must otherwise match exactly; a missing, blank or unknown id gives the active target.
AskAITargetConfig AskAIExecutor::resolveTarget(const ActionExecutionRequest& request) {
    if (const auto& payload = request.action.payload) {
        const std::string_view id = unicode::trimWhitespaceAndNewlines(*payload);
        if (!id.empty()) {
            for (const AskAITargetConfig& target : request.config.ai.askAI.targets) {
                if (target.id == id) {
                    return target;
                }
            }
        }
    }
    return request.config.ai.activeAskAITarget();
}

// Joins prefix and text with a line break unless the prefix brings its own separator: "Explain:"
// and "x" give "Explain:\nx", while "Explain: " gives "Explain: x". A blank prefix adds nothing,
// and a blank text gives an empty prompt whatever the prefix.
std::string AskAIExecutor::formattedPromptText(std::string_view selectedText, std::string_view promptPrefix) {
    const std::string_view text = unicode::trimWhitespaceAndNewlines(selectedText);
    if (text.empty()) {
        return {};
    }
    const std::string_view prefix = unicode::trimWhitespaceAndNewlines(promptPrefix);
    if (prefix.empty()) {
        return std::string(text);
    }
    // The untrimmed prefix is read here, because trimming has removed the very character asked
    // about. It cannot be empty, as its trimmed form is not.
    const char last = promptPrefix.back();
    if (last == '\n' || last == ' ' || last == '\t') {
        // Keep the prefix's own trailing break or blank; drop only its leading blank lines.
        const auto start = static_cast<std::size_t>(prefix.data() - promptPrefix.data());
        // `prefix` is a view into `promptPrefix`, so the distance between their starts is the
        // number of leading blank bytes: 2 for "\n\nExplain: ", which leaves "Explain: ".
        return std::string(promptPrefix.substr(start)) + std::string(text);
    }
    return std::string(prefix) + "\n" + std::string(text);
}

// Refuses text without a scheme, the three listed schemes in any case, and web addresses without a
// host. Other schemes pass, so a target may open a program's own address. The text is returned as
// given, not rebuilt from its parsed parts.
std::optional<std::string> AskAIExecutor::safeWebURL(std::string_view text) {
    const auto url = URLComponents::parse(text);
    if (!url || !url->scheme) {
        return std::nullopt;
    }
    const std::string scheme = unicode::toLower(*url->scheme);
    if (scheme.empty() || scheme == "javascript" || scheme == "data" || scheme == "file") {
        return std::nullopt;
    }
    if ((scheme == "http" || scheme == "https") && (!url->host || url->host->empty())) {
        return std::nullopt;
    }
    return std::string(text);
}

// Gives the target's page without a question in it, for when the prompt travels on the clipboard.
// The parts that held the placeholder are removed: the query "q=%s&hl=en", with "%s" as the
// placeholder, becomes "hl=en". None for a blank template or an address that fails the check.
std::optional<std::string> AskAIExecutor::placeholderFreeURL(std::string_view templateText) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(templateText);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    if (!containsPlaceholder(trimmed)) {
        return safeWebURL(trimmed);
    }
    std::string marked(trimmed);
    replaceAllIn(marked, SearchTemplate::mustachePlaceholder, askMarker);
    replaceAllIn(marked, SearchTemplate::placeholder, askMarker);
    if (auto url = URLComponents::parse(marked)) {
        if (url->query) {
            std::string kept;
            std::size_t begin = 0;
            const std::string& query = *url->query;
            // Walks the items between "&" signs. Without a further sign `end` is the query's size,
            // so `begin` passes it and the loop ends: "a=1&&b=2" has 8 bytes, the last `end` is 8
            // and `begin` becomes 9. The empty item in the middle is left out.
            while (begin <= query.size()) {
                const auto end = std::min(query.find('&', begin), query.size());
                const std::string_view item(query.data() + begin, end - begin);
                if (!item.empty() && !containsMarker(item)) {
                    kept += (kept.empty() ? "" : "&") + std::string(item);
                }
                begin = end + 1;
            }
            // Assigned after the loop, since `query` refers to the string replaced here. With no
            // item left the query is removed rather than kept empty.
            url->query = kept.empty() ? std::nullopt : std::optional<std::string>(kept);
        }
        if (containsMarker(url->path)) {
            // The form with its slash goes first, so "/ask/" before the marker becomes "/ask" and
            // not "/ask/"; the second pass takes markers inside a segment.
            replaceAllIn(url->path, "/" + std::string(askMarker), "");
            replaceAllIn(url->path, askMarker, "");
        }
        if (url->fragment && containsMarker(*url->fragment)) {
            replaceAllIn(*url->fragment, askMarker, "");
            if (url->fragment->empty()) {
                url->fragment.reset();
            }
        }
        if (const auto safe = safeWebURL(url->string())) {
            return safe;
        }
    }
    // Reached when the marked address cannot be parsed or its cleaned form is refused. The
    // placeholders are cut from the raw text instead, so here an item such as "q=" keeps its name
    // without a value.
    std::string stripped(trimmed);
    replaceAllIn(stripped, SearchTemplate::mustachePlaceholder, "");
    replaceAllIn(stripped, SearchTemplate::placeholder, "");
    return safeWebURL(stripped);
}

// Without a language the texts are Chinese.
std::string AskAIExecutor::errorMessage(const std::exception_ptr& error) {
    return errorMessage(error, true);
}

std::string AskAIExecutor::errorMessage(const std::exception_ptr& error, bool isChineseUI) {
    return aiFailureMessage(error, isChineseUI, {"AI 问答已取消。", "Ask AI cancelled."});
}

bool AskAIExecutor::isChineseUI(std::string_view language) {
    return aiTextsInChinese(language);
}

// A blank setting means the default prompt, so the chat call does not get an empty one through a
// cleared field.
std::string AskAIExecutor::inlineSystemPrompt(const AppConfig& config) const {
    const std::string_view configured =
        unicode::trimWhitespaceAndNewlines(config.ai.askAI.inlineSystemPrompt);
    return std::string(configured.empty() ? defaultInlineSystemPrompt : configured);
}

// Refuses blank text before any target is looked up. Each way takes over `completion` and answers
// through it, at once or later.
void AskAIExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(request.context.text));
    const ExecutorLanguage language(request.config);
    if (trimmed.empty()) {
        completion(ActionExecutionResult::failure(noQuestionText(language)));
        return;
    }
    const AskAITargetConfig target = resolveTarget(request);
    const std::string prompt = formattedPromptText(trimmed, target.promptPrefix);
    if (prompt.empty()) {
        completion(ActionExecutionResult::failure(noQuestionText(language)));
        return;
    }
    switch (target.launchMode) {
        case AskAILaunchMode::desktopApp:
            // The hand-off shares the token of the chat requests now running, so cancelling those
            // through the runner cancels it too.
            handOff_.handOff(prompt, target, request, runner_.currentToken(), std::move(completion));
            return;
        case AskAILaunchMode::webURL:
            completeHandOff(opener_, openWebTarget(prompt, target, request), std::move(completion));
            return;
        case AskAILaunchMode::inlineAPI:
            answerInline(trimmed, prompt, target, request, std::move(completion));
            return;
    }
}

// Returns a finished result when there is nothing to open, or a hand-off carrying the address and
// the answers for both outcomes, which completeHandOff() turns into the one completion.
ResultOrHandOff AskAIExecutor::openWebTarget(const std::string& prompt, const AskAITargetConfig& target,
                                             const ActionExecutionRequest& request) {
    const ExecutorLanguage language(request.config);
    const std::string name = target.displayName(language.isChinese());
    const auto succeed = [&](std::string message) {
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        return ActionExecutionResult::success(std::move(message), true);
    };
    // Checked before the template, so the question can be copied even for a target that has no
    // page address.
    if (request.modifiers.contains(ActionModifierState::option)) {
        if (!writePlainText(general_, prompt)) {
            return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
        }
        return succeed(language.pick("已复制提问文本", "Copied the question"));
    }
    const std::string_view templateText = unicode::trimWhitespaceAndNewlines(target.urlTemplate);
    if (templateText.empty()) {
        return ActionExecutionResult::failure(
            language.pick("未配置 " + name + " 的网页链接模板，请在「AI 助手」中检查设置",
                          name + " has no page address template: check it on the AI Assistant page"));
    }
    const ActionExecutionResult browserRefused = ActionExecutionResult::failure(
        language.pick("无法打开浏览器访问 " + name, "The browser could not be opened for " + name));
    // The limit counts the prompt's bytes before it is put into the address. A longer prompt takes
    // the clipboard way below, as does a template without a placeholder.
    if (containsPlaceholder(templateText) && prompt.size() <= maxPromptBytesInURL) {
        // A rendered template is held to the same safety rule as any other URL we open: an
        // imported setting must not smuggle in a script or data URL.
        std::optional<std::string> url = SearchTemplate::render(templateText, prompt);
        if (url) {
            url = safeWebURL(*url);
        }
        if (!url) {
            return ActionExecutionResult::failure(language.pick(
                "AI 网页模板无效（" + name + "）", "The page template of " + name + " is not valid"));
        }
        // The feedback goes along to be given later, because whether the browser takes the address
        // is not yet known.
        return URLHandOff{
            *url,
            ActionExecutionResult::success(language.pick("已在 " + name + " 打开", "Opened " + name), true),
            browserRefused, HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
    }
    const auto url = placeholderFreeURL(templateText);
    if (!url) {
        return ActionExecutionResult::failure(language.pick("AI 网页链接无效（" + name + "）",
                                                            "The page address of " + name + " is not valid"));
    }
    // Copied first, so the text stays at hand even when the page cannot be opened.
    if (!writePlainText(general_, prompt)) {
        return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
    }
    return URLHandOff{*url,
                      ActionExecutionResult::success(
                          language.pick("已打开 " + name + " 并复制文本，直接 Ctrl+V 粘贴",
                                        "Opened " + name + " and copied the text: paste it with Ctrl+V"),
                          true),
                      browserRefused, HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

// Asks the chat on the worker and returns at once. With Shift the answer goes to the clipboard and
// a failure is reported as one; without it, answer and failure alike are shown in a bubble.
void AskAIExecutor::answerInline(const std::string& text, const std::string& prompt,
                                 const AskAITargetConfig& target, const ActionExecutionRequest& request,
                                 Completion completion) {
    const std::string systemPrompt = inlineSystemPrompt(request.config);
    const bool copy = request.modifiers.contains(ActionModifierState::shift);
    // Copied, like the other captured values, because the request may be gone when the outcome
    // arrives.
    const AppConfig config = request.config;
    const bool canReplace = request.context.isEditable;
    // The work captures the service and not `this`, as it may still run after the executor is
    // destroyed; the service must therefore outlive the worker's calls. The completion may use
    // `this`, since the runner is a member and drops outcomes once it is gone.
    AIChatService& chat = chat_;
    runner_.run<ChatCompletionOutput>(
        [&chat, systemPrompt, prompt, ai = config.ai.model,
         translate = config.translate](const CancellationToken& token) {
            // Here, not on the main thread: resolving may wait for the keyring.
            return chat.complete(systemPrompt, prompt, chat.resolveEffectiveConfig(ai, translate), token);
        },
        [this, copy, config, canReplace, text, target,
         completion = std::move(completion)](AnswerResult result) {
            if (copy) {
                const ExecutorLanguage language(config);
                if (!result.ok()) {
                    // The log form travels with the user text, so a server's reply quoted to the
                    // user stays out of the log.
                    completion(ActionExecutionResult::failure(
                        errorMessage(result.error, language.isChinese()), aiFailureLogForm(result.error)));
                    return;
                }
                if (!writePlainText(general_, result.value->text)) {
                    completion(ActionExecutionResult::failure(clipboardWriteFailedMessage(language)));
                    return;
                }
                HapticFeedback::performIfEnabled(haptic_, config.hapticFeedbackEnabled);
                completion(ActionExecutionResult::success(
                    language.pick("已复制 AI 回答", "Copied the AI answer"), true));
                return;
            }
            // A failed request still opens the bubble, with the error in it, but gives no haptic
            // feedback.
            if (result.ok()) {
                HapticFeedback::performIfEnabled(haptic_, config.hapticFeedbackEnabled);
            }
            completion(ActionExecutionResult::showBubble(
                makeBubbleContent(text, target, std::move(result), config, canReplace)));
        });
}

// The same question with its answer arriving piece by piece, for a caller that shows it itself. A
// blank text fails with the empty-input error before this method returns, so `completion` must be
// ready for a direct call.
void AskAIExecutor::askInlineStreaming(std::string_view selectedText, const AskAITargetConfig& target,
                                       const AppConfig& config, PartialHandler onPartial,
                                       AnswerCompletion completion) {
    const std::string prompt = formattedPromptText(selectedText, target.promptPrefix);
    if (prompt.empty()) {
        completion(AnswerResult::failure(std::make_exception_ptr(AIChatError::emptyInput())));
        return;
    }
    const std::string systemPrompt = inlineSystemPrompt(config);
    AIChatService& chat = chat_;
    AIRequestRunner& runner = runner_;
    runner_.run<ChatCompletionOutput>(
        [&chat, &runner, systemPrompt, prompt, ai = config.ai.model, translate = config.translate,
         onPartial = std::move(onPartial)](const CancellationToken& token) {
            const ResolvedAIConfig resolved = chat.resolveEffectiveConfig(ai, translate);
            return chat.completeStreaming(
                systemPrompt, prompt, resolved,
                [&](const std::string& partial) {
                    // Called on the worker, so the text is copied and posted to the main thread,
                    // along with the model's name for the display. A caller without a handler gets
                    // just the final outcome.
                    if (onPartial) {
                        runner.toMain(
                            [onPartial, partial, model = resolved.model] { onPartial(partial, model); });
                    }
                },
                token);
        },
        std::move(completion));
}

// Fills the bubble from either outcome. `result` is taken by value so a long answer can be moved
// into the bubble.
BubbleContent AskAIExecutor::makeBubbleContent(std::string_view sourceText, const AskAITargetConfig& target,
                                               AnswerResult result, const AppConfig& config,
                                               bool canReplaceOriginal) const {
    const bool chinese = isChineseUI(config.language);
    BubbleContent content;
    content.kind = BubbleContentKind::aiAnswer;
    content.title = chinese ? "Glimmet AI 问答" : "Glimmet Ask AI";
    // Held in a variable of its own because `name` is a view into it. A blank display name falls
    // back to a general subtitle.
    const std::string shown = target.displayName(chinese);
    const std::string_view name = unicode::trimWhitespaceAndNewlines(shown);
    content.subtitle = !name.empty() ? std::string(name) : (chinese ? "内置 API 问答" : "Inline AI");
    content.sourceText = std::string(sourceText);
    if (result.ok()) {
        content.engineTag = result.value->modelDisplayName;
        content.bodyText = std::move(result.value->text);
        // Replacing is offered with an answer alone; a failure leaves the field at its default.
        content.canReplaceOriginal = canReplaceOriginal;
    } else {
        // A failed request names no model, so the configured one is shown. It is resolved without
        // waiting, as this is built on the main thread, where a wait for the keyring would block
        // the interface.
        content.engineTag = chat_.resolveWithoutWaiting(config.ai.model, config.translate).model;
        content.errorMessage = errorMessage(result.error, chinese);
        content.errorOpensAISettings = aiFailureNeedsSettings(result.error);
    }
    return content;
}

// Prepares the connection ahead of a question. The limiter records a start when it agrees, so its
// yes must be followed by the warm-up, or that address stays blocked for 15 seconds for nothing.
void AskAIExecutor::warmupConnection(const AppConfig& config) {
    const ResolvedAIConfig resolved = chat_.resolveWithoutWaiting(config.ai.model, config.translate);
    if (!warmups_.shouldStart(resolved, runner_.scheduler().now())) {
        return;
    }
    AIChatService& chat = chat_;
    // Detached, so an error is swallowed and nobody waits for it: a later question makes its own
    // request either way.
    runner_.runDetached([&chat, baseURL = resolved.baseURL] { chat.warmupConnection(baseURL); });
}

}  // namespace glimmet

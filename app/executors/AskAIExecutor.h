#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/AIChatService.h"
#include "app/executors/AIRequestRunner.h"
#include "app/executors/AIWarmupLimiter.h"
#include "app/executors/ActionExecutor.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/executors/URLHandOff.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/URLOpener.h"
#include "core/config/AskAITargetConfig.h"

namespace glimmet {

// Hands the selection, behind a target's prompt prefix, to an AI: a web page, the configured
// chat endpoint answering inline, or a desktop AI application. Main thread; model requests run on
// the worker queue.
class AskAIExecutor final : public ActionExecutor {
  public:
    using AnswerResult = AIResult<ChatCompletionOutput>;
    using AnswerCompletion = std::function<void(AnswerResult)>;
    using PartialHandler = std::function<void(const std::string& text, const std::string& model)>;

    static constexpr std::size_t maxPromptBytesInURL = 1800;
    static constexpr std::string_view defaultInlineSystemPrompt =
        "You are a concise, accurate, and helpful AI assistant. Respond in the same language as the user's "
        "input "
        "unless instructed otherwise. Be direct, clear, and well-structured.";

    AskAIExecutor(AIChatService& chat, SerialQueue& worker, Scheduler& scheduler, Clipboard& general,
                  HapticPerformer& haptic, URLOpener& opener, DesktopAIHandOff& handOff);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::askAI}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The inline answer streamed; an empty prompt fails with AIChatError::emptyInput and sends nothing.
    void askInlineStreaming(std::string_view selectedText, const AskAITargetConfig& target,
                            const AppConfig& config, PartialHandler onPartial, AnswerCompletion completion);

    BubbleContent makeBubbleContent(std::string_view sourceText, const AskAITargetConfig& target,
                                    AnswerResult result, const AppConfig& config,
                                    bool canReplaceOriginal) const;

    static AskAITargetConfig resolveTarget(const ActionExecutionRequest& request);
    static std::string formattedPromptText(std::string_view selectedText, std::string_view promptPrefix);
    void warmupConnection(const AppConfig& config);
    // Ends the requests and hand-offs in flight; their completions report the cancellation.
    void cancel() { runner_.cancelAll(); }

    static std::string errorMessage(const std::exception_ptr& error);
    static std::string errorMessage(const std::exception_ptr& error, bool isChineseUI);
    static bool isChineseUI(std::string_view language);

    // A web URL without the placeholders: query items, path segments and fragment text that held
    // one are dropped.
    static std::optional<std::string> placeholderFreeURL(std::string_view templateText);
    // Refuses what a settings file must never make us open: no scheme, "javascript:", "data:",
    // "file:", and http(s) without a host.
    static std::optional<std::string> safeWebURL(std::string_view text);

  private:
    ResultOrHandOff openWebTarget(const std::string& prompt, const AskAITargetConfig& target,
                                  const ActionExecutionRequest& request);
    void answerInline(const std::string& text, const std::string& prompt, const AskAITargetConfig& target,
                      const ActionExecutionRequest& request, Completion completion);
    std::string inlineSystemPrompt(const AppConfig& config) const;

    AIChatService& chat_;
    AIRequestRunner runner_;
    Clipboard& general_;
    HapticPerformer& haptic_;
    URLOpener& opener_;
    DesktopAIHandOff& handOff_;
    AIWarmupLimiter warmups_;
};

}  // namespace glimmet

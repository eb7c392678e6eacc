#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/AIChatService.h"
#include "app/executors/AIRequestRunner.h"
#include "app/executors/AIWarmupLimiter.h"
#include "app/executors/ActionExecutor.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"

namespace glimmet {

// Rewrites the selection with an AI model in one of the polish styles, into the result bubble or
// onto the clipboard. Main thread; the model requests run on the worker queue.
class TextPolishExecutor final : public ActionExecutor {
  public:
    struct PolishOutput {
        std::string polishedText;
        PolishStyle style = PolishStyle::natural;
        std::string modelDisplayName;
        bool operator==(const PolishOutput&) const = default;
    };
    using PolishResult = AIResult<PolishOutput>;
    using PolishCompletion = std::function<void(PolishResult)>;
    // The answer shown so far and the model it comes from; main thread.
    using PartialHandler = std::function<void(const std::string& text, const std::string& model)>;

    TextPolishExecutor(AIChatService& chat, SerialQueue& worker, Scheduler& scheduler, Clipboard& general,
                       HapticPerformer& haptic);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::polish}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // A finished polish; blank text fails with AIChatError::emptyInput and sends nothing.
    void polishText(std::string_view text, std::optional<PolishStyle> style, const AppConfig& config,
                    PolishCompletion completion);
    // The same streamed: every partial text goes to `onPartial`; only the final one is unfenced.
    void polishStreaming(std::string_view text, std::optional<PolishStyle> style, const AppConfig& config,
                         PartialHandler onPartial, PolishCompletion completion);

    BubbleContent makeBubbleContent(std::string_view sourceText, PolishStyle style,
                                    const PolishResult& result, const AppConfig& config,
                                    bool canReplaceOriginal) const;

    // Opens the endpoint's connection ahead of a request; at most once per base URL in 15 s.
    void warmupConnection(const AppConfig& config);
    // Ends the requests in flight; their completions report the cancellation.
    void cancel() { runner_.cancelAll(); }

    static std::string buildSystemPrompt(PolishStyle style, std::string_view customPrompt,
                                         bool preserveLanguage);
    // Drops a Markdown code fence the model wrapped its whole answer in, unless the text that was
    // polished had fences of its own.
    static std::string unwrapCodeFence(std::string_view output, std::string_view originalText);
    static std::string errorMessage(const std::exception_ptr& error);
    static std::string errorMessage(const std::exception_ptr& error, bool isChineseUI);
    static bool isChineseUI(std::string_view language);
    static PolishStyle polishStyle(const ActionExecutionRequest& request);

  private:
    // The endpoint is resolved in the request's job: resolving may wait for the keyring.
    struct Prepared {
        std::string text;
        PolishStyle style;
        AIModelConfig ai;
        TranslateConfig translate;
        std::string systemPrompt;
    };
    std::optional<Prepared> prepare(std::string_view text, std::optional<PolishStyle> style,
                                    const AppConfig& config, const PolishCompletion& completion);

    AIChatService& chat_;
    AIRequestRunner runner_;
    Clipboard& general_;
    HapticPerformer& haptic_;
    AIWarmupLimiter warmups_;
};

}  // namespace glimmet

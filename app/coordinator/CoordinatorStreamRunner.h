#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/coordinator/StreamedActionRunner.h"
#include "app/coordinator/StreamingBubbleCoalescer.h"
#include "app/executors/AskAIExecutor.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/executors/TranslateExecutor.h"
#include "app/platform/Scheduler.h"
#include "app/translation/LanguageDetector.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// The coordinator's streamed runs: translation, polish and the inline AI answer stream into the
// result bubble through a coalescer; a polish can also go straight over the selection. One run at
// a time; a cancelled run leaves nothing in the bubble, on the capsule or in the log. Main thread.
class CoordinatorStreamRunner final : public StreamedActionRunner {
  public:
    using PartialHandler = std::function<void(const std::string& text, const std::string& engineName)>;

    // The engines as the runner uses them; the real ones are the executors' streaming calls.
    struct Services {
        std::function<LanguageDetector::Resolution(const std::string& text, const TranslateConfig&,
                                                   const std::optional<std::string>& explicitTarget)>
            resolveLanguages;
        std::function<void(const std::string& text, const TranslateConfig&,
                           const std::optional<std::string>& explicitTarget, PartialHandler,
                           TranslateExecutor::ResultHandler, const CancellationToken&)>
            translateStreaming;
        std::function<void(const std::string& text, PolishStyle, const AppConfig&, PartialHandler,
                           TextPolishExecutor::PolishCompletion)>
            polishStreaming;
        std::function<void(const std::string& text, PolishStyle, const AppConfig&,
                           TextPolishExecutor::PolishCompletion)>
            polishText;
        std::function<void(const std::string& text, const AskAITargetConfig&, const AppConfig&,
                           PartialHandler, AskAIExecutor::AnswerCompletion)>
            askInlineStreaming;
        // Ends the AI requests in flight (their completions report the cancellation).
        std::function<void()> cancelAIRequests;
        // The model the AI settings resolve to (possibly empty).
        std::function<std::string(const AppConfig&)> resolvedModel;
        // The localised text of a key, for the stored interface language or the one given.
        std::function<std::string(std::string_view key, std::optional<std::string_view> language)> localize;
    };

    static constexpr Scheduler::Duration failureMarkDuration = std::chrono::milliseconds(700);

    CoordinatorStreamRunner(Scheduler& scheduler, Services services);
    ~CoordinatorStreamRunner() override;
    CoordinatorStreamRunner(const CoordinatorStreamRunner&) = delete;
    CoordinatorStreamRunner& operator=(const CoordinatorStreamRunner&) = delete;

    void attach(CoordinatorHooks hooks) override { hooks_ = std::move(hooks); }
    void runInlineTranslation(const SelectionContext& context,
                              const std::optional<std::string>& explicitTarget, const std::string& actionID,
                              bool presentNewBubble) override;
    void runInlinePolish(const SelectionContext& context, PolishStyle style, const std::string& actionID,
                         bool presentNewBubble) override;
    void runPolishAutoReplace(const ActionDescriptor& descriptor, const SelectionContext& context,
                              PolishStyle style) override;
    void runInlineAskAI(const SelectionContext& context, const AskAITargetConfig& target,
                        const std::string& actionID, bool presentNewBubble) override;
    void cancel() override;

    bool isRunning() const { return current_ != nullptr; }

    // The text that is sent: trimmed, unless only white space remains.
    static std::string textToSend(const std::string& selected);

  private:
    struct Run;

    std::shared_ptr<Run> beginRun(const std::string& actionID, bool usesAI,
                                  std::function<void(const std::string&, const std::string&)> onFlush);
    // The flush handler of a streamed run into the bubble opened with `loading`.
    std::function<void(const std::string&, const std::string&)> streamedInto(BubbleContent loading,
                                                                             SelectionContext context);
    PartialHandler partialHandler(const std::shared_ptr<Run>& run);
    // The run is still the current one and was not cancelled.
    bool isLive(const std::shared_ptr<Run>& run) const;
    // The run a completion belongs to, no longer awaited and with its pending flush dropped; none
    // when it is no longer live.
    std::shared_ptr<Run> answeredRun(const std::weak_ptr<Run>& weak);
    // The bubble's content while the answer to `text` is awaited.
    BubbleContent loadingContent(BubbleContentKind kind, std::string_view titleKey,
                                 const std::string& language, std::string subtitle, std::string engineTag,
                                 const std::string& text, const SelectionContext& context) const;
    void openOrUpdate(BubbleContent content, const SelectionContext& context, bool presentNewBubble);
    void updateIfShowing(BubbleContent content);
    bool freshestIsEditable(const SelectionContext& context) const;
    std::int64_t elapsedMilliseconds(const std::shared_ptr<Run>& run, double* unrounded = nullptr) const;
    // The capsule mark after a failure: 0.7 s, then idle, unless the run is cancelled meanwhile.
    void finishWithFailureMark(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run);
    void log(MemoryLogRing::LogLevel level, MemoryLogRing::LogCategory category, std::string message) const;
    std::string localize(std::string_view key, std::optional<std::string_view> language) const;
    std::string modelTag(const AppConfig& config) const;

    Scheduler& scheduler_;
    Services services_;
    CoordinatorHooks hooks_;
    std::shared_ptr<Run> current_;
    std::uint64_t nextRunID_ = 1;
};

}  // namespace glimmet

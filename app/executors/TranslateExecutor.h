#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/executors/ActionExecutor.h"
#include "app/executors/BubbleContent.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/translation/ApertiumTranslationBridge.h"
#include "app/translation/LanguageDetector.h"
#include "app/translation/TranslationLRUCache.h"
#include "app/translation/TranslationProvider.h"
#include "app/translation/TranslationResult.h"
#include "core/config/TranslateConfig.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// The translate action and the one road by which the program translates text: languages resolved,
// the result cache asked first, then exactly the configured engine (no stand-in when it fails).
// Lives on the main thread; the cloud engines block on the engine queue, and their results and
// streamed texts come back through the scheduler.
class TranslateExecutor final : public ActionExecutor {
  public:
    using ResultHandler = std::function<void(TranslationResult)>;
    // The whole translation so far and the engine's label.
    using PartialHandler = std::function<void(const std::string& text, const std::string& engineLabel)>;

    static constexpr Scheduler::Duration warmupInterval = std::chrono::seconds(15);
    static constexpr std::string_view deepLFreeHost = "api-free.deepl.com";
    static constexpr std::string_view deepLPaidHost = "api.deepl.com";

    struct Engines {
        std::shared_ptr<ApertiumTranslationBridge> apple;
        std::shared_ptr<StreamingTranslationProvider> openAICompatible;
        std::shared_ptr<TranslationProvider> deepL;
    };
    // The scheduler must outlive the queues' jobs.
    struct Ports {
        Scheduler& scheduler;
        SerialQueue& engineQueue;
        SerialQueue& warmupQueue;
        Clipboard& general;
        HapticPerformer& haptic;
    };

    TranslateExecutor(Engines engines, std::shared_ptr<TranslationLRUCache> cache,
                      std::shared_ptr<const LanguageDetector> detector, Ports ports);
    ~TranslateExecutor() override;

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::translate}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // Each calls `done` exactly once, possibly before returning (empty text, cache hit), unless the
    // executor goes away first.
    void translateText(const std::string& text, const TranslateConfig& config,
                       const std::optional<std::string>& explicitTarget, ResultHandler done,
                       const CancellationToken& cancellation = {});
    // As translateText; the OpenAI-compatible engine's partial texts reach `onPartial` on the main
    // thread, and a cached answer reaches it once, whole, before `done`.
    void translateStreaming(const std::string& text, const TranslateConfig& config,
                            const std::optional<std::string>& explicitTarget, PartialHandler onPartial,
                            ResultHandler done, const CancellationToken& cancellation = {});

    // A failure's message reads in the interface language (`isChineseUI`).
    BubbleContent makeBubbleContent(const std::string& sourceText, const TranslationResult& result,
                                    const TranslateConfig& config,
                                    const std::optional<std::string>& explicitTarget, bool canReplaceOriginal,
                                    bool isChineseUI = true) const;

    // Starts at most one warm-up of the OpenAI-compatible endpoint per base URL and 15 seconds.
    void warmupConnection(const TranslateConfig& config);
    void clearCache();
    TranslationLRUCache& cache() { return *cache_; }

    // The engine as every page and the bubble name it: its one name, or for the OpenAI-compatible
    // engine the model it uses (`model`: a draft instead of the stored one).
    static std::string engineDisplayName(const TranslateConfig& config, bool isChineseUI,
                                         std::optional<std::string> model = std::nullopt);
    // The user text of a failure, Chinese or in the interface language.
    static std::string errorMessage(const std::exception_ptr& error);
    static std::string errorMessage(const std::exception_ptr& error, bool isChineseUI);
    // A failure that asking again cannot mend, only a change on the translate page.
    static bool needsSettings(const std::exception_ptr& error);
    static std::optional<std::string> explicitTarget(const ActionExecutionRequest& request);
    static TranslationLRUCache::CacheKey makeCacheKey(const std::string& text, const std::string& target,
                                                      const TranslateConfig& config);

  private:
    void translate(const std::string& text, const TranslateConfig& config,
                   const std::optional<std::string>& explicitTarget, PartialHandler onPartial,
                   ResultHandler done, const CancellationToken& cancellation);
    void runCloudEngine(TranslationRequest request, TranslationLRUCache::CacheKey key,
                        PartialHandler onPartial, ResultHandler done, const CancellationToken& cancellation);

    struct Warmup {
        std::string baseURL;
        Scheduler::TimePoint startedAt;
    };

    Engines engines_;
    const std::shared_ptr<TranslationLRUCache> cache_;
    const std::shared_ptr<const LanguageDetector> detector_;
    Ports ports_;
    std::optional<Warmup> lastWarmup_;
    // Results that arrive after the executor is gone are dropped.
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet

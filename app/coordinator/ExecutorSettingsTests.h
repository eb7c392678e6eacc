#pragma once

#include <memory>

#include "app/ai/OpenAIChatClient.h"
#include "app/coordinator/SettingsTestServices.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/executors/TranslateExecutor.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"

namespace glimmet {

// The settings pages' tests on the program's own roads: the translate executor (its cache and
// exactly the configured engine), the AI client for the model list and the connection test, and
// the polish executor's streamed polish. Main thread; the AI client blocks on `aiQueue` and its
// answers come back through the scheduler. Answers that arrive after this object is gone are
// dropped.
class ExecutorSettingsTests final : public SettingsTestServices {
  public:
    struct Parts {
        std::shared_ptr<TranslateExecutor> translate;
        std::shared_ptr<TextPolishExecutor> polish;
        std::shared_ptr<OpenAIChatClient> chat;
        std::shared_ptr<SerialQueue> aiQueue;
    };

    // The scheduler must outlive the queue's jobs.
    ExecutorSettingsTests(Parts parts, Scheduler& scheduler);

    void translateText(const std::string& text, const TranslateConfig& config,
                       const std::optional<std::string>& explicitTarget,
                       std::function<void(TestOutcome<TranslationOutput>)> done) override;
    void fetchAvailableModels(const AIModelConfig& ai, const TranslateConfig& translate,
                              std::function<void(TestOutcome<std::vector<std::string>>)> done) override;
    void testConnection(const AIModelConfig& ai, const TranslateConfig& translate,
                        std::function<void(TestOutcome<ConnectionCheck>)> done) override;
    // The polish executor serves these tests only: a cancelled test ends its requests.
    void polishStreaming(const std::string& text, PolishStyle style, const AppConfig& config,
                         PartialHandler onPartial, std::function<void(TestOutcome<PolishOutput>)> done,
                         const CancellationToken& cancellation) override;

  private:
    Parts parts_;
    Scheduler& scheduler_;
    const std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace glimmet

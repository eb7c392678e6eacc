/*
 * Runs the settings pages' trial requests and turns each answer into a TestOutcome that holds
 * either a value or an error. Translation and polishing go straight to their executors, while the
 * model list and the connection test block on the queue and post their result back. Each callback
 * carries a weak pointer to life_ and asks it before calling on.
 */
#include "app/coordinator/ExecutorSettingsTests.h"

#include <utility>

namespace glimmet {

ExecutorSettingsTests::ExecutorSettingsTests(Parts parts, Scheduler& scheduler)
    : parts_(std::move(parts)), scheduler_(scheduler) {}

void ExecutorSettingsTests::translateText(const std::string& text, const TranslateConfig& config,
                                          const std::optional<std::string>& explicitTarget,
                                          std::function<void(TestOutcome<TranslationOutput>)> done) {
    // The executor answers on the main thread, once.
    parts_.translate->translateText(
        text, config, explicitTarget,
        [life = std::weak_ptr<bool>(life_), done = std::move(done)](TranslationResult result) {
            if (life.expired()) {
                return;
            }
            done({std::move(result.output), std::move(result.error)});
        });
}

void ExecutorSettingsTests::fetchAvailableModels(
    const AIModelConfig& ai, const TranslateConfig& translate,
    std::function<void(TestOutcome<std::vector<std::string>>)> done) {
    // The job holds copies of the client, both configs and the weak pointer and never touches this
    // object, so it may still run after the object is gone.
    parts_.aiQueue->async([chat = parts_.chat, &scheduler = scheduler_, life = std::weak_ptr<bool>(life_), ai,
                           translate, done = std::move(done)]() mutable {
        ModelListResult result = chat->fetchAvailableModels(ai, translate);
        // The weak pointer is asked in the posted call, on the main thread, and not on the queue,
        // so the object cannot go between the check and the answer.
        scheduler.post([life, result = std::move(result), done = std::move(done)]() mutable {
            if (life.expired()) {
                return;
            }
            if (result.ok()) {
                done({std::move(result.models), nullptr});
            } else {
                done({std::nullopt, std::move(result.error)});
            }
        });
    });
}

void ExecutorSettingsTests::testConnection(const AIModelConfig& ai, const TranslateConfig& translate,
                                           std::function<void(TestOutcome<ConnectionCheck>)> done) {
    parts_.aiQueue->async([chat = parts_.chat, &scheduler = scheduler_, life = std::weak_ptr<bool>(life_), ai,
                           translate, done = std::move(done)]() mutable {
        ConnectionTestResult result = chat->testConnection(ai, translate);
        scheduler.post([life, result = std::move(result), done = std::move(done)]() mutable {
            if (life.expired()) {
                return;
            }
            if (result.ok()) {
                done({ConnectionCheck{result.success->model, result.success->latencyMs}, nullptr});
            } else {
                done({std::nullopt, std::move(result.error)});
            }
        });
    });
}

void ExecutorSettingsTests::polishStreaming(const std::string& text, PolishStyle style,
                                            const AppConfig& config, PartialHandler onPartial,
                                            std::function<void(TestOutcome<PolishOutput>)> done,
                                            const CancellationToken& cancellation) {
    const std::weak_ptr<bool> life = life_;
    // Kept until the answer: cancelling meanwhile ends the request on the wire.
    struct Watch {
        CancellationToken::Registration registration;
        bool answered = false;
    };
    // Shared between this method and the answer callback, because the answer may come while
    // polishStreaming() still runs, before there is a registration to keep.
    auto watch = std::make_shared<Watch>();
    parts_.polish->polishStreaming(
        text, style, config,
        [life, onPartial = std::move(onPartial)](const std::string& partial, const std::string& model) {
            // onPartial may be empty; the partial texts are then passed over and only the final
            // answer is reported.
            if (!life.expired() && onPartial) {
                onPartial(partial, model);
            }
        },
        [life, watch, done = std::move(done)](TextPolishExecutor::PolishResult result) {
            watch->answered = true;
            // Let go before the life check, so that the registration ends with the request even
            // when the answer itself is dropped.
            watch->registration = CancellationToken::Registration();
            if (life.expired()) {
                return;
            }
            if (result.ok()) {
                done({PolishOutput{std::move(result.value->polishedText), result.value->style,
                                   std::move(result.value->modelDisplayName)},
                      nullptr});
            } else {
                done({std::nullopt, std::move(result.error)});
            }
        });
    // After the request started, so a token cancelled already ends it at once.
    if (watch->answered) {
        // Answered inside the call: a registration made now would have no answer left to let it
        // go.
        return;
    }
    // Held weakly, so a token that lives on does not keep the executor alive.
    watch->registration = cancellation.onCancel([polish = std::weak_ptr<TextPolishExecutor>(parts_.polish)] {
        if (const auto executor = polish.lock()) {
            executor->cancel();
        }
    });
}

}  // namespace glimmet

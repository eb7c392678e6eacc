#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/TranslationOutput.h"
#include "core/config/AIModelConfig.h"
#include "core/config/AppConfig.h"
#include "core/config/TranslateConfig.h"
#include "core/model/SettingsEnums.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// A test's answer: the value, or the error the service failed with.
template <typename T>
struct TestOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    bool succeeded() const { return value.has_value(); }
};

// What the settings pages' tests ask of the translation and AI services. Every completion runs
// once, on the main thread, and the services do their network work elsewhere.
class SettingsTestServices {
  public:
    struct ConnectionCheck {
        std::string model;
        std::int64_t latencyMs = 0;
    };
    struct PolishOutput {
        std::string polishedText;
        PolishStyle style = PolishStyle::natural;
        std::string modelDisplayName;
    };
    using PartialHandler = std::function<void(const std::string& partialText, const std::string& engineName)>;

    virtual ~SettingsTestServices() = default;

    virtual void translateText(const std::string& text, const TranslateConfig& config,
                               const std::optional<std::string>& explicitTarget,
                               std::function<void(TestOutcome<TranslationOutput>)> done) = 0;
    virtual void fetchAvailableModels(const AIModelConfig& ai, const TranslateConfig& translate,
                                      std::function<void(TestOutcome<std::vector<std::string>>)> done) = 0;
    virtual void testConnection(const AIModelConfig& ai, const TranslateConfig& translate,
                                std::function<void(TestOutcome<ConnectionCheck>)> done) = 0;
    // The polish executor's streamed polish of `text` in `style` with the settings given;
    // cancelling ends the request (its answer then reports the cancellation).
    virtual void polishStreaming(const std::string& text, PolishStyle style, const AppConfig& config,
                                 PartialHandler onPartial,
                                 std::function<void(TestOutcome<PolishOutput>)> done,
                                 const CancellationToken& cancellation) = 0;
};

}  // namespace glimmet

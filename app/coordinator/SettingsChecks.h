#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/TranslationOutput.h"
#include "app/coordinator/SettingsTestServices.h"
#include "app/platform/Scheduler.h"
#include "core/config/AppConfig.h"
#include "core/config/MemoryLogRing.h"

namespace glimmet {

// The settings pages' tests of the translation and the AI services: each asks the services with the
// settings in force (or those given), writes one diagnostic line and hands the outcome back on the
// main thread. Owns the services' handle (none: every test fails with a clear message).
// AppCoordinator makes it and forwards the pages' calls; the log and the settings come through
// Hooks, and a late answer after it went writes no line.
class SettingsChecks final {
  public:
    struct Hooks {
        std::function<const AppConfig&()> config;
        std::function<void(MemoryLogRing::LogLevel, MemoryLogRing::LogCategory, std::string)> log;
    };

    SettingsChecks(std::shared_ptr<SettingsTestServices> services, std::shared_ptr<Scheduler> scheduler,
                   Hooks hooks);

    SettingsChecks(const SettingsChecks&) = delete;
    SettingsChecks& operator=(const SettingsChecks&) = delete;

    // The log line of a translation, tested here or run from the capsule.
    static std::string translationLine(const TranslationOutput& output, std::int64_t charCount,
                                       std::optional<std::int64_t> ttftMs, double totalMs, bool streamed);

    void testTranslate(const std::string& text, const std::optional<std::string>& targetLanguage,
                       std::function<void(TestOutcome<TranslationOutput>)> done);
    void fetchAvailableAIModels(const std::optional<AIModelConfig>& overrideModelConfig,
                                std::function<void(TestOutcome<std::vector<std::string>>)> done);
    void testAIConnection(std::function<void(TestOutcome<SettingsTestServices::ConnectionCheck>)> done);
    // A cancelled polish test ends its request and writes no line.
    void testPolishStreaming(const std::string& text, PolishStyle style,
                             SettingsTestServices::PartialHandler onPartial,
                             std::function<void(TestOutcome<SettingsTestServices::PolishOutput>)> done,
                             const CancellationToken& cancellation);

  private:
    std::shared_ptr<SettingsTestServices> services_;
    std::shared_ptr<Scheduler> scheduler_;
    // Held weakly by the answers: a test that ends after the checks went logs nothing.
    std::shared_ptr<const Hooks> hooks_;
};

}  // namespace glimmet

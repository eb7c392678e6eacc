#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/OnDeviceTranslation.h"
#include "app/platform/Scheduler.h"
#include "app/translation/LanguageDetector.h"
#include "app/translation/TranslationRequest.h"
#include "app/translation/TranslationResult.h"
#include "core/support/CancellationToken.h"

namespace glimmet {

// The engine on the system's on-device translation. With a known source language it uses a
// direct session per language pair (up to eight kept for reuse); otherwise it parks the request
// and lets a host window run the system's translation task (the external hosts on screen first,
// else the hidden fallback host). Main thread only; answers come through completions.
class ApertiumTranslationBridge {
  public:
    using Completion = std::function<void(TranslationResult)>;
    using Configuration = OnDeviceTranslation::Configuration;
    using Point = OnDeviceTranslation::Point;

    static constexpr std::string_view engineDisplayName = "Apertium (on-device)";
    static constexpr std::size_t directSessionLimit = 8;
    static constexpr Scheduler::Duration fallbackDelay = std::chrono::milliseconds(180);
    static constexpr std::string_view timeoutText =
        "Apertium（本机）响应超时，请确认已安装它的语言包，或切换至其他翻译引擎。";
    static constexpr std::string_view englishTimeoutText =
        "Apertium (on-device) did not answer in time. Check that its language packs are installed, or "
        "switch to another engine.";

    // The time-out is at least 3 seconds.
    ApertiumTranslationBridge(std::shared_ptr<OnDeviceTranslation> framework, Scheduler& scheduler,
                              std::shared_ptr<const LanguageDetector> detector, double timeoutSeconds);
    ~ApertiumTranslationBridge();

    ApertiumTranslationBridge(const ApertiumTranslationBridge&) = delete;
    ApertiumTranslationBridge& operator=(const ApertiumTranslationBridge&) = delete;

    double timeoutSeconds() const { return timeoutSeconds_; }

    // Calls `done` exactly once (possibly before returning) unless the bridge goes away first.
    void translate(const TranslationRequest& request, const CancellationToken& cancellation, Completion done);
    void translate(const std::string& text, const std::optional<std::string>& source,
                   const std::string& target, const CancellationToken& cancellation, Completion done);

    // Fails a parked request with a cancellation and cancels the latest direct translation.
    void cancelPending();
    void invalidateCachedSessions();

    // The configuration the external hosts run their translation task with, and who watches it.
    const std::optional<Configuration>& configuration() const { return configuration_; }
    void setConfigurationObserver(std::function<void(const std::optional<Configuration>&)> observer);
    // What every host calls with a session the system handed it.
    void handleSession(const std::shared_ptr<OnDeviceTranslation::Session>& session);
    // An external host came on screen or left it.
    void externalHostAppeared();
    void externalHostDisappeared();
    int externalHostCount() const { return externalHostCount_; }

    // Where the hidden host sits; the result bubble sets it whenever it is placed.
    void setPreferredHostOrigin(Point origin);
    // Cancels what is pending and removes the hidden host (the next request needing it makes a new one).
    void shutdownFallbackHost();

    // The next configuration for a pair: the current one invalidated when it is for the same pair.
    static Configuration nextConfiguration(std::optional<Configuration> current,
                                           const std::optional<std::string>& source,
                                           const std::string& target);
    // The shortest identifier of a language ("zh-Hans" -> "zh", "en-US" -> "en").
    static std::string minimalIdentifier(std::string_view code);
    static TranslationOutput makeOutput(const OnDeviceTranslation::Response& response,
                                        const std::optional<std::string>& requestedSource,
                                        const std::string& targetCode);
    std::exception_ptr mapApertiumError(const OnDeviceTranslation::Failure& failure) const;

    // For tests and diagnostics.
    std::size_t cachedSessionCount() const { return cachedDirectSessions_.size(); }
    bool hasCachedSession(std::string_view source, std::string_view target) const;
    bool hasPendingRequest() const { return pendingRequest_ != nullptr; }
    bool hasFallbackHost() const { return fallbackHost_ != nullptr; }
    bool hasFallbackHostState() const { return fallbackHostState_.has_value(); }

  private:
    using SessionPtr = std::shared_ptr<OnDeviceTranslation::Session>;
    using PairKey = std::pair<std::string, std::string>;
    struct DirectOutcome;
    struct DirectTranslation;
    struct PendingRequest;
    struct FallbackHostState {
        std::optional<Configuration> configuration;
    };

    std::optional<std::string> resolveSourceLanguage(const std::optional<std::string>& requestedSource,
                                                     const std::string& text,
                                                     const std::string& targetCode) const;
    void checkAvailabilityThenTranslate(std::string text, std::optional<std::string> requestedSource,
                                        std::string sourceLanguage, std::string targetCode, PairKey key,
                                        CancellationToken cancellation, Completion done);
    SessionPtr takeCachedSession(const PairKey& key);
    void storeCachedSession(SessionPtr session, const PairKey& key);
    void translateWithDirectSession(SessionPtr session, const std::string& text,
                                    std::optional<std::string> requestedSource, std::string targetCode,
                                    const CancellationToken& cancellation,
                                    std::function<void(DirectOutcome)> done);
    void translateViaHostedTask(std::string text, std::optional<std::string> requestedSource,
                                std::optional<std::string> sourceLanguage, std::string targetCode,
                                const CancellationToken& cancellation, Completion done);
    // Where no host can serve a request: the pair's missing pack, a pair the system lacks, or a
    // text whose language cannot be told or already is the target.
    std::exception_ptr unhostedFailure(const std::string& text,
                                       const std::optional<std::string>& requestedSource,
                                       const std::optional<std::string>& sourceLanguage,
                                       const std::string& targetCode) const;
    void presentOnFallbackHost(const std::optional<std::string>& source, const std::string& target);
    void ensureFallbackHost();
    void publishConfiguration(std::optional<Configuration> configuration);
    void setFallbackConfiguration(std::optional<Configuration> configuration);
    static void complete(const std::shared_ptr<PendingRequest>& request, TranslationResult result);

    const std::shared_ptr<OnDeviceTranslation> framework_;
    Scheduler& scheduler_;
    const std::shared_ptr<const LanguageDetector> detector_;
    const double timeoutSeconds_;
    // Late callbacks check it before touching the bridge; gone at the start of destruction.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);

    std::optional<Configuration> configuration_;
    std::function<void(const std::optional<Configuration>&)> configurationObserver_;
    std::optional<FallbackHostState> fallbackHostState_;
    std::unique_ptr<OnDeviceTranslation::FallbackHost> fallbackHost_;
    std::optional<Point> preferredHostOrigin_;
    std::map<PairKey, SessionPtr> cachedDirectSessions_;
    std::vector<PairKey> cachedDirectSessionOrder_;  // least recently stored first
    SessionPtr activeDirectSession_;
    int externalHostCount_ = 0;
    std::shared_ptr<PendingRequest> pendingRequest_;
    std::uint64_t nextRequestID_ = 1;
};

}  // namespace glimmet

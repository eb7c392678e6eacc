/*
 * Drives the on-device translation bridge with fakes for the framework, the recognizer and the
 * clock, so time moves only when a test advances it and sessions answer as scripted. A request
 * takes one of two roads. The direct one checks availability, makes a session and caches it by
 * language pair; the hosted one sets a configuration on a host and waits until that host hands
 * over a session. Completions land in the fixture's results, so the tests check their number as
 * well as their text: a request must end once, and a late reply must add nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/chat/RequestCancelled.h"
#include "app/chat/TranslationError.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakeOnDeviceTranslation.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/translation/ApertiumTranslationBridge.h"

namespace glimmet {
namespace {

using namespace std::chrono_literals;
using Failure = OnDeviceTranslation::Failure;
using ErrorKind = OnDeviceTranslation::ErrorKind;
using Availability = OnDeviceTranslation::Availability;

// "cancelled" for a cancellation, the user text of a TranslationError, "?" otherwise.
std::string bridgeErrorText(const TranslationResult& result) {
    // Needs a result that holds an error, because rethrowing a null exception pointer is
    // undefined.
    try {
        std::rethrow_exception(result.error);
    } catch (const RequestCancelled&) {
        return "cancelled";
    } catch (const TranslationError& error) {
        return error.what();
    } catch (...) {
    }
    return "?";
}

class ApertiumTranslationBridgeTest : public ::testing::Test {
  protected:
    ApertiumTranslationBridge::Completion collect() {
        return [this](TranslationResult result) { results.push_back(std::move(result)); };
    }
    void translate(const std::string& text, std::optional<std::string> source, const std::string& target,
                   const CancellationToken& token = {}) {
        bridge->translate(text, source, target, token, collect());
    }
    // Needs at least one finished request. The reference is into the vector and may go stale with
    // the next completion.
    const TranslationResult& last() const { return results.back(); }
    std::shared_ptr<FakeTranslationSession> hostSession(std::optional<std::string> source = "fr",
                                                        std::string target = "en") {
        auto session = std::make_shared<FakeTranslationSession>(std::move(source), std::move(target));
        hostSessions.push_back(session);
        return session;
    }

    VirtualScheduler scheduler;
    std::shared_ptr<FakeOnDeviceTranslation> framework = std::make_shared<FakeOnDeviceTranslation>();
    std::shared_ptr<FakeLanguageRecognizer> recognizer = std::make_shared<FakeLanguageRecognizer>();
    // The 15 seconds given here are what the time-out tests below step through. results is
    // declared after the bridge and is destroyed before it, so the fixture relies on a dying
    // bridge calling no completion.
    std::unique_ptr<ApertiumTranslationBridge> bridge = std::make_unique<ApertiumTranslationBridge>(
        framework, scheduler, std::make_shared<LanguageDetector>(recognizer), 15.0);
    std::vector<TranslationResult> results;
    std::vector<std::shared_ptr<FakeTranslationSession>> hostSessions;
};

TEST_F(ApertiumTranslationBridgeTest, TimeoutIsAtLeastThreeSeconds) {
    const auto make = [this](double seconds) {
        return ApertiumTranslationBridge(framework, scheduler, nullptr, seconds).timeoutSeconds();
    };
    EXPECT_EQ(make(1), 3.0);
    EXPECT_EQ(make(15), 15.0);
    // NaN compares false with everything, so the order in such a limit matters: std::max(3.0, NaN)
    // gives 3.0, but std::max(NaN, 3.0) gives NaN.
    EXPECT_EQ(make(std::nan("")), 3.0);
}

TEST_F(ApertiumTranslationBridgeTest, BlankTextAndUnavailableSystemNeverReachTheFramework) {
    translate(" \n\t", "fr", "en");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), "没有可翻译的文本。");
    // A reason set on the framework stops the request before the availability check, and its text
    // reaches the user unchanged.
    framework->reason = "no engine here";
    translate("Bonjour", "fr", "en");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(bridgeErrorText(last()), "no engine here");
    EXPECT_TRUE(framework->availabilityChecks.empty());
    EXPECT_TRUE(framework->directSessions.empty());
    EXPECT_TRUE(framework->hosts.empty());
}

TEST_F(ApertiumTranslationBridgeTest, DirectSessionIsMadeOnceAndReused) {
    // The text is trimmed before it is sent, and a blank target becomes zh-Hans. The framework is
    // asked for zh-Hans, while the output carries the short form zh.
    translate("  Bonjour  ", "fr", " ");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(last().output);
    EXPECT_EQ(*last().output, (TranslationOutput{"T(Bonjour)", "fr", "zh", "Apertium (on-device)", false}));
    ASSERT_EQ(framework->availabilityChecks.size(), 1u);
    EXPECT_EQ(framework->availabilityChecks[0], (std::pair<std::string, std::string>{"fr", "zh-Hans"}));
    // Naming zh-Hans outright finds the session stored for the blank target, since the pair is
    // cached after the target has been filled in. The one availability check stands for both
    // calls.
    translate("Salut", "fr", "zh-Hans");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(last().output);
    EXPECT_EQ(framework->availabilityChecks.size(), 1u);
    ASSERT_EQ(framework->directSessions.size(), 1u);
    EXPECT_EQ(framework->directSessions[0]->texts, (std::vector<std::string>{"Bonjour", "Salut"}));
}

TEST_F(ApertiumTranslationBridgeTest, SourcesThatLeadToTheHostedPath) {
    const struct {
        const char* name;
        std::optional<std::string> source;
        std::string text;
        std::optional<std::string> recognized;
    } cases[] = {
        {"auto in capitals", std::string(" AUTO "), "123", std::nullopt},
        {"missing, nothing detected", std::nullopt, "123", std::nullopt},
        {"blank", std::string(" "), "+-", std::nullopt},
        {"same as target", std::string("zh-Hans"), "你好", std::nullopt},
        {"detected same as target", std::nullopt, "你好", std::nullopt},
    };
    // All rows end on a host with an empty source, even where one was given: a pair zh-Hans to
    // zh-Hans would ask for no translation. Each round replaces the request left waiting by the
    // one before, so the pending request is the row's own.
    for (const auto& c : cases) {
        recognizer->answer = c.recognized;
        translate(c.text, c.source, "zh-Hans");
        EXPECT_TRUE(bridge->hasPendingRequest()) << c.name;
        ASSERT_FALSE(framework->hosts.empty()) << c.name;
        ASSERT_TRUE(framework->hosts.back()->configuration()) << c.name;
        EXPECT_EQ(framework->hosts.back()->configuration()->source, std::nullopt) << c.name;
    }
    EXPECT_TRUE(framework->availabilityChecks.empty());
    EXPECT_TRUE(framework->directSessions.empty());
}

TEST_F(ApertiumTranslationBridgeTest, KeepsEightSessionsEvictingTheOldestStored) {
    // Nine pairs for eight places: storing ja pushes out fr, the first one stored.
    const std::vector<std::string> sources = {"fr", "de", "es", "it", "pt", "ru", "ar", "ko", "ja"};
    for (const auto& source : sources) {
        translate("text", source, "en");
    }
    EXPECT_EQ(bridge->cachedSessionCount(), 8u);
    EXPECT_FALSE(bridge->hasCachedSession("fr", "en"));
    EXPECT_TRUE(bridge->hasCachedSession("de", "en"));
    // Using de again moves it behind ja without a new check, so the count stays at 9. The order is
    // now es first and de last, and storing nl pushes out es. The eleven results are 9 + 1 + 1.
    translate("text", "de", "en");
    EXPECT_EQ(framework->availabilityChecks.size(), 9u);
    translate("text", "nl", "en");
    EXPECT_TRUE(bridge->hasCachedSession("de", "en"));
    EXPECT_FALSE(bridge->hasCachedSession("es", "en"));
    EXPECT_EQ(results.size(), 11u);
}

TEST_F(ApertiumTranslationBridgeTest, StaleCachedSessionIsRetriedThroughTheAvailabilityCheck) {
    for (const ErrorKind stale :
         {ErrorKind::internalError, ErrorKind::notInstalled, ErrorKind::alreadyCancelled}) {
        results.clear();
        bridge->invalidateCachedSessions();
        framework->directSessions.clear();
        framework->availabilityChecks.clear();
        translate("Bonjour", "fr", "en");
        ASSERT_EQ(framework->directSessions.size(), 1u);
        // Queued after the first request was served, so the failure meets the second one, which
        // runs on the cached session.
        framework->directSessions[0]->answers.push_back(Failure{stale, {}});
        translate("Encore", "fr", "en");
        ASSERT_EQ(results.size(), 2u);
        ASSERT_TRUE(last().output);
        EXPECT_EQ(last().output->translatedText, "T(Encore)");
        // One check for the first request and one for the retry. The caller sees only the
        // translation from the second session, not the failure in between.
        EXPECT_EQ(framework->availabilityChecks.size(), 2u);
        ASSERT_EQ(framework->directSessions.size(), 2u);
        EXPECT_TRUE(bridge->hasCachedSession("fr", "en"));
    }
}

TEST_F(ApertiumTranslationBridgeTest, OtherErrorsOfACachedSessionAreReported) {
    translate("Bonjour", "fr", "en");
    // This kind is about the pair and not about an aged session, so nothing is retried. The
    // session leaves the cache all the same.
    framework->directSessions[0]->answers.push_back(Failure{ErrorKind::unsupportedLanguagePairing, {}});
    translate("Encore", "fr", "en");
    EXPECT_EQ(bridgeErrorText(last()), "Apertium（本机）暂不支持当前语言组合。");
    EXPECT_EQ(bridge->cachedSessionCount(), 0u);
}

TEST_F(ApertiumTranslationBridgeTest, NewSessionNotInstalledMovesToTheHostedPath) {
    // The hook prepares a new session before its first text. A failure there is not reported: the
    // request moves to a host, keeps its source fr, and is still waiting at the end.
    framework->prepareSession = [](FakeTranslationSession& session) {
        session.answers.push_back(Failure{ErrorKind::notInstalled, {}});
    };
    translate("Bonjour", "fr", "en");
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(framework->hosts.size(), 1u);
    EXPECT_EQ(framework->hosts[0]->configuration()->source, std::optional<std::string>("fr"));
}

TEST_F(ApertiumTranslationBridgeTest, DirectTranslationTimesOut) {
    framework->prepareSession = [](FakeTranslationSession& session) {
        // An empty answer makes the session hang until finish or cancel is called.
        session.answers.push_back(std::nullopt);
    };
    translate("Bonjour", "fr", "en");
    // 14999 ms plus 1 ms is exactly the limit of 15 s, so the time-out falls on the limit and not
    // after it.
    scheduler.advance(14999ms);
    EXPECT_TRUE(results.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), ApertiumTranslationBridge::timeoutText);
    // Timing out also cancels the session and drops it, so that a hanging session cannot be handed
    // to the next request.
    EXPECT_EQ(framework->directSessions[0]->cancels, 1);
    EXPECT_EQ(bridge->cachedSessionCount(), 0u);
    // The next request makes a new session after a new check.
    translate("Bonjour", "fr", "en");
    EXPECT_EQ(framework->availabilityChecks.size(), 2u);
}

TEST_F(ApertiumTranslationBridgeTest, DestroyingTheBridgeEndsAHangingSessionAndTellsNobody) {
    framework->prepareSession = [](FakeTranslationSession& session) {
        session.answers.push_back(std::nullopt);
    };
    translate("Bonjour", "fr", "en");
    ASSERT_EQ(framework->directSessions.size(), 1u);
    // A weak pointer adds no owner; the fake's list still holds the session, which is why lock
    // succeeds after the bridge is gone.
    const std::weak_ptr<FakeTranslationSession> session = framework->directSessions[0];
    ASSERT_TRUE(session.lock()->isHanging());
    bridge.reset();
    // The session let go of the bridge's completion (which held the session), without an answer.
    EXPECT_EQ(session.lock()->cancels, 1);
    EXPECT_FALSE(session.lock()->isHanging());
    EXPECT_TRUE(results.empty());
    scheduler.advance(20s);
    EXPECT_TRUE(results.empty());
}

TEST_F(ApertiumTranslationBridgeTest, CallerCancellationCancelsTheSession) {
    framework->prepareSession = [](FakeTranslationSession& session) {
        session.answers.push_back(std::nullopt);
    };
    CancellationToken token;
    translate("Bonjour", "fr", "en", token);
    // Cancelling a token only posts work to the scheduler. The result appears once runPosted has
    // run it, so the completion is not called from inside cancel.
    token.cancel();
    EXPECT_TRUE(results.empty());
    scheduler.runPosted();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), "cancelled");
    EXPECT_EQ(framework->directSessions[0]->cancels, 1);
}

TEST_F(ApertiumTranslationBridgeTest, CancelPendingCancelsTheActiveDirectSession) {
    bridge->cancelPending();  // nothing to do
    EXPECT_TRUE(results.empty());
    framework->prepareSession = [](FakeTranslationSession& session) {
        session.answers.push_back(std::nullopt);
    };
    translate("Bonjour", "fr", "en");
    // Unlike a cancelled token, this answers before it returns; no posted work has to run.
    bridge->cancelPending();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), "cancelled");
}

TEST_F(ApertiumTranslationBridgeTest, UnsupportedPairNamesBothLanguages) {
    framework->defaultStatus = Availability::unsupported;
    translate("Bonjour", "fr", "en");
    EXPECT_EQ(bridgeErrorText(last()), "Apertium（本机）暂不支持 Français → English。");
    // With no source given, the recognizer's de is used for the check and the message. Each
    // language is named in itself, and ja-JP is named by its language alone.
    recognizer->answer = "de";
    translate("Guten Tag", std::nullopt, "ja-JP");
    EXPECT_EQ(bridgeErrorText(last()), "Apertium（本机）暂不支持 Deutsch → 日本語。");
}

TEST_F(ApertiumTranslationBridgeTest, SupportedButNotInstalledOrOlderSystemGoesToHosts) {
    framework->defaultStatus = Availability::supported;
    translate("Bonjour", "fr", "en");
    EXPECT_EQ(framework->hosts.size(), 1u);
    EXPECT_TRUE(framework->directSessions.empty());
    framework->defaultStatus = Availability::installed;
    // Without direct sessions even an installed pair has to go to a host. The second request takes
    // the place of the first, so the one result is the first request's cancellation and the second
    // still waits.
    framework->direct = false;
    translate("Bonjour", "fr", "en");
    EXPECT_TRUE(framework->directSessions.empty());
    ASSERT_EQ(results.size(), 1u);  // the first request was replaced
    EXPECT_EQ(bridgeErrorText(last()), "cancelled");
}

TEST_F(ApertiumTranslationBridgeTest, MapsFrameworkErrors) {
    // recentSystem is written to the framework's direct flag. Without it, notInstalled and
    // alreadyCancelled are treated like an unknown error and fall into the general text with the
    // message boom; cancelled stays a cancellation.
    const struct {
        ErrorKind kind;
        bool recentSystem;
        std::string text;
    } cases[] = {
        {ErrorKind::unsupportedSourceLanguage, true, "当前源语言暂不被 Apertium（本机）支持。"},
        {ErrorKind::unsupportedTargetLanguage, true, "当前目标语言暂不被 Apertium（本机）支持。"},
        {ErrorKind::unsupportedLanguagePairing, true, "Apertium（本机）暂不支持当前语言组合。"},
        {ErrorKind::unableToIdentifyLanguage, true, "无法识别选中文本的语言，请尝试选择更完整的句子。"},
        {ErrorKind::nothingToTranslate, true, "没有可翻译的文本。"},
        {ErrorKind::internalError, true, "Apertium（本机）暂时异常，请检查已安装的语言包或稍后重试。"},
        {ErrorKind::notInstalled, true, "尚未安装这组语言的 Apertium 语言包，请用系统的软件包管理器安装。"},
        {ErrorKind::notInstalled, false, "Apertium（本机）不可用：boom"},
        {ErrorKind::alreadyCancelled, true, "cancelled"},
        {ErrorKind::alreadyCancelled, false, "Apertium（本机）不可用：boom"},
        {ErrorKind::cancelled, false, "cancelled"},
        {ErrorKind::other, true, "Apertium（本机）不可用：boom"},
    };
    for (const auto& c : cases) {
        framework->direct = c.recentSystem;
        const TranslationResult result =
            TranslationResult::failure(bridge->mapApertiumError(Failure{c.kind, "boom"}));
        EXPECT_EQ(bridgeErrorText(result), c.text) << static_cast<int>(c.kind);
    }
}

TEST_F(ApertiumTranslationBridgeTest, OutputFillsMissingLanguages) {
    // With no languages in the reply, the source falls back to the requested one and then to auto;
    // the target falls back to the requested one, as written.
    const OnDeviceTranslation::Response bare{"x", "", ""};
    EXPECT_EQ(ApertiumTranslationBridge::makeOutput(bare, "fr", "zh-Hans").detectedSourceLanguage, "fr");
    EXPECT_EQ(ApertiumTranslationBridge::makeOutput(bare, std::nullopt, "zh-Hans").detectedSourceLanguage,
              "auto");
    EXPECT_EQ(ApertiumTranslationBridge::makeOutput(bare, std::nullopt, "zh-Hans").targetLanguage, "zh-Hans");
    // Languages in the reply win over the requested ones and are shortened: en-US gives en
    // although fr was asked for, and zh-Hans-CN gives zh although ja was.
    const OnDeviceTranslation::Response full{"x", "en-US", "zh-Hans-CN"};
    EXPECT_EQ(ApertiumTranslationBridge::makeOutput(full, "fr", "ja").detectedSourceLanguage, "en");
    EXPECT_EQ(ApertiumTranslationBridge::makeOutput(full, "fr", "ja").targetLanguage, "zh");
}

// The view-hosted road.

TEST_F(ApertiumTranslationBridgeTest, WithoutExternalHostTheFallbackHostServesAtOnce) {
    std::vector<std::optional<ApertiumTranslationBridge::Configuration>> published;
    bridge->setConfigurationObserver([&](const auto& configuration) { published.push_back(configuration); });
    // No external host has appeared, so the fallback host is made within this call, without the
    // 180 ms delay. The observer and the bridge's own configuration serve external hosts and stay
    // empty.
    translate("Bonjour", std::nullopt, "en");
    ASSERT_EQ(framework->hosts.size(), 1u);
    const auto& host = *framework->hosts[0];
    EXPECT_EQ(host.origin, (OnDeviceTranslation::Point{0, 25}));
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.configuration(), (ApertiumTranslationBridge::Configuration{std::nullopt, "en", 0}));
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(bridge->configuration());
    host.onSession(hostSession("fr", "en"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(*last().output, (TranslationOutput{"T(Bonjour)", "fr", "en", "Apertium (on-device)", false}));
    EXPECT_FALSE(bridge->hasPendingRequest());
}

TEST_F(ApertiumTranslationBridgeTest, ExternalHostFirstThenTheFallbackAfter180Milliseconds) {
    framework->defaultStatus = Availability::supported;
    std::vector<std::optional<ApertiumTranslationBridge::Configuration>> published;
    bridge->setConfigurationObserver([&](const auto& configuration) { published.push_back(configuration); });
    // With an external host around, the request is published to it first; the fallback host
    // follows only when 180 ms pass without a session, here 179 + 1.
    bridge->externalHostAppeared();
    translate("Bonjour", "fr", "en");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], (ApertiumTranslationBridge::Configuration{"fr", "en", 0}));
    scheduler.advance(179ms);
    EXPECT_TRUE(framework->hosts.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(framework->hosts.size(), 1u);
    EXPECT_EQ(framework->hosts[0]->configuration(),
              (ApertiumTranslationBridge::Configuration{"fr", "en", 0}));
    // The first host to hand over a session serves; a second session is not used.
    const auto first = hostSession();
    first->answers.push_back(std::nullopt);
    bridge->handleSession(first);
    const auto second = hostSession();
    framework->hosts[0]->onSession(second);
    EXPECT_TRUE(second->texts.empty());
    first->finish(OnDeviceTranslation::Response{"Hello", "fr", "en"});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(last().output->translatedText, "Hello");
}

TEST_F(ApertiumTranslationBridgeTest, SessionBeforeTheFallbackDelayKeepsTheFallbackHostAway) {
    framework->defaultStatus = Availability::supported;
    bridge->externalHostAppeared();
    translate("Bonjour", "fr", "en");
    const auto session = hostSession();
    // The session must hang: if it answered, the request would be over and the missing host would
    // prove nothing.
    session->answers.push_back(std::nullopt);
    bridge->handleSession(session);
    scheduler.advance(1s);
    EXPECT_TRUE(framework->hosts.empty());
}

TEST_F(ApertiumTranslationBridgeTest, SamePairInvalidatesOtherPairReplaces) {
    framework->defaultStatus = Availability::supported;
    bridge->externalHostAppeared();
    translate("a b", "fr", "en");
    bridge->handleSession(hostSession());
    translate("c d", "fr", "en");
    // The third number goes from 0 to 1 when the same pair is asked for again; otherwise the new
    // configuration would equal the old one and show no change. A different pair begins at 0.
    EXPECT_EQ(bridge->configuration(), (ApertiumTranslationBridge::Configuration{"fr", "en", 1}));
    bridge->handleSession(hostSession());
    translate("e f", "de", "en");
    EXPECT_EQ(bridge->configuration(), (ApertiumTranslationBridge::Configuration{"de", "en", 0}));
}

TEST_F(ApertiumTranslationBridgeTest, NewerRequestCancelsTheWaitingOneAndDropsItsLateResult) {
    translate("first", std::nullopt, "en");
    const auto firstSession = hostSession();
    firstSession->answers.push_back(std::nullopt);
    framework->hosts[0]->onSession(firstSession);
    // Replacing the waiting request ends it at once, with one result. Its session may still finish
    // later; that reply must neither add a result nor be taken for the answer to the second
    // request, which is still waiting.
    translate("second", std::nullopt, "en");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(results[0]), "cancelled");
    firstSession->finish(OnDeviceTranslation::Response{"late", "", ""});
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(bridge->hasPendingRequest());
    framework->hosts[0]->onSession(hostSession());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(last().output->translatedText, "T(second)");
}

TEST_F(ApertiumTranslationBridgeTest, AlreadyCancelledCallerStoresNoRequest) {
    translate("first", std::nullopt, "en");
    CancellationToken token;
    token.cancel();
    // A request cancelled beforehand still ends the one that waits, and then ends itself without
    // being stored. Hence two cancellations and nothing pending.
    translate("second", std::nullopt, "en", token);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(bridgeErrorText(results[0]), "cancelled");
    EXPECT_EQ(bridgeErrorText(results[1]), "cancelled");
    EXPECT_FALSE(bridge->hasPendingRequest());
}

TEST_F(ApertiumTranslationBridgeTest, CallerCancellationCompletesTheWaitingRequest) {
    CancellationToken token;
    translate("first", std::nullopt, "en", token);
    token.cancel();
    scheduler.runPosted();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), "cancelled");
    EXPECT_FALSE(bridge->hasPendingRequest());
}

TEST_F(ApertiumTranslationBridgeTest, HostedRequestTimesOutAndClearsBothConfigurations) {
    framework->defaultStatus = Availability::supported;
    bridge->externalHostAppeared();
    translate("Bonjour", "fr", "en");
    // 200 ms is past the 180 ms delay, so both the external and the fallback host have a
    // configuration that the time-out has to clear.
    scheduler.advance(200ms);
    ASSERT_TRUE(bridge->configuration());
    ASSERT_TRUE(framework->hosts[0]->configuration());
    scheduler.advance(15s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), ApertiumTranslationBridge::timeoutText);
    EXPECT_FALSE(bridge->configuration());
    EXPECT_FALSE(framework->hosts[0]->configuration());
    // A session after the time-out finds nothing to serve.
    const auto late = hostSession();
    bridge->handleSession(late);
    EXPECT_TRUE(late->texts.empty());
    translate("Bonjour", "fr", "en");
    // The number is 0 again although the pair is the same, since the time-out cleared the
    // configuration it would have been counted on from.
    EXPECT_EQ(bridge->configuration(), (ApertiumTranslationBridge::Configuration{"fr", "en", 0}));
}

TEST_F(ApertiumTranslationBridgeTest, HungHostedSessionTimesOutAndItsResultIsDropped) {
    translate("Bonjour", std::nullopt, "en");
    const auto session = hostSession();
    session->answers.push_back(std::nullopt);
    framework->hosts[0]->onSession(session);
    // The limit goes on running after a session has been handed over, so a session that gives no
    // reply cannot keep the request open.
    scheduler.advance(15s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bridgeErrorText(last()), ApertiumTranslationBridge::timeoutText);
    session->finish(OnDeviceTranslation::Response{"late", "", ""});
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ApertiumTranslationBridgeTest, HostedSessionErrorsAreMapped) {
    translate("???", std::nullopt, "en");
    const auto session = hostSession();
    session->answers.push_back(Failure{ErrorKind::unableToIdentifyLanguage, {}});
    framework->hosts[0]->onSession(session);
    EXPECT_EQ(bridgeErrorText(last()), "无法识别选中文本的语言，请尝试选择更完整的句子。");
}

TEST_F(ApertiumTranslationBridgeTest, FallbackHostPlacementAndShutdown) {
    // Set before a host exists, the point is kept and used when the host is made. Setting the same
    // point again moves nothing; a different one moves the existing host.
    bridge->setPreferredHostOrigin({40, 60});
    translate("one", std::nullopt, "en");
    ASSERT_EQ(framework->hosts.size(), 1u);
    auto host = framework->hosts[0];
    EXPECT_EQ(host->origin, (OnDeviceTranslation::Point{40, 60}));
    bridge->setPreferredHostOrigin({40, 60});
    EXPECT_EQ(host->moves, 0);
    bridge->setPreferredHostOrigin({5, 5});
    EXPECT_EQ(host->origin, (OnDeviceTranslation::Point{5, 5}));
    EXPECT_EQ(host->moves, 1);
    host->visible = false;  // hidden by the desktop meanwhile
    translate("two", std::nullopt, "en");
    EXPECT_TRUE(host->visible);
    EXPECT_EQ(host->orderBacks, 2);

    // Shutting down cancels the waiting request two; request one was already cancelled when two
    // replaced it, which makes two results. It is not final: the next request makes a new host.
    bridge->shutdownFallbackHost();
    EXPECT_EQ(bridgeErrorText(last()), "cancelled");
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(host->closed);
    EXPECT_FALSE(host->configuration());
    EXPECT_FALSE(bridge->hasFallbackHost());
    EXPECT_FALSE(bridge->hasFallbackHostState());
    translate("three", std::nullopt, "en");
    EXPECT_EQ(framework->hosts.size(), 2u);
}

TEST_F(ApertiumTranslationBridgeTest, FallbackHostWithoutScreenSitsAtTheOrigin) {
    framework->mainScreenOrigin.reset();
    translate("one", std::nullopt, "en");
    EXPECT_EQ(framework->hosts[0]->origin, (OnDeviceTranslation::Point{0, 0}));
}

TEST_F(ApertiumTranslationBridgeTest, ExternalHostCountNeverFallsBelowZero) {
    bridge->externalHostAppeared();
    bridge->externalHostAppeared();
    // Two appearances and three disappearances would give -1 without the floor, and the next host
    // to appear would then count as none.
    for (int i = 0; i < 3; ++i) {
        bridge->externalHostDisappeared();
    }
    EXPECT_EQ(bridge->externalHostCount(), 0);
    bridge->handleSession(hostSession());  // nothing waiting
    EXPECT_TRUE(hostSessions.back()->texts.empty());
}

TEST_F(ApertiumTranslationBridgeTest, LateCallbacksAfterTheBridgeIsGoneDoNothing) {
    framework->prepareSession = [](FakeTranslationSession& session) {
        session.answers.push_back(std::nullopt);
    };
    translate("Bonjour", "fr", "en");
    // One request waits on each road when the bridge goes. The empty results at the end also show
    // that starting a hosted request does not cancel a direct one.
    translate("hosted", std::nullopt, "en");
    bridge.reset();
    framework->directSessions[0]->finish(OnDeviceTranslation::Response{"late", "", ""});
    framework->hosts[0]->onSession(hostSession());
    scheduler.advance(30s);
    EXPECT_TRUE(results.empty());
}

// Where no host window exists (Apertium), what no direct session serves ends at once with what to do.
TEST_F(ApertiumTranslationBridgeTest, WithoutHostWindowsAMissingPairSaysWhatHelpsAndWaitsForNothing) {
    framework->hostsWindows = false;
    framework->statuses[{"en", "zh-Hans"}] = Availability::unsupported;
    framework->statuses[{"en", "fr"}] = Availability::supported;
    framework->packages[{"en", "fr"}] = "apertium-en-fr";
    recognizer->answer = "en";
    struct Case {
        std::string name;
        std::optional<std::string> source;
        std::string target;
        std::string english;
        bool needsSettings;
    };
    const Case cases[] = {
        {"no pair", "en", "zh-Hans",
         "Apertium (on-device) has no English → Simplified Chinese language pair. Choose another target "
         "language or engine on the Translate page.",
         true},
        {"pack not installed", "en", "fr",
         "The Apertium language pair English → French is not installed. Install the package apertium-en-fr.",
         true},
        {"already the target", std::nullopt, "en",
         "The selected text is already in English. Choose another target language.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        translate("Good morning, everyone.", c.source, c.target);
        ASSERT_FALSE(results.empty());
        try {
            std::rethrow_exception(last().error);
        } catch (const TranslationError& error) {
            // description(false) gives the English text, while what(), used by bridgeErrorText,
            // gives the Chinese one.
            EXPECT_EQ(error.description(false), c.english);
            EXPECT_EQ(error.needsSettings(), c.needsSettings);
        } catch (...) {
            ADD_FAILURE() << "not a translation error";
        }
        results.clear();
    }
    // The comma operator runs translate first, so last() refers to the result that this call has
    // just added.
    EXPECT_EQ(
        bridgeErrorText((translate("Good morning", "en", "zh-Hans"), last())),
        "Apertium（本机）没有 English → 简体中文 的语言对，请在「即时翻译」页选择其他目标语言或翻译引擎。");
    // A text whose language cannot be told may be tried again with more of it.
    recognizer->answer = std::nullopt;
    translate("…", std::nullopt, "es");
    try {
        std::rethrow_exception(last().error);
    } catch (const TranslationError& error) {
        // Choosing another pair or package would not help here, so needsSettings is false, unlike
        // in the three rows above.
        EXPECT_FALSE(error.needsSettings());
    }
    EXPECT_TRUE(framework->hosts.empty());
    EXPECT_FALSE(bridge->hasPendingRequest());
    EXPECT_TRUE(framework->directSessions.empty());
}

TEST_F(ApertiumTranslationBridgeTest, WithoutHostWindowsAnInstalledPairTranslatesDirectly) {
    framework->hostsWindows = false;
    translate("Good morning", "en", "es");
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(last().output.has_value()) << bridgeErrorText(last());
    EXPECT_EQ(last().output->translatedText, "T(Good morning)");
    EXPECT_EQ(last().output->engineDisplayName, ApertiumTranslationBridge::engineDisplayName);
    // The pack went away: the cached session fails and the pair is reported missing.
    framework->statuses[{"en", "es"}] = Availability::supported;
    framework->packages[{"en", "es"}] = "apertium-eng-spa";
    // notInstalled counts as a stale session, so the bridge checks the pair again. The answer is
    // now supported, and without a host to turn to, the request ends with the message that names
    // the package.
    framework->directSessions.back()->answers.push_back(Failure{ErrorKind::notInstalled, {}});
    translate("Good morning", "en", "es");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(bridgeErrorText(last()).find("apertium-eng-spa"), std::string::npos) << bridgeErrorText(last());
    EXPECT_TRUE(framework->hosts.empty());
}

}  // namespace
}  // namespace glimmet

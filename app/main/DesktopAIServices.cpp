/*
 * Builds the translation, polish and ask-AI services on one shared set of objects: the key store,
 * language detector, translation cache and chat client come first, then the three executors that
 * use them. Registration moves the executors into a table, while plain pointers kept here go on
 * serving the streamed runs, the warm-ups and the cancellations. The table that took them must
 * therefore live as long as such calls can come. Jobs are spread over three serial queues: one for
 * translation, one for its warm-up and one shared by polish and ask-AI.
 */
#include "app/main/DesktopAIServices.h"

#include "app/coordinator/CoordinatorStreamRunner.h"
#include "app/coordinator/PanelResultBubble.h"
#include "app/localization/Localization.h"
#include "app/panels/ResultBubblePanel.h"
#include "app/translation/DeepLProvider.h"
#include "app/translation/OpenAICompatibleProvider.h"
#include "app/translation/TranslationLRUCache.h"

namespace glimmet {
namespace {

// Goes to the on-device bridge alone; the two cloud providers are constructed without it.
constexpr double desktopOnDeviceTimeoutSeconds = 15;
constexpr std::ptrdiff_t translationCacheCapacity = 128;

}  // namespace

// Members are initialised in the order of the header, not of this list: keys_ has to stay declared
// ahead of chat_, which is built from it, and the queues ahead of whatever the body makes with
// them.
DesktopAIServices::DesktopAIServices(const LinuxPlatform& platform, Ports ports)
    : ports_(ports),
      defaults_(platform.userDefaults()),
      keys_(std::make_shared<KeyStore>(platform.makeSecretBackend(), platform.settingsFolder())),
      detector_(std::make_shared<LanguageDetector>(platform.makeLanguageRecognizer())),
      cache_(std::make_shared<TranslationLRUCache>(translationCacheCapacity)),
      cloudSession_(std::make_shared<HttpSession>()),
      engineQueue_(platform.makeSerialQueue("app.harbisle.glimmet.translate")),
      warmupQueue_(platform.makeSerialQueue("app.harbisle.glimmet.warmup")),
      aiQueue_(platform.makeSerialQueue("app.harbisle.glimmet.ai")),
      speech_(platform.makeSpeechSynthesizer()),
      desktopFiles_(platform.makeFileChooser()),
      chat_(keys_),
      handOff_(ports.handOff) {
    // The on-device engine gets the same serial queue as the translate executor below, so the jobs
    // both put there run one after the other.
    auto apple = std::make_shared<ApertiumTranslationBridge>(platform.makeOnDeviceTranslation(engineQueue_),
                                                             ports_.scheduler, detector_,
                                                             desktopOnDeviceTimeoutSeconds);
    ownedTranslate_ = std::make_unique<TranslateExecutor>(
        TranslateExecutor::Engines{std::move(apple), std::make_shared<OpenAICompatibleProvider>(keys_),
                                   std::make_shared<DeepLProvider>(keys_, *cloudSession_)},
        cache_, detector_,
        TranslateExecutor::Ports{ports_.scheduler, *engineQueue_, *warmupQueue_, ports_.general,
                                 ports_.haptic});
    // Polish and ask-AI receive the same chat client and the same queue, so a job of one waits for
    // a job of the other; translation does not stand in that line.
    ownedPolish_ = std::make_unique<TextPolishExecutor>(chat_, *aiQueue_, ports_.scheduler, ports_.general,
                                                        ports_.haptic);
    ownedAsk_ = std::make_unique<AskAIExecutor>(chat_, *aiQueue_, ports_.scheduler, ports_.general,
                                                ports_.haptic, ports_.urlOpener, handOff_);
    // Taken while the unique pointers still own the executors. Registration empties those pointers
    // but does not move the objects, so these addresses stay valid for as long as the new owner
    // keeps them.
    translate_ = ownedTranslate_.get();
    polish_ = ownedPolish_.get();
    ask_ = ownedAsk_.get();
}

// Executors that were never registered are destroyed here, ahead of the hand-off, the chat client
// and the queues they were given, because members go in reverse order of declaration.
DesktopAIServices::~DesktopAIServices() = default;

// A moved-from unique_ptr is null, so the tests make a second call add nothing instead of handing
// null executors to a table.
void DesktopAIServices::registerExecutors(ExecutorTable& table) {
    if (ownedTranslate_) {
        table.add(std::move(ownedTranslate_));
    }
    if (ownedPolish_) {
        table.add(std::move(ownedPolish_));
    }
    if (ownedAsk_) {
        table.add(std::move(ownedAsk_));
    }
}

// Each call makes a new bubble, but the speech synthesizer, the defaults and the file chooser are
// the ones held here, so a bubble has to go before this object does.
std::unique_ptr<ResultBubblePresenter> DesktopAIServices::makeResultBubble() {
    return std::make_unique<PanelResultBubble>(ResultBubblePanel::makeController(
        ports_.scheduler, ports_.screens, *speech_, ports_.general, *defaults_, ports_.windowSupport, {},
        ports_.appearance, ports_.compositor, desktopFiles_.get()));
}

std::unique_ptr<StreamedActionRunner> DesktopAIServices::makeStreamedActions() {
    return std::make_unique<CoordinatorStreamRunner>(ports_.scheduler, streamServices());
}

// None of these functions captures `this`. The detector and the key store are held by shared
// pointer and live as long as the functions; the executors are plain pointers, valid while this
// object or the table owns them.
CoordinatorStreamRunner::Services DesktopAIServices::streamServices() {
    CoordinatorStreamRunner::Services services;
    services.resolveLanguages = [detector = detector_](const std::string& text, const TranslateConfig& config,
                                                       const std::optional<std::string>& target) {
        return detector->resolveTargetLanguage(text, config, target);
    };
    // Copied into locals so that the lambdas capture the pointers by value; naming the members
    // there would capture `this`.
    TranslateExecutor* translate = translate_;
    TextPolishExecutor* polish = polish_;
    AskAIExecutor* ask = ask_;
    // This is the one run that takes a cancellation token; polish and ask-AI have none and are
    // stopped through cancelAIRequests.
    services.translateStreaming = [translate](const std::string& text, const TranslateConfig& config,
                                              const std::optional<std::string>& target,
                                              CoordinatorStreamRunner::PartialHandler onPartial,
                                              TranslateExecutor::ResultHandler done,
                                              const CancellationToken& cancellation) {
        translate->translateStreaming(text, config, target, std::move(onPartial), std::move(done),
                                      cancellation);
    };
    services.polishStreaming = [polish](const std::string& text, PolishStyle style, const AppConfig& config,
                                        CoordinatorStreamRunner::PartialHandler onPartial,
                                        TextPolishExecutor::PolishCompletion done) {
        polish->polishStreaming(text, style, config, std::move(onPartial), std::move(done));
    };
    services.polishText = [polish](const std::string& text, PolishStyle style, const AppConfig& config,
                                   TextPolishExecutor::PolishCompletion done) {
        polish->polishText(text, style, config, std::move(done));
    };
    services.askInlineStreaming =
        [ask](const std::string& text, const AskAITargetConfig& target, const AppConfig& config,
              CoordinatorStreamRunner::PartialHandler onPartial, AskAIExecutor::AnswerCompletion done) {
            ask->askInlineStreaming(text, target, config, std::move(onPartial), std::move(done));
        };
    // Both executors are told to stop, whichever is at work. The ask executor's cancel() also ends
    // its hand-offs, being the call that cancelHandOffs() makes.
    services.cancelAIRequests = [polish, ask] {
        polish->cancel();
        ask->cancel();
    };
    // Resolves the whole configuration but returns just the model. Keys are asked for as
    // cachedOnly, and the captured shared pointer keeps the store alive behind the raw pointer
    // passed on.
    services.resolvedModel = [keys = keys_](const AppConfig& config) {
        return OpenAIChatClient::resolveEffectiveConfig(config.ai.model, config.translate, keys.get(),
                                                        OpenAIChatClient::KeyReading::cachedOnly)
            .model;
    };
    // With no language given, L() uses the stored interface language; a text found in no table
    // comes back as its key.
    services.localize = [](std::string_view key, std::optional<std::string_view> language) {
        return L(key, language);
    };
    return services;
}

void DesktopAIServices::warmupTranslation(const TranslateConfig& config) {
    translate_->warmupConnection(config);
}

// Leaves polish requests running, unlike cancelAIRequests in streamServices().
void DesktopAIServices::cancelHandOffs() {
    ask_->cancel();
}

// Asked of the polish executor alone, which works on the chat client that ask-AI uses too.
void DesktopAIServices::warmupAI(const AppConfig& config) {
    polish_->warmupConnection(config);
}

}  // namespace glimmet

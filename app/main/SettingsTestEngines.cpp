/*
 * Constructs what the settings pages' tests run on and joins it into one services object. The
 * platform supplies the scheduler, the queues and the on-device translation; the key store,
 * detector and cache come from the caller. Both executors get their queues, clipboard and haptic
 * dereferenced, so the shared pointers kept here must hold those objects for as long as the
 * executors work.
 */
#include "app/main/SettingsTestEngines.h"

#include "app/coordinator/ExecutorSettingsTests.h"
#include "app/translation/DeepLProvider.h"
#include "app/translation/OpenAICompatibleProvider.h"

namespace glimmet {

namespace {
constexpr double testsOnDeviceTimeoutSeconds = 15.0;
}  // namespace

// Takes `shared` apart by moves: after the initializer list its keys and detector are empty, so
// the body reads keys_ and detector_ instead; only the cache is still there to take.
SettingsTestEngines::SettingsTestEngines(const LinuxPlatform& platform, std::shared_ptr<Clipboard> clipboard,
                                         std::shared_ptr<HapticPerformer> haptic, Shared shared)
    : clipboard_(std::move(clipboard)),
      haptic_(std::move(haptic)),
      engineQueue_(platform.makeSerialQueue("app.harbisle.glimmet.settings-tests.translate")),
      warmupQueue_(platform.makeSerialQueue("app.harbisle.glimmet.settings-tests.warmup")),
      aiQueue_(platform.makeSerialQueue("app.harbisle.glimmet.settings-tests.ai")),
      polishQueue_(platform.makeSerialQueue("app.harbisle.glimmet.settings-tests.polish")),
      keys_(std::move(shared.keys)),
      detector_(std::move(shared.detector)) {
    Scheduler& scheduler = *platform.scheduler();
    onDevice_ = platform.makeOnDeviceTranslation(engineQueue_);
    auto bridge = std::make_shared<ApertiumTranslationBridge>(onDevice_, scheduler, detector_,
                                                              testsOnDeviceTimeoutSeconds);
    translate_ = std::make_shared<TranslateExecutor>(
        TranslateExecutor::Engines{
            bridge, std::make_shared<OpenAICompatibleProvider>(keys_),
            std::make_shared<DeepLProvider>(keys_, sharedCloudSession(ChatClientProfile::translation))},
        std::move(shared.cache), detector_,
        TranslateExecutor::Ports{scheduler, *engineQueue_, *warmupQueue_, *clipboard_, *haptic_});
    auto chat = std::make_shared<OpenAIChatClient>(keys_);
    polish_ = std::make_shared<TextPolishExecutor>(*chat, *polishQueue_, scheduler, *clipboard_, *haptic_);
    // Comes last because it moves `chat` away: polish_ was given only *chat, and building it after
    // this line would dereference an empty pointer.
    services_ = std::make_shared<ExecutorSettingsTests>(
        ExecutorSettingsTests::Parts{translate_, polish_, std::move(chat), aiQueue_}, scheduler);
}

SettingsTestEngines::~SettingsTestEngines() {
    // A running job refers to its executor: cancel what can be cancelled, let the queues finish
    // their running job, and only then let the executors go.
    polish_->cancel();
    engineQueue_.reset();
    warmupQueue_.reset();
    polishQueue_.reset();
}

}  // namespace glimmet

#pragma once

#include <memory>

#include "app/ai/OpenAIChatClient.h"
#include "app/coordinator/CoordinatorStreamRunner.h"
#include "app/coordinator/ResultBubblePresenter.h"
#include "app/coordinator/StreamedActionRunner.h"
#include "app/executors/AskAIExecutor.h"
#include "app/executors/DesktopAIHandOff.h"
#include "app/executors/ExecutorTable.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/executors/TranslateExecutor.h"
#include "app/keys/KeyStore.h"
#include "app/main/LinuxPlatform.h"
#include "app/models/CompositorMonitor.h"
#include "app/models/ProgramColorScheme.h"
#include "app/models/SystemAppearanceMonitor.h"
#include "app/platform/SpeechSynthesizer.h"
#include "app/translation/ApertiumTranslationBridge.h"
#include "app/translation/LanguageDetector.h"
#include "app/translation/TranslationLRUCache.h"
#include "core/net/HttpSession.h"

namespace glimmet {

// The translation engines, the AI chat client and the three executors on them, with the
// coordinator's streamed runs, the replacement of the selection and the result bubble built on the
// same services. Part of LinuxDesktop; everything it is given outlives it.
class DesktopAIServices {
  public:
    struct Ports {
        Scheduler& scheduler;
        Clipboard& general;
        HapticPerformer& haptic;
        URLOpener& urlOpener;
        const ScreenList& screens;
        FloatingWindowSupport* windowSupport;
        // The result bubble follows them when given.
        const ProgramColorScheme* appearance;
        const CompositorMonitor* compositor;
        DesktopAIHandOff::Ports handOff;
    };

    DesktopAIServices(const LinuxPlatform& platform, Ports ports);
    ~DesktopAIServices();
    DesktopAIServices(const DesktopAIServices&) = delete;
    DesktopAIServices& operator=(const DesktopAIServices&) = delete;

    // Hands the translate, polish and ask-AI executors to the table.
    void registerExecutors(ExecutorTable& table);

    std::unique_ptr<ResultBubblePresenter> makeResultBubble();
    std::unique_ptr<StreamedActionRunner> makeStreamedActions();
    // The engines as the streamed runs use them.
    CoordinatorStreamRunner::Services streamServices();
    void warmupTranslation(const TranslateConfig& config);
    void warmupAI(const AppConfig& config);
    // Calls off the ask-AI executor's hand-offs and requests in flight.
    void cancelHandOffs();
    const std::shared_ptr<KeyStore>& keys() const { return keys_; }
    // Shared with the settings pages' tests, so a key saved there and their Clear Cache reach
    // the capsule's translations.
    const std::shared_ptr<const LanguageDetector>& languageDetector() const { return detector_; }
    const std::shared_ptr<TranslationLRUCache>& translationCache() const { return cache_; }

  private:
    Ports ports_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<KeyStore> keys_;
    std::shared_ptr<const LanguageDetector> detector_;
    std::shared_ptr<TranslationLRUCache> cache_;
    std::shared_ptr<HttpSession> cloudSession_;
    std::shared_ptr<SerialQueue> engineQueue_;
    std::shared_ptr<SerialQueue> warmupQueue_;
    std::shared_ptr<SerialQueue> aiQueue_;
    std::unique_ptr<SpeechSynthesizer> speech_;
    // The QR code's save dialog in the bubble.
    std::unique_ptr<FileChooser> desktopFiles_;
    OpenAIChatClient chat_;
    DesktopAIHandOff handOff_;
    std::unique_ptr<TranslateExecutor> ownedTranslate_;
    std::unique_ptr<TextPolishExecutor> ownedPolish_;
    std::unique_ptr<AskAIExecutor> ownedAsk_;
    // Owned by the executor table once registered.
    TranslateExecutor* translate_ = nullptr;
    TextPolishExecutor* polish_ = nullptr;
    AskAIExecutor* ask_ = nullptr;
};

}  // namespace glimmet

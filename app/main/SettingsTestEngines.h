#pragma once

#include <memory>

#include "app/coordinator/SettingsTestServices.h"
#include "app/executors/TextPolishExecutor.h"
#include "app/executors/TranslateExecutor.h"
#include "app/keys/KeyStore.h"
#include "app/main/LinuxPlatform.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/translation/TranslationLRUCache.h"

namespace glimmet {

// The engines behind the settings pages' tests, built once on the main thread: the key store, the
// translation engines and their executor, the AI client and the polish executor, each with the
// queue it blocks on. Outlives the coordinator that holds the services.
class SettingsTestEngines {
  public:
    // What the capsule's engines share with the tests: one key store, one detector, one cache.
    struct Shared {
        std::shared_ptr<KeyStore> keys;
        std::shared_ptr<const LanguageDetector> detector;
        std::shared_ptr<TranslationLRUCache> cache;
    };
    SettingsTestEngines(const LinuxPlatform& platform, std::shared_ptr<Clipboard> clipboard,
                        std::shared_ptr<HapticPerformer> haptic, Shared shared);
    ~SettingsTestEngines();

    SettingsTestEngines(const SettingsTestEngines&) = delete;
    SettingsTestEngines& operator=(const SettingsTestEngines&) = delete;

    const std::shared_ptr<KeyStore>& keys() const { return keys_; }
    const std::shared_ptr<SettingsTestServices>& services() const { return services_; }
    // The translate page uses the same executor (and so the same cache) as the test.
    const std::shared_ptr<TranslateExecutor>& translateExecutor() const { return translate_; }
    const std::shared_ptr<const LanguageDetector>& languageDetector() const { return detector_; }
    const std::shared_ptr<OnDeviceTranslation>& onDeviceTranslation() const { return onDevice_; }

  private:
    std::shared_ptr<Clipboard> clipboard_;
    std::shared_ptr<HapticPerformer> haptic_;
    std::shared_ptr<SerialQueue> engineQueue_;
    std::shared_ptr<SerialQueue> warmupQueue_;
    std::shared_ptr<SerialQueue> aiQueue_;
    std::shared_ptr<SerialQueue> polishQueue_;
    std::shared_ptr<KeyStore> keys_;
    std::shared_ptr<const LanguageDetector> detector_;
    std::shared_ptr<OnDeviceTranslation> onDevice_;
    std::shared_ptr<TranslateExecutor> translate_;
    std::shared_ptr<TextPolishExecutor> polish_;
    std::shared_ptr<SettingsTestServices> services_;
};

}  // namespace glimmet

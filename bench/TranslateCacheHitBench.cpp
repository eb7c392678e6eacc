/*
 * Measures TranslateExecutor::translateText when the result is already cached. The executor is
 * wired to fakes for the clipboard, haptics, queues, scheduler and translation engine, so no real
 * engine takes part. One call fills the cache, a second confirms the hit, and the loop then
 * repeats that same request.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "app/executors/TranslateExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/fake/FakeOnDeviceTranslation.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"

// A repeated translation answered by the result cache through translateText: trimming, language
// resolution, the key and the look-up, for a paragraph of English.
namespace {

void BM_TranslateTextCacheHit(benchmark::State& state) {
    using namespace glimmet;
    // Declared before the executor, and so destroyed after it, because it is given these objects
    // as its ports.
    VirtualScheduler scheduler;
    ManualSerialQueue engineQueue;
    ManualSerialQueue warmupQueue;
    FakeClipboard pasteboard;
    FakeHapticPerformer haptic;
    auto detector = std::make_shared<LanguageDetector>(std::make_shared<FakeLanguageRecognizer>());
    auto bridge = std::make_shared<ApertiumTranslationBridge>(std::make_shared<FakeOnDeviceTranslation>(),
                                                              scheduler, detector, 15);
    auto cache = std::make_shared<TranslationLRUCache>(128);
    TranslateExecutor executor(
        TranslateExecutor::Engines{bridge, nullptr, nullptr}, cache, detector,
        TranslateExecutor::Ports{scheduler, engineQueue, warmupQueue, pasteboard, haptic});
    TranslateConfig config;
    std::string text;
    // The sentence has 95 bytes, so 16 copies make 1,520. Its final space leaves something to trim
    // on each call.
    while (text.size() < 1500) {
        text +=
            "Every selection is translated by the engine chosen in the settings, and repeated ones are not. ";
    }
    bool hit = false;
    executor.translateText(text, config, std::nullopt, [](TranslationResult) {});
    // Nothing here runs the queues or advances the scheduler, so both results must arrive before
    // translateText returns. Otherwise `hit` would still be false at the check below and the
    // benchmark would be skipped. A result without output counts as no hit.
    executor.translateText(text, config, std::nullopt, [&hit](TranslationResult result) {
        hit = result.output && result.output->cacheHit;
    });
    if (!hit) {
        state.SkipWithError("no cache hit");
        return;
    }
    for (auto _ : state) {
        executor.translateText(text, config, std::nullopt,
                               [](TranslationResult result) { benchmark::DoNotOptimize(result); });
    }
}
BENCHMARK(BM_TranslateTextCacheHit);

}  // namespace

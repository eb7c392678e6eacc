/*
 * Times LanguageDetector on one repeated piece of text per language. Each benchmark hands
 * detectionBenchRun a recogniser, a piece and the expected code; the helper checks the answer once
 * outside the timed loop and then repeats the same call.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/platform/linux/Cld2LanguageRecognizer.h"
#include "app/translation/LanguageDetector.h"

// Detection of a 2,000-character selection: decided by counting alone (English with a common
// word, Chinese), and left open so that CLD2 is asked (French).
namespace {

// Counts Unicode scalars by skipping UTF-8 continuation bytes (10xxxxxx), and appends whole pieces
// only. The Chinese piece has 20 scalars in 60 bytes, so 100 copies give 2,000 scalars in 6,000
// bytes; the English one has 82, so 25 copies give 2,050. An empty piece would never end the loop.
std::string detectionBenchText(std::string_view piece) {
    std::string text;
    std::size_t scalars = 0;
    while (scalars < 2000) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80) {
                ++scalars;
            }
            text += piece[i];
        }
    }
    return text;
}

void detectionBenchRun(benchmark::State& state, std::shared_ptr<glimmet::LanguageRecognizer> recognizer,
                       std::string_view piece, std::string_view expected) {
    const std::string text = detectionBenchText(piece);
    // Null for any other recogniser, such as CLD2, which turns off the check below. The detection
    // must run before that check, as it is what would fill the list.
    const auto* fake = dynamic_cast<const glimmet::FakeLanguageRecognizer*>(recognizer.get());
    const glimmet::LanguageDetector detector(recognizer);
    if (detector.detectLanguageCode(text) != expected) {
        state.SkipWithError("unexpected language");
        return;
    }
    // The counting cases must never reach the recogniser.
    if (fake != nullptr && !fake->asked.empty()) {
        state.SkipWithError("the recogniser was asked");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detectLanguageCode(text));
    }
}

void BM_DetectEnglishByCounting(benchmark::State& state) {
    detectionBenchRun(state, std::make_shared<glimmet::FakeLanguageRecognizer>(),
                      "Selected words are looked up quickly, and repeated ones are answered from memory. ",
                      "en");
}
BENCHMARK(BM_DetectEnglishByCounting);

void BM_DetectChineseByCounting(benchmark::State& state) {
    detectionBenchRun(state, std::make_shared<glimmet::FakeLanguageRecognizer>(),
                      "今天的天气非常好，我们一起去公园散步吧。", "zh-Hans");
}
BENCHMARK(BM_DetectChineseByCounting);

void BM_DetectFrenchWithCld2(benchmark::State& state) {
    detectionBenchRun(state, std::make_shared<glimmet::Cld2LanguageRecognizer>(),
                      "Le chat dort sur le canapé pendant que les enfants jouent dans le jardin. ", "fr");
}
BENCHMARK(BM_DetectFrenchWithCld2);

}  // namespace

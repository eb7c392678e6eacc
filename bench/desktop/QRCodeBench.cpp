#include <benchmark/benchmark.h>

#include <string>

#include "app/panels/QRCodeImage.h"

namespace {

// A payload of `length` characters, mixed ASCII and CJK like a real selection.
std::string qrPayload(std::size_t length) {
    std::string text;
    std::size_t characters = 0;
    while (characters < length) {
        if (characters % 10 == 9) {
            text += "\xE4\xBD\xA0";
        } else {
            text += static_cast<char>('a' + characters % 26);
        }
        ++characters;
    }
    return text;
}

// The body's generation: encoding at level M and the scaled bitmap of at most 512 pixels.
void BM_QRCodeImage(benchmark::State& state) {
    const std::string payload = qrPayload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::makeQRCodeImage(payload, 512));
    }
}
BENCHMARK(BM_QRCodeImage)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

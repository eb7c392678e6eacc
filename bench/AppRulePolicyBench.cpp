/*
 * Times the two look-ups made per application id: whether the rules allow an automatic trigger,
 * and which compatibility profile applies. Both benchmarks walk the same fixed ids in every
 * iteration and then divide the time by the number of ids.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "core/actions/AppCompatMatrix.h"
#include "core/actions/AppRulePolicy.h"

// Both run before every capture: the rule decision with the default rules and the profile look-up.
namespace {

// The last id has a leading space and a trailing newline, so an untidy id is timed as well.
constexpr std::array<std::string_view, 6> kApplications{
    "com.google.Chrome",      "com.apple.Terminal",      "org.example.Editor",
    "com.jetbrains.intellij", "com.1password.1password", " com.figma.Desktop\n",
};

void BM_ShouldAllowAutoTrigger(benchmark::State& state) {
    const glimmet::AppRuleConfig rules;
    for (auto _ : state) {
        for (const auto id : kApplications) {
            benchmark::DoNotOptimize(
                glimmet::AppRulePolicy::shouldAllowAutoTrigger(id, "https://docs.example.com/page", rules));
        }
    }
    // An inverted rate is seconds per item: 1,000 iterations over six ids are 6,000 decisions, and
    // 3 ms for them shows as 0.5 µs.
    state.counters["per_application"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kApplications.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShouldAllowAutoTrigger);

void BM_CompatProfile(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto id : kApplications) {
            benchmark::DoNotOptimize(glimmet::AppCompatMatrix::profile(id));
        }
    }
    state.counters["per_application"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kApplications.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompatProfile);

}  // namespace

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "core/text/MathEvaluator.h"

namespace {

// A mix of what the evaluator meets: simple sums, nested brackets, functions and constants,
// per-cent forms, full-width signs, and texts it refuses at each screen.
constexpr std::array<std::string_view, 24> kExpressions{
    "1+2",
    "12/25",
    "1,234.5*3",
    "6\xC3\xB7"
    "2\xC3\x97"
    "3",
    "100+10%",
    "20% of 50",
    "2^3^2",
    "((((((((1+2)*3)-4)/5)+6)*7)-8)/9)",
    "((((((((((((((((((((((((5))))))))))))))))))))))))+1",
    "sqrt(16)+pow(2,10)",
    "max(1, 234, 5)-min(3,1,2)",
    "2pi+sin(pi/2)",
    "ln(e)+log(1000)",
    "\xEF\xBC\x88"
    "1\xEF\xBC\x8B"
    "2\xEF\xBC\x89\xC3\x97"
    "3",
    "0.1+0.2=",
    "1/3",
    "2024-01-15",
    "192.168.1.0/24",
    "hello world",
    "-5",
    "1/0",
    "sqrt(-1)",
    "1.2.3",
    "https://example.com/a-b",
};

void BM_MathEvaluatorMixed(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto expression : kExpressions) {
            benchmark::DoNotOptimize(glimmet::MathEvaluator::evaluate(expression));
        }
    }
    // Time per expression (seconds per item).
    state.counters["per_expression"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kExpressions.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MathEvaluatorMixed);

void BM_MathEvaluatorLongestAccepted(benchmark::State& state) {
    // 159 bytes of "+1" terms: the most tokens the length limit lets through.
    std::string text = "1";
    while (text.size() + 2 <= glimmet::MathEvaluator::maxExpressionUTF8Bytes) {
        text += "+1";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::MathEvaluator::evaluate(text));
    }
}
BENCHMARK(BM_MathEvaluatorLongestAccepted);

}  // namespace

// Handing back the pages read from files, in this process: the walk of /proc/self/smaps that the
// worker does, and the main thread's part (reading /proc/self/maps and dropping the pages of the
// mappings still listed: all at once, and one turn as the program drops them), each page touched
// again before every drop as code that ran would be.
#include <benchmark/benchmark.h>

#include <string>

#include "app/platform/linux/CleanFilePageRelease.h"
#include "core/support/CleanFileMappings.h"
#include "core/support/TextFile.h"

namespace {

using glimmet::CleanFileMapping;

std::vector<CleanFileMapping> currentCleanMappings() {
    return glimmet::cleanFileMappings(glimmet::TextFile::read("/proc/self/smaps").value_or(""));
}

void touch(const std::vector<CleanFileMapping>& mappings) {
    unsigned sum = 0;
    for (const CleanFileMapping& mapping : mappings) {
        for (std::uintptr_t page = mapping.start; page < mapping.end; page += 4096) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): an address of a mapping listed.
            sum += *reinterpret_cast<const volatile unsigned char*>(page);
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_FindCleanFileMappings(benchmark::State& state) {
    std::size_t found = 0;
    for (auto _ : state) {
        found = currentCleanMappings().size();
    }
    state.counters["mappings"] = static_cast<double>(found);
}
BENCHMARK(BM_FindCleanFileMappings)->Unit(benchmark::kMillisecond);

void BM_DropStillMappedPages(benchmark::State& state) {
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mappings = currentCleanMappings();
        touch(mappings);
        mappings = currentCleanMappings();
        state.ResumeTiming();
        dropped = glimmet::dropStillMapped(std::move(mappings));
    }
    state.counters["KiB"] = static_cast<double>(dropped);
}
BENCHMARK(BM_DropStillMappedPages)->Unit(benchmark::kMillisecond);

// One turn of the release as the program runs it: at most about 2 MiB resident, checked again first.
void BM_DropOneTurn(benchmark::State& state) {
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch(currentCleanMappings());
        auto turns =
            glimmet::releaseTurns(currentCleanMappings(), glimmet::CleanFilePageRelease::residentKiBPerTurn);
        state.ResumeTiming();
        dropped = turns.empty() ? 0 : glimmet::dropStillMapped(std::move(turns.front()));
    }
    state.counters["KiB"] = static_cast<double>(dropped);
}
BENCHMARK(BM_DropOneTurn)->Unit(benchmark::kMillisecond);

// The main thread's part without the drop: /proc/self/maps read and matched.
void BM_MatchStillMapped(benchmark::State& state) {
    const auto mappings = currentCleanMappings();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            glimmet::stillMapped(mappings, glimmet::TextFile::read("/proc/self/maps").value_or("")));
    }
}
BENCHMARK(BM_MatchStillMapped)->Unit(benchmark::kMillisecond);

}  // namespace

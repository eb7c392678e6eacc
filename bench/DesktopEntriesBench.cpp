// The desktop entries' reading after changes (DesktopEntryFiles, what the catalogue's thread runs):
// a folder of 2,000 entries read whole the first time, a reading after one entry changed, and a
// reading after a churn of one rewrite every 10 ms, which the catalogue reads at most once per
// 3 s (its longest wait): the share of one core it then costs is `core_share`.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/platform/linux/DesktopEntryFiles.h"

namespace {

namespace fs = std::filesystem;
using glimmet::DesktopEntryFiles;

constexpr int kEntries = 2000;
// One rewrite every 10 ms over the 3 s between two readings under churn.
constexpr int kChurnPerReading = 300;
constexpr double kChurnReadingSeconds = 3.0;

class EntryFolder {
  public:
    explicit EntryFolder(int entries = kEntries)
        : root_(fs::temp_directory_path() /
                ("glimmet-bench-entries-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root_ / "applications");
        for (int k = 0; k < entries; ++k) {
            write(k, 0);
        }
    }
    ~EntryFolder() { fs::remove_all(root_); }
    EntryFolder(const EntryFolder&) = delete;
    EntryFolder& operator=(const EntryFolder&) = delete;

    // A real entry's size: a name in a dozen languages, categories, keywords, an action.
    void write(int index, int version) const {
        std::ofstream out(root_ / "applications" / ("app" + std::to_string(index) + ".desktop"));
        out << "[Desktop Entry]\nType=Application\nName=Application " << index << " v" << version
            << "\nExec=app" << index << " %U\nIcon=app" << index << "\nStartupWMClass=App" << index
            << "\nCategories=Utility;Development;\nKeywords=one;two;three;\n";
        for (const char* locale : {"de", "fr", "es", "it", "ja", "ko", "pt_BR", "ru", "zh_CN", "zh_TW"}) {
            out << "Name[" << locale << "]=Application " << index << " " << locale << "\n";
            out << "Comment[" << locale << "]=Does something useful with the files you give it\n";
        }
        out << "\n[Desktop Action new]\nName=New Window\nExec=app" << index << " --new-window\n";
    }

    std::vector<fs::path> folders() const { return {root_}; }

  private:
    fs::path root_;
};

void BM_DesktopEntries_FirstReading(benchmark::State& state) {
    const EntryFolder folder;
    std::size_t entries = 0;
    for (auto _ : state) {
        DesktopEntryFiles files;
        DesktopEntryFiles::Reading reading;
        entries = files.read(folder.folders(), {}, reading).size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DesktopEntries_FirstReading)->Unit(benchmark::kMillisecond);

// One entry rewritten, then the reading that follows: the folders listed, every file looked at,
// the one file read; in a folder of 2,000 entries and of 10,000.
void BM_DesktopEntries_OneChange(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const EntryFolder folder(entries);
    DesktopEntryFiles files;
    DesktopEntryFiles::Reading first;
    files.read(folder.folders(), {}, first);
    int version = 1;
    std::size_t read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        folder.write(version % entries, version);
        ++version;
        state.ResumeTiming();
        DesktopEntryFiles::Reading reading;
        benchmark::DoNotOptimize(files.read(folder.folders(), {}, reading));
        read = reading.filesRead;
    }
    state.counters["files_read"] = static_cast<double>(read);
}
BENCHMARK(BM_DesktopEntries_OneChange)->Arg(kEntries)->Arg(10000)->Unit(benchmark::kMillisecond);

// The reading that a churn of one rewrite every 10 ms brings every 3 s.
void BM_DesktopEntries_Churn(benchmark::State& state) {
    const EntryFolder folder;
    DesktopEntryFiles files;
    DesktopEntryFiles::Reading first;
    files.read(folder.folders(), {}, first);
    int version = 1;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kChurnPerReading; ++k, ++version) {
            folder.write(version % kEntries, version);
        }
        state.ResumeTiming();
        DesktopEntryFiles::Reading reading;
        benchmark::DoNotOptimize(files.read(folder.folders(), {}, reading));
    }
    // The reading's time over the 3 s it stands for.
    state.counters["core_share"] = benchmark::Counter(
        kChurnReadingSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DesktopEntries_Churn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

/*
 * Times the digest and the unpacking of an update package read through an open descriptor. Each
 * benchmark builds its package in memory and writes it to a scratch folder before the timed loop,
 * then uses the same descriptor in every iteration. The folder is removed when the benchmark
 * function ends.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/update/UpdatePackageDigest.h"
#include "core/update/UpdatePackageExtractor.h"
#include "tests/support/TestArchive.h"

namespace {

namespace fs = std::filesystem;
using glimmet::testsupport::ArchiveMember;

// A private scratch folder with one package file in it, opened for reading.
class ScratchPackage {
  public:
    explicit ScratchPackage(const std::string& bytes) {
        // mkdtemp() replaces the X's in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "glimmet-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before it is opened for reading.
        std::ofstream(folder_ / "package", std::ios::binary) << bytes;
        fd_ = ::open((folder_ / "package").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~ScratchPackage() {
        ::close(fd_);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder_, ignored);
    }
    // A copy would close the same descriptor and remove the same folder a second time.
    ScratchPackage(const ScratchPackage&) = delete;
    ScratchPackage& operator=(const ScratchPackage&) = delete;

    int fd() const { return fd_; }
    const fs::path& folder() const { return folder_; }

  private:
    fs::path folder_;
    int fd_ = -1;
};

std::string pseudoRandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on every run. It must not be zero, since shifts and XORs
    // would then yield only zeros.
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

// The installer's second digest check reads the whole package in 256 KiB chunks.
void BM_PackageDigestOfOpenFile(benchmark::State& state) {
    const ScratchPackage package(pseudoRandomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::UpdatePackageDigest::streamingSHA256(package.fd()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackageDigestOfOpenFile)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

// Unpacking with every entry checked: a bundle of many small files and a few large ones.
void BM_UnpackPackage(benchmark::State& state) {
    std::vector<ArchiveMember> members(1);
    members[0].path = "Glimmet";
    members[0].kind = ArchiveMember::Kind::folder;
    members[0].mode = 0755;
    for (int i = 0; i < state.range(0); ++i) {
        ArchiveMember file;
        file.path = "Glimmet/share/file-" + std::to_string(i);
        // Every fiftieth file is 1 MiB, the others 4 KiB: 500 files make 10 large and 490 small
        // ones.
        file.content = pseudoRandomBytes(i % 50 == 0 ? 1 << 20 : 4096);
        members.push_back(file);
    }
    const ScratchPackage package(glimmet::testsupport::makeTarArchive(members));
    for (auto _ : state) {
        const auto staged = glimmet::UpdatePackageExtractor::unpack(
            package.fd(), glimmet::UpdatePackageExtractor::Compression::gzip, package.folder());
        // Removing the unpacked tree is not timed, and doing it each round keeps the trees from
        // piling up on disk.
        state.PauseTiming();
        fs::remove_all(staged.stagingFolder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnpackPackage)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

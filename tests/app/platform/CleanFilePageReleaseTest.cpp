/*
 * Checks that resident pages of unchanged file mappings are given back to the system without harm
 * to anything else. A release works in two steps: handBack lets the worker walk the mappings, and
 * the drop itself waits as a posted job on the main thread. The fake worker runs its job at once
 * and the fake scheduler holds its jobs until runPosted, so a test can act between the two steps.
 * What stays in memory is read from the kernel's smaps.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "app/platform/fake/InlineSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/CleanFilePageRelease.h"
#include "core/support/TextFile.h"

namespace glimmet {
namespace {

// Sixteen pages of 4 KiB, so a fully resident mapping counts 64 KiB in smaps.
constexpr std::size_t kSize = 64 * 1024;

// Owns one mmap range and unmaps it at the end of its scope. MAP_FAILED marks an object that owns
// nothing, be it after a failed mmap, a move or forget().
class Mapping {
  public:
    Mapping(void* address, std::size_t size) : address_(address), size_(size) {}
    ~Mapping() {
        if (address_ != MAP_FAILED) {
            munmap(address_, size_);
        }
    }
    // The source is left with MAP_FAILED, or both objects would unmap the same range.
    Mapping(Mapping&& other) noexcept
        : address_(std::exchange(other.address_, MAP_FAILED)), size_(other.size_) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    Mapping& operator=(Mapping&&) = delete;

    char* bytes() const { return static_cast<char*>(address_); }
    bool isValid() const { return address_ != MAP_FAILED; }
    // Forgets a range the test unmapped itself.
    void forget() { address_ = MAP_FAILED; }

  private:
    void* address_;
    std::size_t size_;
};

// The resident KiB of the mapping starting at `address`, as this process's smaps tells it.
long residentKiB(const void* address) {
    const std::string smaps = TextFile::read("/proc/self/smaps").value_or("");
    // The line of a mapping begins with its start address in hex and a dash; including the dash
    // keeps a longer address with the same beginning from matching.
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(address));
    // The line break in front ties the match to the start of a line, so an end address or other
    // text cannot match. The very first line has no break before it and is tested separately.
    const auto entry = smaps.find("\n" + std::string(start));
    const auto at = smaps.starts_with(start) ? 0 : entry;
    if (at == std::string::npos) {
        // Tells a mapping that is not listed from one that is listed with 0 KiB resident.
        return -1;
    }
    const auto rss = smaps.find("\nRss:", at);
    // The 5 skips the line break and the label Rss:, and stol passes over the blanks and stops
    // before the unit.
    return rss == std::string::npos ? -1 : std::stol(smaps.substr(rss + 5));
}

class CleanFilePageReleaseTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkstemp replaces the six X in place, which is why the name is a changeable string.
        std::string name = (std::filesystem::temp_directory_path() / "glimmet-pages-XXXXXX").string();
        const int descriptor = mkstemp(name.data());
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        file_ = name;
        std::ofstream out(file_, std::ios::binary);
        for (std::size_t i = 0; i < kSize; ++i) {
            // The letters repeat every 23 bytes, which does not divide the page size. Page 0
            // starts with a, page 1 with c (4096 % 23 is 2), and so on, so a page that reads back
            // as zeros or from the wrong offset is noticed.
            out.put(static_cast<char>('a' + i % 23));
        }
    }
    void TearDown() override { std::filesystem::remove(file_); }

    // The file mapped read-only and every page touched, as code that ran.
    Mapping mapped(int protection) const {
        const int descriptor = ::open(file_.c_str(), O_RDONLY);
        Mapping mapping(mmap(nullptr, kSize, protection, MAP_PRIVATE, descriptor, 0), kSize);
        // The mapping stays valid after its descriptor is closed.
        close(descriptor);
        if (mapping.isValid()) {
            long sum = 0;
            // Reading one byte per page is enough to bring it into memory.
            for (std::size_t i = 0; i < kSize; i += 4096) {
                sum += mapping.bytes()[i];
            }
            // Using the sum keeps the reads from being optimised away.
            EXPECT_GT(sum, 0);
        }
        return mapping;
    }

    // Reading brings dropped pages back from the file, so a check for 0 resident KiB has to come
    // before this call.
    static bool readsAsTheFile(const Mapping& mapping) {
        for (std::size_t i = 0; i < kSize; ++i) {
            if (mapping.bytes()[i] != static_cast<char>('a' + i % 23)) {
                return false;
            }
        }
        return true;
    }

    std::filesystem::path file_;
    // Holds the drop until runPosted, which gives the tests their moment between walk and drop.
    std::shared_ptr<VirtualScheduler> mainThread_ = std::make_shared<VirtualScheduler>();
    std::shared_ptr<InlineSerialQueue> worker_ = std::make_shared<InlineSerialQueue>();
};

TEST_F(CleanFilePageReleaseTest, AFilesUnchangedPagesGoAndReadBackAndPrivateCopiesStay) {
    const Mapping clean = mapped(PROT_READ);
    // As relocations are: written through a private mapping, then made read-only.
    const Mapping relocated = mapped(PROT_READ | PROT_WRITE);
    ASSERT_TRUE(clean.isValid() && relocated.isValid());
    // Gives the mapping a private copy of its first page, which exists nowhere but in memory.
    relocated.bytes()[100] = '#';
    ASSERT_EQ(mprotect(relocated.bytes(), kSize, PROT_READ), 0);
    ASSERT_EQ(residentKiB(clean.bytes()), 64);
    // Compared afterwards, so the whole mapping has to stay, including the pages that were not
    // written.
    const long relocatedBefore = residentKiB(relocated.bytes());

    CleanFilePageRelease release(worker_, mainThread_);
    release.handBack();
    EXPECT_EQ(residentKiB(clean.bytes()), 64) << "the main thread drops the pages, not the worker";
    mainThread_->runPosted();

    EXPECT_EQ(residentKiB(clean.bytes()), 0);
    EXPECT_EQ(residentKiB(relocated.bytes()), relocatedBefore);
    // Had the page been dropped, it would come back from the file and show i here, as 100 % 23 is
    // 8.
    EXPECT_EQ(relocated.bytes()[100], '#');
    EXPECT_TRUE(readsAsTheFile(clean));
    EXPECT_EQ(worker_->jobsRun, 1);
}

// A kept file (the program's own code) keeps its pages, except in the release that asks for the
// kept files too (the start-up's, most of whose code does not run again).
TEST_F(CleanFilePageReleaseTest, AKeptFileKeepsItsPagesUnlessTheReleaseTakesTheKeptFilesToo) {
    const Mapping code = mapped(PROT_READ);
    ASSERT_TRUE(code.isValid());
    // The third argument lists the paths of the files to keep.
    CleanFilePageRelease release(worker_, mainThread_, {file_.string()});
    release.handBack();
    mainThread_->runPosted();
    EXPECT_EQ(residentKiB(code.bytes()), 64);

    release.handBack(true);
    mainThread_->runPosted();
    EXPECT_EQ(residentKiB(code.bytes()), 0);
    EXPECT_TRUE(readsAsTheFile(code));
}

TEST_F(CleanFilePageReleaseTest, ARangeLetGoAndTakenByOtherMemoryMeanwhileIsLeftAlone) {
    Mapping font = mapped(PROT_READ);
    ASSERT_TRUE(font.isValid());
    // Saved now, because the object no longer knows the address after forget().
    char* const address = font.bytes();

    CleanFilePageRelease release(worker_, mainThread_);
    release.handBack();
    // Between the walk and the drop the font goes and the heap takes its range.
    ASSERT_EQ(munmap(address, kSize), 0);
    // The range is unmapped already, so the destructor must not do it a second time.
    font.forget();
    // Asks for exactly the old address, and fails instead of replacing a mapping that might be
    // there.
    const Mapping heap(mmap(address, kSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0),
                       kSize);
    // Also catches a kernel that does not know the flag and picks another address, in which case
    // the test would prove nothing.
    ASSERT_EQ(heap.bytes(), address);
    std::memset(heap.bytes(), 'h', kSize);
    mainThread_->runPosted();

    // Anonymous memory that is dropped reads back as zeros, so a surviving h shows the range was
    // left alone.
    EXPECT_EQ(heap.bytes()[0], 'h');
    EXPECT_EQ(heap.bytes()[kSize - 1], 'h');
}

TEST_F(CleanFilePageReleaseTest, OneReleaseAtATimeAndNoneAfterTheOwnerWent) {
    const Mapping clean = mapped(PROT_READ);
    int afterwards = 0;
    // The last argument runs after the drop, not after the walk, as the counts below show.
    auto release = std::make_unique<CleanFilePageRelease>(worker_, mainThread_, std::vector<std::string>{},
                                                          [&afterwards] { ++afterwards; });
    release->handBack();
    release->handBack();
    EXPECT_EQ(worker_->jobsRun, 1) << "one walk while one runs";
    EXPECT_EQ(afterwards, 0);
    mainThread_->runPosted();
    EXPECT_EQ(afterwards, 1);
    // Not merely a check: it brings the pages dropped above back into memory, so the next release
    // has something to lose.
    ASSERT_TRUE(readsAsTheFile(clean));
    ASSERT_EQ(residentKiB(clean.bytes()), 64);
    release->handBack();
    EXPECT_EQ(worker_->jobsRun, 2);
    // The owner goes while its drop is still posted. The job then runs without it and must neither
    // drop the pages nor call back.
    release.reset();
    mainThread_->runPosted();
    EXPECT_EQ(residentKiB(clean.bytes()), 64);
    EXPECT_EQ(afterwards, 1);
}

}  // namespace
}  // namespace glimmet

/*
 * Builds tar archives from member descriptions, writes them to a package file and unpacks them
 * through a descriptor. The helpers describe the members, the fixture owns the temporary root and
 * the one open descriptor, and openPackage turns archive bytes into the descriptor that unpack
 * reads. Good archives are judged by the staged tree, refused ones by the error kind and by an
 * empty private folder. The choice of compression from a format or file name is tested on its own,
 * without an archive.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/update/UpdatePackageExtractor.h"
#include "core/update/UpdateValidationError.h"
#include "tests/core/update/UpdateTestSupport.h"
#include "tests/support/TestArchive.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using namespace UpdatePackageExtractor;
using testsupport::ArchiveCompression;
using testsupport::ArchiveMember;
using testsupport::makeTarArchive;
using Kind = ArchiveMember::Kind;
using K = UpdateValidationError::Kind;

// The helpers below go through here and differ in kind, mode and whether content or target is
// filled; the unused one stays empty.
ArchiveMember member(std::string path, Kind kind, std::string content, std::string target, unsigned mode) {
    ArchiveMember m;
    m.path = std::move(path);
    m.kind = kind;
    m.content = std::move(content);
    m.target = std::move(target);
    m.mode = mode;
    return m;
}
ArchiveMember folder(std::string path) {
    return member(std::move(path), Kind::folder, "", "", 0755);
}
ArchiveMember file(std::string path, std::string content, unsigned mode = 0644) {
    return member(std::move(path), Kind::file, std::move(content), "", mode);
}
ArchiveMember symlink(std::string path, std::string target) {
    return member(std::move(path), Kind::symlink, "", std::move(target), 0777);
}
ArchiveMember hardlink(std::string path, std::string target) {
    return member(std::move(path), Kind::hardlink, "", std::move(target), 0644);
}
ArchiveMember special(std::string path, Kind kind) {
    return member(std::move(path), kind, "", "", 0644);
}

// Order matters: folders come before their contents, and the hard link comes after the file it
// names. The two link kinds also read their targets differently: a symlink target is relative to
// the link's own folder ("../lib" from Glimmet/bin), while a hard link names another member by its
// full path in the archive.
std::vector<ArchiveMember> goodMembers() {
    return {folder("Glimmet"),
            file("Glimmet/bundle.json", R"({"CFBundleIdentifier":"app.harbisle.glimmet"})"),
            folder("Glimmet/bin"),
            file("Glimmet/bin/glimmet", "program", 0755),
            folder("Glimmet/lib"),
            file("Glimmet/lib/libglimmet.so.1", "library"),
            symlink("Glimmet/lib/libglimmet.so", "libglimmet.so.1"),
            symlink("Glimmet/bin/lib", "../lib"),
            hardlink("Glimmet/bin/glimmet-again", "Glimmet/bin/glimmet")};
}

// Gives each test a fresh root that holds the package file and the private folder side by side, so
// the package itself never counts as a leftover of unpacking.
class UpdatePackageExtractorTest : public ::testing::Test {
  protected:
    UpdatePackageExtractorTest() {
        // mkdtemp replaces the X characters in place, so it needs this writable string rather than
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "glimmet-extract-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directory(privateFolder());
    }
    ~UpdatePackageExtractorTest() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path privateFolder() const { return root_ / "private"; }

    // Replaces the package and the descriptor of the previous call. The fixture keeps ownership:
    // the returned number is valid until the next call or the end of the test, and callers must
    // not close it.
    int openPackage(const std::string& bytes) {
        const fs::path package = root_ / "package";
        std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
        return fd_;
    }

    // The folder's entries, none of them expected after a refusal.
    std::vector<fs::path> leftovers() const {
        // The search is recursive and lists folders too, so even an empty staging folder left
        // behind is found.
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(privateFolder())) {
            found.push_back(entry.path());
        }
        return found;
    }

    fs::path root_;
    int fd_ = -1;
};

TEST_F(UpdatePackageExtractorTest, PackageCompressionFromFormatOrFileName) {
    struct Case {
        std::optional<std::string> format;
        std::string fileName;
        // When this is empty the row expects an error, and only then is the name in unsupported
        // looked at.
        std::optional<Compression> compression;
        std::string unsupported;
    };
    // A given format wins over the file name: "zip" is refused even for Glimmet.tar.gz. A bare
    // "gz" or "xz" does not say that there is a tar inside, so the name has to: "gz" passes with
    // Glimmet-1.3.0.tar.gz and is refused with Glimmet-1.3.0.gz. Case is ignored in both. With
    // neither a format nor an extension the error names "unknown".
    const std::vector<Case> cases{
        {"tar.gz", "x", Compression::gzip, ""},
        {"TGZ", "x", Compression::gzip, ""},
        {"tar.xz", "x", Compression::xz, ""},
        {"txz", "x", Compression::xz, ""},
        {"gz", "Glimmet-1.3.0.tar.gz", Compression::gzip, ""},
        {"xz", "Glimmet-1.3.0.TAR.XZ", Compression::xz, ""},
        {std::nullopt, "Glimmet-1.3.0.tar.gz", Compression::gzip, ""},
        {std::nullopt, "Glimmet.txz", Compression::xz, ""},
        {"gz", "Glimmet-1.3.0.gz", std::nullopt, "gz"},
        {"zip", "Glimmet.tar.gz", std::nullopt, "zip"},
        {"dmg", "Glimmet.dmg", std::nullopt, "dmg"},
        {std::nullopt, "Glimmet.zip", std::nullopt, "zip"},
        {std::nullopt, "Glimmet", std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.value_or("-") + " " + c.fileName);
        if (c.compression) {
            EXPECT_EQ(packageCompression(c.format, c.fileName), *c.compression);
        } else {
            EXPECT_EQ(thrownUpdateError([&] { packageCompression(c.format, c.fileName); }),
                      UpdateValidationError::unsupportedPackageFormat(c.unsupported));
        }
    }
}

TEST_F(UpdatePackageExtractorTest, UnpacksTheGlimmetFolderWithFilesLinksAndModes) {
    for (const auto compression : {Compression::gzip, Compression::xz}) {
        const int fd = openPackage(makeTarArchive(goodMembers(), compression == Compression::gzip
                                                                     ? ArchiveCompression::gzip
                                                                     : ArchiveCompression::xz));
        const Staged staged = unpack(fd, compression, privateFolder());
        // The bundle path comes back with links resolved, so the staging folder is made canonical
        // before comparing; the temporary directory may itself be reached through a link.
        EXPECT_EQ(staged.bundle, fs::canonical(staged.stagingFolder) / "Glimmet");
        EXPECT_EQ(staged.stagingFolder.parent_path(), privateFolder());
        EXPECT_EQ(fs::status(staged.stagingFolder).permissions(), fs::perms::owner_all);
        std::ifstream program(staged.bundle / "bin" / "glimmet");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(program), {}), "program");
        // Only the owner's execute bit is tested, which leaves the other permission bits of the
        // program open.
        EXPECT_NE(fs::status(staged.bundle / "bin" / "glimmet").permissions() & fs::perms::owner_exec,
                  fs::perms::none);
        EXPECT_EQ(fs::read_symlink(staged.bundle / "lib" / "libglimmet.so"), "libglimmet.so.1");
        // This follows two links, bin/lib to ../lib and then libglimmet.so to libglimmet.so.1, so
        // it holds only if both resolve inside the staged tree.
        EXPECT_TRUE(fs::exists(staged.bundle / "bin" / "lib" / "libglimmet.so"));
        // Equivalence means the same file on disk, so a mere copy with equal content would fail
        // here.
        EXPECT_TRUE(
            fs::equivalent(staged.bundle / "bin" / "glimmet-again", staged.bundle / "bin" / "glimmet"));
        fs::remove_all(staged.stagingFolder);
    }
}

TEST_F(UpdatePackageExtractorTest, LeadingDotSlashIsTheSameMember) {
    const int fd = openPackage(makeTarArchive({folder("./Glimmet"), file("./Glimmet/bundle.json", "{}")}));
    const Staged staged = unpack(fd, Compression::gzip, privateFolder());
    EXPECT_TRUE(fs::exists(staged.bundle / "bundle.json"));
}

// Every hostile archive is refused and leaves nothing behind, neither in the private folder nor
// where it pointed.
TEST_F(UpdatePackageExtractorTest, HostileArchivesAreRefusedWithoutATrace) {
    // Absolute paths in the cases aim here, beside the private folder. Relative climbs start in
    // the staging folder inside the private folder, so "../outside/evil" would land in the private
    // folder itself, where leftovers() would find it.
    const std::string outside = (root_ / "outside").string();
    struct Case {
        std::string name;
        std::vector<ArchiveMember> members;
        // The size rows allow 2 MiB against 3 MiB of zeros, once in a single file and once as
        // three files of 1 MiB, so the limit has to count the sum and not each file. The entry row
        // allows 3 and offers 4, the folder included.
        Limits limits{};
        // How the archive is really packed. The loop always announces gzip to unpack, so the xz
        // and uncompressed rows are mismatches.
        ArchiveCompression compression = ArchiveCompression::gzip;
    };
    // The leading 4 is the set-user-ID bit, and the 2 below is set-group-ID; the remaining digits
    // are an ordinary 0755, so only the special bit can cause the refusal.
    ArchiveMember setuid = file("Glimmet/bin/glimmet", "program", 04755);
    ArchiveMember setgidFolder = folder("Glimmet/bin");
    setgidFolder.mode = 02755;
    // Two rows need the links followed rather than the text read. "a/here/../../outside" looks as
    // if it ends in Glimmet/outside, but here points to a itself, so the two steps up lead from a
    // to the staging folder. The link "../.." in Glimmet/a/b stays inside, ending at Glimmet;
    // hard-linked as Glimmet/moved, the same text would lead two levels above Glimmet.
    const std::vector<Case> cases{
        {"absolute path", {folder("Glimmet"), file(outside + "/evil", "x")}},
        {"climbing path", {folder("Glimmet"), file("Glimmet/../outside/evil", "x")}},
        {"climbing from the start", {file("../outside/evil", "x")}},
        {"other top-level folder", {folder("Glimmet"), file("Other/evil", "x")}},
        {"top-level file", {file("evil", "x"), folder("Glimmet")}},
        {"Glimmet is a file", {file("Glimmet", "x")}},
        {"symlinked Glimmet folder", {symlink("Glimmet", outside), file("Glimmet/evil", "x")}},
        {"relative symlinked Glimmet folder", {symlink("Glimmet", "outside"), file("Glimmet/evil", "x")}},
        {"absolute symlink", {folder("Glimmet"), symlink("Glimmet/passwd", "/etc/passwd")}},
        {"symlink climbing out",
         {folder("Glimmet"), folder("Glimmet/bin"), symlink("Glimmet/bin/up", "../../outside")}},
        {"symlink to the staging folder", {folder("Glimmet"), symlink("Glimmet/up", "..")}},
        {"symlink climbing after descending",
         {folder("Glimmet"), folder("Glimmet/a"), symlink("Glimmet/a/here", "."),
          symlink("Glimmet/escape", "a/here/../../outside")}},
        {"write through a symlink",
         {folder("Glimmet"), folder("Glimmet/real"), symlink("Glimmet/via", "real"),
          file("Glimmet/via/evil", "x")}},
        {"hard link to an absolute path", {folder("Glimmet"), hardlink("Glimmet/passwd", "/etc/passwd")}},
        {"hard link climbing out",
         {folder("Glimmet"), hardlink("Glimmet/evil", "Glimmet/../outside/target")}},
        {"hard link to a symlink",
         {folder("Glimmet"), folder("Glimmet/a"), folder("Glimmet/a/b"), symlink("Glimmet/a/b/up", "../.."),
          hardlink("Glimmet/moved", "Glimmet/a/b/up")}},
        {"character device", {folder("Glimmet"), special("Glimmet/null", Kind::charDevice)}},
        {"block device", {folder("Glimmet"), special("Glimmet/disk", Kind::blockDevice)}},
        {"FIFO", {folder("Glimmet"), special("Glimmet/pipe", Kind::fifo)}},
        {"set-user-ID program", {folder("Glimmet"), folder("Glimmet/bin"), setuid}},
        {"set-group-ID folder", {folder("Glimmet"), setgidFolder}},
        {"unpacked size bomb",
         {folder("Glimmet"), file("Glimmet/zeros", std::string(3 << 20, '\0'))},
         Limits{2 << 20, 20000}},
        {"bomb split over files",
         {folder("Glimmet"), file("Glimmet/a", std::string(1 << 20, '\0')),
          file("Glimmet/b", std::string(1 << 20, '\0')), file("Glimmet/c", std::string(1 << 20, '\0'))},
         Limits{2 << 20, 20000}},
        {"too many entries",
         {folder("Glimmet"), file("Glimmet/1", ""), file("Glimmet/2", ""), file("Glimmet/3", "")},
         Limits{1 << 20, 3}},
        {"no Glimmet folder", {}},
        {"compression other than declared", {folder("Glimmet")}, Limits{}, ArchiveCompression::xz},
        {"uncompressed tar", {folder("Glimmet")}, Limits{}, ArchiveCompression::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target folder exists in each round, so a write to it would succeed if unpack let it
        // through and would show up in the emptiness check.
        fs::create_directory(outside);
        const int fd = openPackage(makeTarArchive(c.members, c.compression));
        const auto error =
            thrownUpdateError([&] { unpack(fd, Compression::gzip, privateFolder(), c.limits); });
        // Stops the test if nothing was thrown, since the lines below dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), K::installExtractionFailed) << error->localizedDescription(false);
        EXPECT_EQ(leftovers(), std::vector<fs::path>{});
        EXPECT_TRUE(fs::is_empty(outside));
        fs::remove_all(outside);
    }
}

TEST_F(UpdatePackageExtractorTest, DamagedArchiveIsRefused) {
    std::string bytes = makeTarArchive(goodMembers());
    // Half the bytes cut the compressed stream off in the middle, so whatever was written before
    // the cut shows must be removed again as well.
    bytes.resize(bytes.size() / 2);
    const int fd = openPackage(bytes);
    const auto error = thrownUpdateError([&] { unpack(fd, Compression::gzip, privateFolder()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), K::installExtractionFailed);
    EXPECT_EQ(leftovers(), std::vector<fs::path>{});
}

TEST_F(UpdatePackageExtractorTest, ReadsTheDescriptorFromItsFirstByteWhateverItsOffset) {
    const int fd = openPackage(makeTarArchive(goodMembers()));
    // lseek returns the new offset, 100, which proves the descriptor no longer stands at the
    // start; reading from there would begin in the middle of the compressed data.
    ASSERT_GT(::lseek(fd, 100, SEEK_SET), 0);
    const Staged staged = unpack(fd, Compression::gzip, privateFolder());
    EXPECT_TRUE(fs::exists(staged.bundle / "bundle.json"));
}

}  // namespace
}  // namespace glimmet

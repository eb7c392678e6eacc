/*
 * Checks streaming SHA-256 against known digests, reading one temporary file by path with several
 * chunk sizes and again through an open descriptor. The file is rewritten for each content and
 * removed at the end. A path that does not exist and a descriptor of -1 both have to throw.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/update/UpdatePackageDigest.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

TEST(UpdatePackageDigestTest, KnownDigestsAtAnyChunkSize) {
    // The process ID keeps test processes that run at the same time off each other's file.
    const fs::path file = fs::temp_directory_path() / ("glimmet-digest-" + std::to_string(::getpid()));
    struct Case {
        std::string content;
        std::string digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file closed before hashing starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        // Chunk 0 must still give the right digest, and 3 leaves a short last read: 1000000 bytes
        // end with a single one.
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{64},
                                        UpdatePackageDigest::defaultChunkSize}) {
            EXPECT_EQ(UpdatePackageDigest::streamingSHA256(file, chunk), c.digest)
                << c.content.size() << " bytes, chunk " << chunk;
        }
        // An open file from its first byte, wherever its offset stands.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::lseek(fd, 0, SEEK_END);
        EXPECT_EQ(UpdatePackageDigest::streamingSHA256(fd), c.digest)
            << c.content.size() << " bytes, open file";
        ::close(fd);
    }
    fs::remove(file);
}

TEST(UpdatePackageDigestTest, MissingFileThrows) {
    EXPECT_THROW(UpdatePackageDigest::streamingSHA256("/nonexistent/glimmet.tar.gz"), fs::filesystem_error);
    EXPECT_THROW(UpdatePackageDigest::streamingSHA256(-1), fs::filesystem_error);
}

}  // namespace
}  // namespace glimmet

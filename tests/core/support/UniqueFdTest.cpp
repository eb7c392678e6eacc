#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "core/support/UniqueFd.h"

namespace glimmet {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Each descriptor is closed exactly once: a second close would hit whatever file reused its number.
TEST(UniqueFdTest, ClosesEachDescriptorOnceAndKeepsErrnoOnTheWayOut) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd kept;
    {
        UniqueFd read(ends[0]);
        kept = std::move(read);
        EXPECT_FALSE(read.valid());
        errno = ENOSPC;
        { const UniqueFd write(ends[1]); }
        EXPECT_EQ(errno, ENOSPC) << "the failure met before the scope ended must still be reported";
        EXPECT_FALSE(isOpen(ends[1]));
    }
    EXPECT_TRUE(isOpen(ends[0])) << "the moved-from holder closed what it gave away";

    EXPECT_EQ(kept.close(), 0);
    EXPECT_FALSE(kept.valid());
    // The number is free again and taken by another file: neither close() again nor the
    // destructor may touch it.
    const int reused = ::dup(STDIN_FILENO);
    ASSERT_EQ(reused, ends[0]);
    EXPECT_EQ(kept.close(), 0);
    kept.reset();
    EXPECT_TRUE(isOpen(reused));
    ::close(reused);
}

}  // namespace
}  // namespace glimmet

/*
 * Plays the requestor's side of the X11 INCR protocol, where content too large for one property is
 * handed over in chunks, the next one sent when the requestor deletes the property. begin()
 * registers content under a window and property; a call to next() stands for one deletion and
 * yields the next chunk, until an empty one ends the transfer. Times are passed in, so
 * forgetIdle() is tested without waiting. Each test makes its own X11IncrTransfers, which can hold
 * several transfers side by side.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/linux/X11IncrTransfers.h"

namespace glimmet {
namespace {

using Clock = X11IncrTransfers::Clock;
const Clock::time_point start{};
// begin() is given this type and drain() expects it back on every chunk.
constexpr std::uint32_t utf8 = 300;

// Every chunk sent to `window`'s `property`, one deletion after another until the empty one, the
// empty one written as "" (at most 100, so a fault never loops).
std::vector<std::string> drain(X11IncrTransfers& transfers, std::uint32_t window, std::uint32_t property) {
    std::vector<std::string> chunks;
    for (int i = 0; i < 100; ++i) {
        const auto chunk = transfers.next(window, property, start);
        if (!chunk) {
            break;
        }
        EXPECT_EQ(chunk->type, utf8);
        EXPECT_EQ(chunk->last, chunk->bytes.empty());
        // Copied before the next call, so the list does not depend on how long the chunk's bytes
        // stay valid.
        chunks.emplace_back(chunk->bytes);
        if (chunk->last) {
            break;
        }
    }
    return chunks;
}

TEST(X11IncrTransfersTest, CutsTheContentAtTheChunkSizeAndEndsWithAnEmptyChunk) {
    struct Case {
        std::size_t chunkBytes;
        std::string content;
        std::vector<std::string> expected;
    };
    // Ten bytes at 4 a chunk go as 4, 4 and 2, then the empty chunk; empty content is the empty
    // chunk alone.
    const Case cases[] = {
        {4, "abcdefghij", {"abcd", "efgh", "ij", ""}},
        {4, "abcdefgh", {"abcd", "efgh", ""}},          // a whole number of chunks
        {3, "caf\xc3\xa9!", {"caf", "\xc3\xa9!", ""}},  // bytes, not characters
        {4, std::string("a\0b\0c", 5), {std::string("a\0b\0", 4), "c", ""}},
        {4, "", {""}},
    };
    for (const Case& c : cases) {
        X11IncrTransfers transfers(c.chunkBytes);
        transfers.begin(7, 40, utf8, c.content, start);
        EXPECT_EQ(drain(transfers, 7, 40), c.expected) << c.content;
        EXPECT_FALSE(transfers.next(7, 40, start)) << "ended: a further deletion gets nothing";
        EXPECT_TRUE(transfers.empty());
    }
}

TEST(X11IncrTransfersTest, OnlyContentLargerThanAChunkGoesInChunks) {
    const X11IncrTransfers transfers(X11IncrTransfers::chunkBytesFor(65535));
    // The limit counts units of 4 bytes: 65535 * 4 - 100 = 262040, just under the 262144 that the
    // larger limit below is held to.
    EXPECT_EQ(transfers.chunkBytes(), 65535u * 4 - 100) << "room for the request's header";
    EXPECT_FALSE(transfers.needsChunks(transfers.chunkBytes()));
    EXPECT_TRUE(transfers.needsChunks(transfers.chunkBytes() + 1));
    EXPECT_EQ(X11IncrTransfers::chunkBytesFor(4194303), 256u << 10) << "a server with big requests";
    // A limit of 0 must not wrap round when the 100 is taken off.
    EXPECT_EQ(X11IncrTransfers::chunkBytesFor(0), 0u);
}

TEST(X11IncrTransfersTest, AnswersOnlyTheWindowAndPropertyOfATransfer) {
    X11IncrTransfers transfers(4);
    transfers.begin(7, 40, utf8, "abcdefgh", start);
    EXPECT_FALSE(transfers.next(8, 40, start)) << "another window";
    EXPECT_FALSE(transfers.next(7, 41, start)) << "another property of the requestor";
    EXPECT_FALSE(transfers.next(0, 0, start));
    EXPECT_EQ(drain(transfers, 7, 40), (std::vector<std::string>{"abcd", "efgh", ""}))
        << "untouched by the questions of others";
}

TEST(X11IncrTransfersTest, TwoRequestorsAtOnceEachGetTheirOwnContentInOrder) {
    X11IncrTransfers transfers(2);
    transfers.begin(7, 40, utf8, "aabbc", start);
    transfers.begin(9, 40, utf8, "112233", start);
    transfers.begin(7, 41, utf8, "xxy", start);  // the first requestor, a second property
    std::vector<std::string> seven, nine, sevenOther;
    // Four rounds are enough: the longest content takes three chunks and the empty one, while
    // "xxy" ends in the third round and gets nothing in the fourth.
    for (int i = 0; i < 4; ++i) {
        for (auto [window, property, into] :
             {std::tuple{7u, 40u, &seven}, std::tuple{9u, 40u, &nine}, std::tuple{7u, 41u, &sevenOther}}) {
            if (const auto chunk = transfers.next(window, property, start)) {
                into->emplace_back(chunk->bytes);
            }
        }
    }
    EXPECT_EQ(seven, (std::vector<std::string>{"aa", "bb", "c", ""}));
    EXPECT_EQ(nine, (std::vector<std::string>{"11", "22", "33", ""}));
    EXPECT_EQ(sevenOther, (std::vector<std::string>{"xx", "y", ""}));
    EXPECT_TRUE(transfers.empty());
}

TEST(X11IncrTransfersTest, TheWindowIsLetGoWithItsLastTransferOnly) {
    X11IncrTransfers transfers(4);
    transfers.begin(7, 40, utf8, "ab", start);
    transfers.begin(7, 41, utf8, "cd", start);
    ASSERT_TRUE(transfers.next(7, 40, start));
    // "ab" fitted in the first chunk, so this is the empty one that ends the transfer.
    const auto firstEnd = transfers.next(7, 40, start);
    ASSERT_TRUE(firstEnd && firstEnd->last);
    EXPECT_FALSE(firstEnd->requestorDone) << "the window's other transfer still needs its deletions";
    ASSERT_TRUE(transfers.next(7, 41, start));
    const auto secondEnd = transfers.next(7, 41, start);
    ASSERT_TRUE(secondEnd && secondEnd->last);
    EXPECT_TRUE(secondEnd->requestorDone);
}

TEST(X11IncrTransfersTest, ANewRequestForTheSamePropertyStartsOver) {
    X11IncrTransfers transfers(2);
    transfers.begin(7, 40, utf8, "aabbcc", start);
    ASSERT_TRUE(transfers.next(7, 40, start));
    transfers.begin(7, 40, utf8, "xyz", start);
    // Were the first transfer kept, "bb" would come next.
    EXPECT_EQ(drain(transfers, 7, 40), (std::vector<std::string>{"xy", "z", ""}));
    EXPECT_TRUE(transfers.empty()) << "the earlier transfer went with it";
}

TEST(X11IncrTransfersTest, ARequestorGoneForgetsItsTransfersAndNoOneElses) {
    X11IncrTransfers transfers(2);
    transfers.begin(7, 40, utf8, "aabb", start);
    transfers.begin(7, 41, utf8, "ccdd", start);
    transfers.begin(9, 40, utf8, "1122", start);
    ASSERT_TRUE(transfers.next(7, 40, start));
    transfers.forgetRequestor(7);
    EXPECT_FALSE(transfers.next(7, 40, start));
    EXPECT_FALSE(transfers.next(7, 41, start));
    EXPECT_EQ(drain(transfers, 9, 40), (std::vector<std::string>{"11", "22", ""}));
    EXPECT_TRUE(transfers.empty());
}

TEST(X11IncrTransfersTest, ATransferIdleForTheLimitIsForgottenCountedFromItsLastChunk) {
    using std::chrono::seconds;
    const auto limit = X11IncrTransfers::idleLimit;
    X11IncrTransfers transfers(2);
    transfers.begin(7, 40, utf8, "aabbcc", start);  // taken a chunk late on
    transfers.begin(9, 40, utf8, "1122", start);    // never taken
    transfers.begin(9, 41, utf8, "3344", start);
    transfers.begin(5, 40, utf8, "zz", start + limit - seconds(1));  // begun late
    ASSERT_TRUE(transfers.next(7, 40, start + limit - seconds(2)));
    // Last activity, counted from start, is now 0 for 9/40, limit - 3 s for 9/41, limit - 2 s for
    // 7/40 and limit - 1 s for 5/40.
    ASSERT_TRUE(transfers.next(9, 41, start + limit - seconds(3)));

    // 9/40 has been idle for 4 s less than the limit, so nothing goes yet.
    EXPECT_TRUE(transfers.forgetIdle(start + limit - seconds(4)).empty());
    // Window 9 keeps its other transfer: it is still watched.
    EXPECT_TRUE(transfers.forgetIdle(start + limit).empty());
    // Idle for exactly the limit is enough: 9/40 is gone though its window was not reported.
    EXPECT_FALSE(transfers.next(9, 40, start + limit));
    // 7/40 has now been idle for exactly the limit and 9/41 for 1 s more, while 5/40 is 1 s short
    // and stays. Windows 7 and 9 have lost their last transfer, so both are returned.
    EXPECT_EQ(transfers.forgetIdle(start + limit * 2 - seconds(2)), (std::vector<std::uint32_t>{7, 9}));
    EXPECT_FALSE(transfers.next(7, 40, start + limit * 2));
    EXPECT_FALSE(transfers.next(9, 41, start + limit * 2));
    const auto late = transfers.next(5, 40, start + limit * 2 - seconds(2));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->bytes, "zz");
}

TEST(X11IncrTransfersTest, ClearForgetsEveryTransfer) {
    X11IncrTransfers transfers(2);
    transfers.begin(7, 40, utf8, "aabb", start);
    transfers.begin(9, 40, utf8, "1122", start);
    transfers.clear();
    EXPECT_TRUE(transfers.empty());
    EXPECT_FALSE(transfers.next(7, 40, start));
    EXPECT_FALSE(transfers.next(9, 40, start));
}

}  // namespace
}  // namespace glimmet

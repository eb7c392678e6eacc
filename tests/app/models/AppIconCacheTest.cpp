/*
 * Checks how a cache of icon lookups remembers hits and misses, with a map standing in for the
 * desktop and a counter that shows when the lookup callback runs. The tests cover a repeated miss,
 * an absent identity, eviction by recency once 64 icons are held, and a miss set that starts over
 * when a 65th missing identity arrives. The last test passes a second callback, whose answer
 * decides whether an empty result may be remembered as a miss.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/models/AppIconCache.h"

namespace glimmet {
namespace {

// Icons are plain numbers here; the query counts how often it is asked.
class AppIconCacheTest : public ::testing::Test {
  protected:
    std::map<std::string, int> installed;
    int queries = 0;
    // Declared after installed and queries because members are initialised in that order and the
    // lambda reaches both through this.
    AppIconCache<int> cache{[this](const std::string& identity) -> std::optional<int> {
        ++queries;
        const auto found = installed.find(identity);
        return found == installed.end() ? std::nullopt : std::optional<int>(found->second);
    }};
};

TEST_F(AppIconCacheTest, TheSameIdentityTwiceAnswersWithoutAQueryEvenIfTheDesktopChanged) {
    EXPECT_FALSE(cache.icon(std::string("org.example.editor")));
    installed["org.example.editor"] = 7;
    EXPECT_FALSE(cache.icon(std::string("org.example.editor"))) << "the last answer stands";
    EXPECT_EQ(queries, 1);
    EXPECT_FALSE(cache.icon(std::nullopt));
    EXPECT_FALSE(cache.icon(std::string()));
    EXPECT_EQ(queries, 1) << "no identity asks nothing";

    installed["a"] = 1;
    EXPECT_EQ(cache.icon(std::string("a")), 1);
    EXPECT_FALSE(cache.icon(std::string("org.example.editor"))) << "known missing until the set empties";
    EXPECT_EQ(queries, 2);
}

TEST_F(AppIconCacheTest, TheSixtyFifthIconEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 65; ++i) {
        installed["app" + std::to_string(i)] = i;
    }
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(cache.icon("app" + std::to_string(i)), i);
    }
    EXPECT_EQ(cache.icon(std::string("app0")), 0) << "app0 becomes the most recent; app1 the oldest";
    // The cache already holds 64 icons, so taking in app64 must push one out; the count below
    // stays at 64.
    EXPECT_EQ(cache.icon(std::string("app64")), 64);
    EXPECT_EQ(cache.cachedCount(), 64u);
    EXPECT_TRUE(cache.isCached("app0"));
    EXPECT_FALSE(cache.isCached("app1"));

    const int before = queries;
    EXPECT_EQ(cache.icon(std::string("app1")), 1);
    EXPECT_EQ(queries, before + 1) << "an evicted identity is looked up anew";
    // Bringing app1 back evicted one more icon. By then app2 was the oldest, so app0 is still held
    // and the query count does not move.
    EXPECT_EQ(cache.icon(std::string("app0")), 0);
    EXPECT_EQ(queries, before + 1);
}

TEST_F(AppIconCacheTest, TheSixtyFifthMissingIdentityEmptiesTheSetFirst) {
    for (int i = 0; i < 64; ++i) {
        cache.icon("missing" + std::to_string(i));
    }
    EXPECT_EQ(cache.missingCount(), 64u);
    cache.icon(std::string("missing64"));
    // The set is emptied before missing64 goes in, which leaves 1 rather than 0 or 65.
    EXPECT_EQ(cache.missingCount(), 1u);
    EXPECT_TRUE(cache.isKnownMissing("missing64"));
    EXPECT_FALSE(cache.isKnownMissing("missing0"));
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

// An icon the desktop is still reading is no miss: it is asked again until it comes.
TEST(AppIconCachePendingTest, AnIconStillBeingReadIsAskedAgainUntilItComes) {
    std::map<std::string, int> installed;
    bool reading = true;
    int queries = 0;
    AppIconCache<int> cache(
        [&](const std::string& identity) -> std::optional<int> {
            ++queries;
            const auto found = installed.find(identity);
            return found == installed.end() ? std::nullopt : std::optional<int>(found->second);
        },
        [&](const std::string&) { return reading; });
    EXPECT_FALSE(cache.icon(std::string("editor")));
    EXPECT_FALSE(cache.icon(std::string("editor")));
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(cache.isKnownMissing("editor"));
    installed["editor"] = 7;
    reading = false;
    EXPECT_EQ(cache.icon(std::string("editor")), 7);
    // Two asks while reading was true and one after it turned false make three.
    EXPECT_EQ(queries, 3);
    // Read and absent: a miss remembered as ever.
    EXPECT_FALSE(cache.icon(std::string("other")));
    EXPECT_TRUE(cache.isKnownMissing("other"));
}

}  // namespace
}  // namespace glimmet

/*
 * Tests the cache that keeps an update manifest and its tag for each feed address, on top of an
 * in-memory settings store. Several tests write through one cache object, then build a second on
 * the same store and load it, so what they compare has passed through the stored JSON text. Others
 * plant older or damaged keys directly and watch what load makes of them. The Date given to load
 * becomes the stamp of a migrated entry, while entries already under the current key keep the
 * stamps they were stored with.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/platform/MemoryUserDefaults.h"
#include "app/update/UpdateFeedCache.h"
#include "tests/app/update/UpdateTestFixtures.h"

namespace glimmet {
namespace {

using namespace updatetest;

class UpdateFeedCacheTest : public ::testing::Test {
  protected:
    // Shared with the cache, and declared before it because the cache's initialiser uses it. A
    // second cache built on this pointer sees what the first one wrote.
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    UpdateFeedCache cache{defaults};
    const UpdateManifest m = manifest("1.3.0", "https://download.harbisle.app/glimmet/G.tar.gz");
};

TEST_F(UpdateFeedCacheTest, StoredEntriesReadBackWithAndWithoutTag) {
    cache.store("https://a.example/feed.json", "\"v1\"", m, Date{100.5});
    cache.store("https://b.example/feed.json", std::nullopt, m, Date{200});

    const std::string stored = defaults->string(UpdateFeedCache::storageKey).value();
    const auto document = nlohmann::json::parse(stored);
    EXPECT_EQ(document["https://a.example/feed.json"]["etag"], "\"v1\"");
    EXPECT_EQ(document["https://a.example/feed.json"]["updatedAt"], 100.5);
    EXPECT_FALSE(document["https://b.example/feed.json"].contains("etag")) << "absent, not null";

    UpdateFeedCache reloaded(defaults);
    // 999 differs from both stored stamps, 100.5 and 200, so the comparison fails if loading
    // stamps the entries anew.
    reloaded.load(Date{999});
    EXPECT_EQ(reloaded.entries(), cache.entries());
    ASSERT_NE(reloaded.find("https://a.example/feed.json"), nullptr);
    EXPECT_EQ(reloaded.find("https://a.example/feed.json")->manifest, m);
}

TEST_F(UpdateFeedCacheTest, TheNinthAddressDropsTheOldest) {
    // The stamps run from 100 for f0 down to 93 for f7. Dropping by order of arrival would remove
    // f0; dropping by stamp removes f7.
    for (int i = 0; i < 8; ++i) {
        // The first address stored is not the oldest: stamps go down, then up again.
        cache.store("https://f" + std::to_string(i) + ".example/feed.json", std::nullopt, m,
                    Date{double(100 - i)});
    }
    cache.store("https://f9.example/feed.json", std::nullopt, m, Date{500});
    EXPECT_EQ(cache.entries().size(), 8u);
    EXPECT_EQ(cache.find("https://f7.example/feed.json"), nullptr);
    EXPECT_NE(cache.find("https://f0.example/feed.json"), nullptr);
    EXPECT_NE(cache.find("https://f9.example/feed.json"), nullptr);
    UpdateFeedCache reloaded(defaults);
    reloaded.load(Date{0});
    EXPECT_EQ(reloaded.entries().size(), 8u);
}

TEST_F(UpdateFeedCacheTest, MigratesTheOlderSingleEntry) {
    defaults->setString(UpdateFeedCache::legacyFeedURLKey, "https://old.example/feed.json");
    defaults->setString(UpdateFeedCache::legacyManifestKey, encodeJson(m).dump());
    defaults->setString(UpdateFeedCache::legacyETagKey, "\"old\"");
    // Counted after the three older keys are planted, so that the difference below is due to load
    // alone.
    const int writesBefore = defaults->writeCount();

    cache.load(Date{42});

    const UpdateFeedCache::Entry expected{"\"old\"", m, Date{42}};
    ASSERT_NE(cache.find("https://old.example/feed.json"), nullptr);
    EXPECT_EQ(*cache.find("https://old.example/feed.json"), expected);
    EXPECT_EQ(defaults->writeCount(), writesBefore + 1) << "only the current key is written";
    UpdateFeedCache next(defaults);
    // Loaded with 43 on purpose: a second migration would give the entry that stamp instead of 42.
    next.load(Date{43});
    EXPECT_EQ(*next.find("https://old.example/feed.json"), expected) << "read from the current key now";
    EXPECT_EQ(defaults->string(UpdateFeedCache::legacyFeedURLKey), "https://old.example/feed.json");
}

TEST_F(UpdateFeedCacheTest, MigrationWithoutUsableManifestDataLeavesTheCacheEmpty) {
    struct Case {
        const char* name;
        std::optional<std::string> manifestText;
    };
    const Case cases[] = {
        {"no manifest data", std::nullopt}, {"not JSON", "{oops"}, {"not a manifest", "[1,2]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<MemoryUserDefaults>();
        store->setString(UpdateFeedCache::legacyFeedURLKey, "https://old.example/feed.json");
        if (c.manifestText) {
            store->setString(UpdateFeedCache::legacyManifestKey, *c.manifestText);
        }
        const int writesBefore = store->writeCount();
        UpdateFeedCache migrated(store);
        migrated.load(Date{1});
        EXPECT_TRUE(migrated.entries().empty());
        EXPECT_EQ(store->writeCount(), writesBefore) << "nothing written";
    }
}

TEST_F(UpdateFeedCacheTest, UndecodableStoreFallsBackToMigrationAndIsOverwrittenOnTheNextStore) {
    // This is valid JSON, but the stamp is text and there is no manifest, so the entry cannot be
    // decoded. No older keys are set either, so migration finds nothing.
    defaults->setString(UpdateFeedCache::storageKey,
                        "{\"https://a.example/feed.json\": {\"updatedAt\": \"x\"}}");
    cache.load(Date{1});
    EXPECT_TRUE(cache.entries().empty());
    cache.store("https://a.example/feed.json", std::nullopt, m, Date{2});
    EXPECT_TRUE(UpdateFeedCache::decode(defaults->string(UpdateFeedCache::storageKey).value()));
}

}  // namespace
}  // namespace glimmet

/*
 * Exercises the translation cache through set, get, clear, count and capacity, with the two
 * helpers building keys and outputs that differ only where a test needs them to. The early tests
 * fill a very small cache and infer the eviction order from which keys still hit. The later ones
 * cover key equality, independence of stored values, concurrent use and the teardown of a very
 * full cache. Each test builds its own cache, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/translation/TranslationLRUCache.h"

namespace glimmet {
namespace {

using Key = TranslationLRUCache::CacheKey;

Key cacheKey(std::string text, TranslationEngine engine = TranslationEngine::deepL, std::string model = "m") {
    return Key{engine, std::move(model), "base", "en", std::move(text)};
}

TranslationOutput cacheOutput(std::string text) {
    return TranslationOutput{std::move(text), "fr", "en", "E", false};
}

TEST(TranslationLRUCache, CapacityBelowOneIsOne) {
    // Zero and a negative number both end as room for one entry, so the second set pushes out the
    // first.
    for (const std::ptrdiff_t requested : {0, -5}) {
        TranslationLRUCache cache(requested);
        EXPECT_EQ(cache.capacity(), 1u);
        cache.set(cacheOutput("a"), cacheKey("A"));
        cache.set(cacheOutput("b"), cacheKey("B"));
        EXPECT_EQ(cache.count(), 1u);
        EXPECT_FALSE(cache.get(cacheKey("A")));
        EXPECT_EQ(cache.get(cacheKey("B")), cacheOutput("b"));
    }
}

TEST(TranslationLRUCache, EvictsLeastRecentlyUsed) {
    TranslationLRUCache cache(2);
    cache.set(cacheOutput("a"), cacheKey("A"));
    cache.set(cacheOutput("b"), cacheKey("B"));
    // This read is a step of the test, not just a check: it makes A the more recently used, so C
    // pushes out B although A was stored first.
    ASSERT_TRUE(cache.get(cacheKey("A")));
    cache.set(cacheOutput("c"), cacheKey("C"));
    EXPECT_FALSE(cache.get(cacheKey("B")));
    EXPECT_EQ(cache.get(cacheKey("A")), cacheOutput("a"));
    EXPECT_EQ(cache.get(cacheKey("C")), cacheOutput("c"));
}

TEST(TranslationLRUCache, SettingAnExistingKeyReplacesAndRefreshes) {
    TranslationLRUCache cache(2);
    cache.set(cacheOutput("a"), cacheKey("A"));
    cache.set(cacheOutput("b"), cacheKey("B"));
    // Storing A again must not add a third entry, and it must make A newer than B, so that the
    // next insertion drops B.
    cache.set(cacheOutput("a2"), cacheKey("A"));
    EXPECT_EQ(cache.count(), 2u);
    cache.set(cacheOutput("c"), cacheKey("C"));
    EXPECT_FALSE(cache.get(cacheKey("B")));
    EXPECT_EQ(cache.get(cacheKey("A")), cacheOutput("a2"));
}

TEST(TranslationLRUCache, ClearEmpties) {
    TranslationLRUCache cache(4);
    EXPECT_FALSE(cache.get(cacheKey("never")));
    cache.set(cacheOutput("a"), cacheKey("A"));
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(cache.get(cacheKey("A")));
    cache.set(cacheOutput("a"), cacheKey("A"));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(TranslationLRUCache, KeysCompareExactly) {
    // With room for eight nothing is evicted, so a miss here can only come from the key
    // comparison.
    TranslationLRUCache cache(8);
    cache.set(cacheOutput("lower"), cacheKey("text"));
    EXPECT_FALSE(cache.get(cacheKey("Text")));
    EXPECT_FALSE(cache.get(cacheKey("text", TranslationEngine::deepL, "M")));
    EXPECT_FALSE(cache.get(cacheKey("text", TranslationEngine::openAICompatible)));
    cache.set(cacheOutput("other engine"), cacheKey("text", TranslationEngine::apertium));
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.get(cacheKey("text")), cacheOutput("lower"));
}

TEST(TranslationLRUCache, ValuesAreCopies) {
    TranslationLRUCache cache(2);
    TranslationOutput value = cacheOutput("a");
    cache.set(value, cacheKey("A"));
    value.translatedText = "changed";
    auto first = cache.get(cacheKey("A"));
    // A hit hands out its own copy, so neither this change nor the one to the stored variable
    // reaches the cached entry.
    first->translatedText = "changed too";
    EXPECT_EQ(cache.get(cacheKey("A")), cacheOutput("a"));
}

TEST(TranslationLRUCache, FourThreadsAtOnce) {
    TranslationLRUCache cache(64);
    {
        // A jthread joins when destroyed, so the end of this scope waits for all four workers
        // before the final count.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&cache, t]() {
                for (int i = 0; i < 5000; ++i) {
                    // The step 7 shares no factor with 100, so each thread walks through all 100
                    // keys, more than the 64 that fit. The value repeats the key's text, which
                    // lets a hit show that it belongs to its key.
                    const Key key = cacheKey(std::to_string((i * 7 + t) % 100));
                    if (i % 3 == 0) {
                        cache.set(cacheOutput(key.text), key);
                    } else if (const auto hit = cache.get(key)) {
                        EXPECT_EQ(hit->translatedText, key.text);
                    }
                    if (i % 1000 == 999) {
                        cache.clear();
                    }
                    EXPECT_LE(cache.count(), 64u);
                }
            });
        }
    }
    EXPECT_LE(cache.count(), 64u);
}

TEST(TranslationLRUCache, MillionEntriesClearAndDestroyWithoutRecursion) {
    constexpr std::ptrdiff_t entries = 1'000'000;
    auto cache = std::make_unique<TranslationLRUCache>(entries);
    const auto fill = [&cache]() {
        for (std::ptrdiff_t i = 0; i < entries; ++i) {
            // Only the text differs between entries, which keeps a million of them small.
            cache->set(TranslationOutput{}, Key{TranslationEngine::apertium, {}, {}, {}, std::to_string(i)});
        }
    };
    fill();
    ASSERT_EQ(cache->count(), static_cast<std::size_t>(entries));
    cache->clear();
    EXPECT_EQ(cache->count(), 0u);
    // Clearing and destroying are separate paths, so the cache is filled again to give the
    // destructor a million entries too. Teardown that nested one call per entry could exhaust the
    // stack.
    fill();
    cache.reset();
}

}  // namespace
}  // namespace glimmet

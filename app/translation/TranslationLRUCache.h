#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/chat/TranslationOutput.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// The most recent translation results, so that translating the same text again with the same
// engine settings and target needs no engine call. Bounded; evicts the least recently used entry.
// Safe to use from any thread. Nothing is persisted.
class TranslationLRUCache {
  public:
    struct CacheKey {
        TranslationEngine engine = TranslationEngine::apertium;
        std::string model;       // model or plan
        std::string baseURL;     // endpoint identity
        std::string targetCode;  // trimmed, lower-cased
        std::string text;        // the trimmed source text

        bool operator==(const CacheKey&) const = default;
    };

    // A capacity below 1 is raised to 1.
    explicit TranslationLRUCache(std::ptrdiff_t capacity);

    TranslationLRUCache(const TranslationLRUCache&) = delete;
    TranslationLRUCache& operator=(const TranslationLRUCache&) = delete;

    std::size_t capacity() const { return capacity_; }
    std::size_t count() const;

    // A copy of the stored value; a hit makes the entry the most recently used.
    std::optional<TranslationOutput> get(const CacheKey& key);
    // The entry becomes the most recently used; a new key may evict the least recently used one.
    void set(const TranslationOutput& value, const CacheKey& key);
    void clear();

  private:
    struct Entry {
        CacheKey key;
        TranslationOutput value;
    };
    using Order = std::list<Entry>;
    // The index points at keys inside the list, so each key is stored once.
    struct KeyHash {
        std::size_t operator()(const CacheKey* key) const;
    };
    struct KeyEqual {
        bool operator()(const CacheKey* a, const CacheKey* b) const { return *a == *b; }
    };

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    // Most recently used first. A list node is freed on its own, so tearing down a long list never
    // recurses.
    Order order_;
    std::unordered_map<const CacheKey*, Order::iterator, KeyHash, KeyEqual> index_;
};

}  // namespace glimmet

/*
 * Keeps results in a list ordered by use, with a hash index of pointers into its nodes. Lookups
 * and updates move an entry to the front, and inserting past capacity drops the back; one mutex
 * guards both structures.
 */
#include "app/translation/TranslationLRUCache.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

std::size_t TranslationLRUCache::KeyHash::operator()(const CacheKey* key) const {
    const std::hash<std::string_view> hash;
    std::size_t seed = hash(rawValue(key->engine));
    for (const std::string* part : {&key->model, &key->baseURL, &key->targetCode, &key->text}) {
        seed ^= hash(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

TranslationLRUCache::TranslationLRUCache(std::ptrdiff_t capacity)
    : capacity_(static_cast<std::size_t>(std::max<std::ptrdiff_t>(capacity, 1))) {
    // Room for one extra, since set() inserts before it evicts.
    index_.reserve(capacity_ + 1);
}

std::size_t TranslationLRUCache::count() const {
    const std::lock_guard lock(mutex_);
    return index_.size();
}

std::optional<TranslationOutput> TranslationLRUCache::get(const CacheKey& key) {
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(&key);
    if (found == index_.end()) {
        return std::nullopt;
    }
    // Splicing relinks the node without moving it, so the index's key pointer and iterator stay
    // valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->value;
}

void TranslationLRUCache::set(const TranslationOutput& value, const CacheKey& key) {
    const std::lock_guard lock(mutex_);
    if (const auto found = index_.find(&key); found != index_.end()) {
        found->second->value = value;
        order_.splice(order_.begin(), order_, found->second);
        return;
    }
    order_.push_front(Entry{key, value});
    // The index must point at the list's copy of the key; the caller's may not outlive this call.
    index_.emplace(&order_.front().key, order_.begin());
    if (index_.size() > capacity_) {
        // Erased from the index first, because the lookup reads the key that pop_back destroys.
        index_.erase(&order_.back().key);
        order_.pop_back();
    }
}

void TranslationLRUCache::clear() {
    const std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
}

}  // namespace glimmet

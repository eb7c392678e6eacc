#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/UserDefaults.h"
#include "core/support/Date.h"
#include "core/update/UpdateManifest.h"

namespace glimmet {

// The last manifest of each feed address with its entity tag, kept in the user defaults so that a
// "not modified" answer can still be evaluated after a restart.
class UpdateFeedCache {
  public:
    struct Entry {
        std::optional<std::string> etag;
        UpdateManifest manifest;
        Date updatedAt;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    static constexpr std::string_view storageKey = "glimmet.updater.feedCacheByURL.v1";
    // Written by older versions; read once to migrate, never written or removed.
    static constexpr std::string_view legacyFeedURLKey = "glimmet.updater.cachedFeedURL";
    static constexpr std::string_view legacyManifestKey = "glimmet.updater.cachedManifestJSON";
    static constexpr std::string_view legacyETagKey = "glimmet.updater.cachedETag";
    static constexpr std::size_t capacity = 8;

    explicit UpdateFeedCache(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}

    // Reads the stored cache; when it is missing or does not read, migrates the older single entry
    // (stamped `now`) and stores it in the current form.
    void load(Date now);

    // Sets the entry of one address; beyond the capacity the entries stored longest ago go.
    void store(const std::string& feedURL, std::optional<std::string> etag, UpdateManifest manifest,
               Date now);

    const Entry* find(std::string_view feedURL) const;
    const Entries& entries() const { return entries_; }

    // The stored form: one JSON object keyed by feed address.
    static std::string encode(const Entries& entries);
    static std::optional<Entries> decode(std::string_view text);

  private:
    void save() const;

    std::shared_ptr<UserDefaults> defaults_;
    Entries entries_;
};

}  // namespace glimmet

/*
 * Holds manifests by feed address in memory and mirrors the whole map into one user defaults
 * string. load fills the map, falling back to the older single-entry keys, and has to run before
 * find can see stored entries. store changes the map and writes it out at once, while find reads
 * memory alone. encode and decode are the two halves of the stored text and agree on the members
 * manifest, updatedAt and the optional etag.
 */
#include "app/update/UpdateFeedCache.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace glimmet {

void UpdateFeedCache::load(Date now) {
    entries_.clear();
    if (const auto stored = defaults_->string(storageKey)) {
        if (auto decoded = decode(*stored)) {
            entries_ = std::move(*decoded);
            return;
        }
    }
    const auto feedURL = defaults_->string(legacyFeedURLKey);
    if (!feedURL || feedURL->empty()) {
        return;
    }
    const auto manifestText = defaults_->string(legacyManifestKey);
    if (!manifestText) {
        return;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested below.
    const auto document = nlohmann::json::parse(*manifestText, nullptr, false);
    UpdateManifest manifest;
    if (document.is_discarded() || !decodeJson(document, manifest)) {
        return;
    }
    entries_[*feedURL] = Entry{defaults_->string(legacyETagKey), std::move(manifest), now};
    // Writes the current key, so the next load succeeds above and does not migrate again.
    save();
}

void UpdateFeedCache::store(const std::string& feedURL, std::optional<std::string> etag,
                            UpdateManifest manifest, Date now) {
    entries_[feedURL] = Entry{std::move(etag), std::move(manifest), now};
    // With 8 entries held, a ninth address gets here and the one with the oldest updatedAt is
    // dropped. Replacing the entry of a known address does not grow the map.
    if (entries_.size() > capacity) {
        std::vector<Entries::const_iterator> order;
        for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
            order.push_back(it);
        }
        // Newest first; entries with equal times keep the map's order, which is by address. The
        // iterators stay valid because entries_ is not changed until the kept ones have been
        // copied out.
        std::stable_sort(order.begin(), order.end(),
                         [](auto a, auto b) { return a->second.updatedAt > b->second.updatedAt; });
        Entries kept;
        for (std::size_t i = 0; i < capacity; ++i) {
            kept.insert(*order[i]);
        }
        entries_ = std::move(kept);
    }
    save();
}

// The pointer leads into the map, so a later load or store can change or remove what it points to.
// Copy what is needed before calling either.
const UpdateFeedCache::Entry* UpdateFeedCache::find(std::string_view feedURL) const {
    const auto it = entries_.find(feedURL);
    return it == entries_.end() ? nullptr : &it->second;
}

void UpdateFeedCache::save() const {
    defaults_->setString(storageKey, encode(entries_));
}

std::string UpdateFeedCache::encode(const Entries& entries) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [feedURL, entry] : entries) {
        nlohmann::json member = {{"manifest", encodeJson(entry.manifest)},
                                 {"updatedAt", entry.updatedAt.secondsSinceReferenceDate}};
        if (entry.etag) {
            member["etag"] = *entry.etag;
        }
        document[feedURL] = std::move(member);
    }
    // Replacement instead of an exception for text that is not UTF-8 (a tag a server sent).
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: a single malformed member rejects the whole text, and load then turns to the
// older keys. An etag that is null reads the same as an absent one.
std::optional<UpdateFeedCache::Entries> UpdateFeedCache::decode(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    Entries entries;
    for (const auto& [feedURL, member] : document.items()) {
        if (!member.is_object()) {
            return std::nullopt;
        }
        const auto manifest = member.find("manifest");
        const auto updatedAt = member.find("updatedAt");
        const auto etag = member.find("etag");
        if (manifest == member.end() || updatedAt == member.end() || !updatedAt->is_number() ||
            (etag != member.end() && !etag->is_string() && !etag->is_null())) {
            return std::nullopt;
        }
        Entry entry;
        if (!decodeJson(*manifest, entry.manifest)) {
            return std::nullopt;
        }
        entry.updatedAt = Date{updatedAt->get<double>()};
        if (etag != member.end() && etag->is_string()) {
            entry.etag = etag->get<std::string>();
        }
        entries.emplace(feedURL, std::move(entry));
    }
    return entries;
}

}  // namespace glimmet

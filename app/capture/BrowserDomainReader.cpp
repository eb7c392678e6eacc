/*
 * Finds the host of the page a browser shows by asking its accessibility tree, cheapest source
 * first. currentDomainFast runs axLookup on the accessibility queue and waits; axLookup reads the
 * window title, tries the cache under that title, then the window's document address, then
 * findAddressDomain. Text from these sources passes through domain(), which reduces it to a
 * lower-case host or none. A found host is stored by axLookup, a miss by currentDomainFast, so
 * both spare the next lookup the search. The cache has its own lock, which is not held during
 * accessibility calls.
 */
#include "app/capture/BrowserDomainReader.h"

#include <algorithm>
#include <deque>

#include "app/capture/AtSpiElementProbes.h"
#include "app/capture/AtSpiValues.h"
#include "core/net/Url.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

// Besides the ASCII blanks this looks for the UTF-8 bytes of the no-break space and the
// ideographic space, which a test of single chars would miss. Text with a blank inside is taken
// for a phrase, not an address.
bool domainHasWhiteSpace(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) {
                           return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
                       }) ||
           text.find("\xC2\xA0") != std::string_view::npos ||
           text.find("\xE3\x80\x80") != std::string_view::npos;
}

// An address that parses but has no host, or an empty one, gives none. Lower case makes hosts that
// differ only in case compare equal.
std::optional<std::string> domainHostOf(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url || !url->host || url->host->empty()) {
        return std::nullopt;
    }
    return unicode::toLower(*url->host);
}

bool domainContainsAny(const std::string& haystack, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return haystack.find(needle) != std::string::npos; });
}

// Found hosts and misses both live 2.5 seconds: an entry stored at 10.0 s answers until just
// before 12.5 s. A page change that leaves the title as it was can go unnoticed for that long.
constexpr std::uint64_t domainCacheLifetimeNs = 2'500'000'000ULL;

}  // namespace

BrowserDomainReader::BrowserDomainReader(AccessibilityPort& accessibility, const Scheduler& clock,
                                         SerialQueue& accessibilityQueue, std::int32_t selfPID)
    : accessibility_(accessibility),
      clock_(clock),
      accessibilityQueue_(accessibilityQueue),
      selfPID_(selfPID) {}

std::uint64_t BrowserDomainReader::nowNs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch()).count());
}

std::optional<std::string> BrowserDomainReader::currentDomainFast(const std::optional<std::string>& bundleID,
                                                                  std::int32_t pid,
                                                                  std::optional<BrowserFamily> family) {
    // Without a browser family there is nothing to look up, so the queue is not entered and
    // nothing is cached.
    if (!family) {
        return std::nullopt;
    }
    // The trimmed, lower-case identifier makes spelling variants share cache entries. When it is
    // missing or blank, the family name stands in, so such browsers of one family share entries
    // with equal titles.
    std::string bundleKey =
        bundleID ? unicode::toLower(unicode::trimWhitespaceAndNewlines(*bundleID)) : std::string();
    if (bundleKey.empty()) {
        bundleKey = std::string(rawValue(*family));
    }
    AtSpiLookupOutcome outcome;
    // The lambda writes to this frame's locals by reference, which works because sync returns only
    // after it has run.
    accessibilityQueue_.sync([&] { outcome = axLookup(bundleKey, pid); });
    if (outcome.resolved) {
        return outcome.domain;
    }
    // The miss is stored under the title the lookup itself read, so the next call with that title
    // is answered by the cache instead of another walk.
    storeDomain(std::nullopt, bundleKey, outcome.windowTitle);
    return std::nullopt;
}

BrowserDomainReader::AtSpiLookupOutcome BrowserDomainReader::axLookup(const std::string& bundleKey,
                                                                      std::int32_t pid) {
    // Asking our own process is cut short before any accessibility call. Being marked resolved,
    // the answer is not cached as a miss either.
    if (pid == selfPID_) {
        return AtSpiLookupOutcome{true, std::nullopt, {}};
    }
    const auto app = accessibility_.applicationElement(pid, AtSpiTimeouts::menu);
    std::optional<AtSpiElement> window;
    if (app) {
        window = AtSpiValues::element(accessibility_.attribute(*app, "focusedWindow", AtSpiTimeouts::menu));
        if (!window) {
            window = AtSpiValues::element(accessibility_.attribute(*app, "mainWindow", AtSpiTimeouts::menu));
        }
    }
    // The title is half of the cache key, so it must be read before the cache is asked; even a hit
    // costs the window queries. Without a window the title stays empty and the entry is keyed by
    // the browser alone.
    std::string title;
    std::optional<std::string> document;
    if (window) {
        const auto attributes =
            accessibility_.copyAttributes(*window, {"title", "document"}, AtSpiTimeouts::menu);
        if (const auto text = AtSpiValues::string(attributes, "title")) {
            title = std::string(unicode::trimWhitespaceAndNewlines(*text));
        }
        document = AtSpiValues::string(attributes, "document");
    }
    // A cached "no domain" also counts as resolved, which is what keeps a recent miss from
    // starting the walk again.
    if (const auto cached = cachedDomain(bundleKey, title)) {
        return AtSpiLookupOutcome{true, *cached, {}};
    }
    if (document) {
        // A document must be a full address here: a bare "example.org" is refused, since only
        // address fields are allowed to leave out the scheme.
        if (auto found = domain(*document, false)) {
            storeDomain(found, bundleKey, title);
            return AtSpiLookupOutcome{true, found, {}};
        }
    }
    if (app) {
        if (auto found = findAddressDomain(*app, window)) {
            storeDomain(found, bundleKey, title);
            return AtSpiLookupOutcome{true, found, {}};
        }
    }
    return AtSpiLookupOutcome{false, std::nullopt, title};
}

std::optional<std::string> BrowserDomainReader::findAddressDomain(const AtSpiElement& appElement,
                                                                  const std::optional<AtSpiElement>& window) {
    const auto start = clock_.now();
    // Both searches below share this one budget. It is tested between queries, not during them, so
    // a slow query can overrun it.
    const auto withinBudget = [&] { return clock_.now() - start < std::chrono::milliseconds(2); };

    auto current = withinBudget() ? AtSpiValues::element(accessibility_.attribute(
                                        appElement, "focusedUIElement", AtSpiTimeouts::menu))
                                  : std::nullopt;
    // Climbs from the focused element through its parents, at most 8 elements, to find the web
    // area around it. This goes first because focus inside a page leads to that page without
    // searching the window.
    for (int visited = 0; current && visited < 8; ++visited) {
        if (!withinBudget()) {
            return std::nullopt;
        }
        const auto attributes =
            accessibility_.copyAttributes(*current, {"role", "url", "parent"}, AtSpiTimeouts::menu);
        const auto role = AtSpiValues::string(attributes, "role");
        if (role == "webArea") {
            if (const auto url = AtSpiValues::string(attributes, "url")) {
                if (auto found = domain(*url, false)) {
                    return found;
                }
            }
            // A web area without a usable address ends the climb but not the search: the walk down
            // from the window still follows.
            break;
        }
        if (role == "window" || role == "application") {
            break;
        }
        const auto parent = attributes.find("parent");
        current = parent == attributes.end() ? std::nullopt : AtSpiValues::element(parent->second);
    }

    if (!window || !withinBudget()) {
        return std::nullopt;
    }
    static const std::set<std::string> expandable{"toolbar", "group", "splitGroup", "tabGroup", "scrollArea"};
    static const std::set<std::string> fieldRoles{"textField", "comboBox", "searchField"};
    // Two queues make a breadth-first walk with priority: whatever lies under a toolbar is visited
    // before the rest, so the address field is likelier to be reached within the limits.
    std::deque<std::pair<AtSpiElement, int>> toolbarQueue;
    std::deque<std::pair<AtSpiElement, int>> normalQueue;
    const auto children =
        AtSpiValues::elements(accessibility_.attribute(*window, "children", AtSpiTimeouts::menu));
    for (std::size_t i = 0; i < children.size() && i < 12; ++i) {
        normalQueue.emplace_back(children[i], 1);
    }
    // The 24 visits are counted over both queues together, and at most 12 children are queued per
    // element, so a wide window cannot use up the walk on one long list.
    for (int visited = 0; visited < 24 && (!toolbarQueue.empty() || !normalQueue.empty()); ++visited) {
        if (!withinBudget()) {
            return std::nullopt;
        }
        const bool fromToolbar = !toolbarQueue.empty();
        auto& queue = fromToolbar ? toolbarQueue : normalQueue;
        // The front pair is copied, not referenced, because pop_front destroys it while the
        // element is still needed below.
        const auto [element, depth] = queue.front();
        queue.pop_front();
        const auto attributes =
            accessibility_.copyAttributes(element, {"role", "url", "value"}, AtSpiTimeouts::menu);
        const auto role = AtSpiValues::string(attributes, "role");
        if (role == "webArea") {
            if (const auto url = AtSpiValues::string(attributes, "url")) {
                if (auto found = domain(*url, false)) {
                    return found;
                }
            }
            // A web area's children are not queued, so fields inside a page are not reached
            // through it.
            continue;
        }
        // Only fields below a toolbar are considered, and the value must also yield a host; a
        // search phrase in the address field is passed over and the walk goes on.
        if (fromToolbar && role && fieldRoles.contains(*role)) {
            const auto value = AtSpiValues::string(attributes, "value");
            if (value && !value->empty() && isAddressField(element, *value)) {
                if (auto found = domain(*value, true)) {
                    return found;
                }
            }
        }
        // Window children have depth 1, so elements at depth 3 are still examined but their
        // children are not queued.
        if (depth >= 3 || !role || !expandable.contains(*role)) {
            continue;
        }
        // Being under a toolbar is inherited: a group inside a toolbar sends its children to the
        // toolbar queue too.
        const bool toToolbar = fromToolbar || role == "toolbar";
        const auto grandchildren =
            AtSpiValues::elements(accessibility_.attribute(element, "children", AtSpiTimeouts::menu));
        for (std::size_t i = 0; i < grandchildren.size() && i < 12; ++i) {
            (toToolbar ? toolbarQueue : normalQueue).emplace_back(grandchildren[i], depth + 1);
        }
    }
    return std::nullopt;
}

// The field's labels decide first; a field none of them identifies can still pass by its value. A
// match on a label says nothing about the value, which domain() checks afterwards.
bool BrowserDomainReader::isAddressField(const AtSpiElement& element, const std::string& value) {
    const auto attributes =
        accessibility_.copyAttributes(element, {"identifier", "description", "title"}, AtSpiTimeouts::menu);
    // A missing attribute becomes an empty string, in which none of the words can be found.
    const auto lower = [&](const char* name) {
        const auto text = AtSpiValues::string(attributes, name);
        return text ? unicode::toLower(*text) : std::string();
    };
    if (domainContainsAny(lower("identifier"), {"address", "urlbar", "location"})) {
        return true;
    }
    if (domainContainsAny(lower("description"), {"address", "url", "location", "地址", "网址", "網址"})) {
        return true;
    }
    if (domainContainsAny(lower("title"), {"address", "url", "地址"})) {
        return true;
    }
    // Without a telling label the value must look like an address: "example.org" passes, while
    // "weather" and "node.js tutorial" do not.
    const auto trimmed = unicode::trimWhitespaceAndNewlines(value);
    return !trimmed.empty() && !domainHasWhiteSpace(trimmed) &&
           (trimmed.find("://") != std::string_view::npos || trimmed.find('.') != std::string_view::npos);
}

std::optional<std::string> BrowserDomainReader::domain(std::string_view urlString, bool allowBareHost) {
    const auto trimmed = unicode::trimWhitespaceAndNewlines(urlString);
    if (trimmed.empty() || domainHasWhiteSpace(trimmed)) {
        return std::nullopt;
    }
    const std::string text(trimmed);
    if (auto host = domainHostOf(text)) {
        return host;
    }
    if (allowBareHost && text.find("://") == std::string::npos && text.front() != '/' &&
        text.find('.') != std::string::npos) {
        return domainHostOf("https://" + text);
    }
    return std::nullopt;
}

// An entry is dead from the very moment it expires, and is removed when a lookup meets it. Entries
// whose titles are not asked for again stay until storeDomain makes room.
std::optional<std::optional<std::string>> BrowserDomainReader::cachedDomain(const std::string& bundleKey,
                                                                            const std::string& windowTitle) {
    const auto now = nowNs();
    const std::lock_guard lock(cacheLock_);
    const auto found = cache_.find(CacheKey{bundleKey, windowTitle});
    if (found == cache_.end()) {
        return std::nullopt;
    }
    if (found->second.expiresAtNs > now) {
        return found->second.domain;
    }
    cache_.erase(found);
    return std::nullopt;
}

void BrowserDomainReader::storeDomain(std::optional<std::string> domain, const std::string& bundleKey,
                                      const std::string& windowTitle) {
    const auto now = nowNs();
    const std::lock_guard lock(cacheLock_);
    // Keeps the map at 64 entries or fewer. With 64 present, expired ones go first; if all are
    // still live, the whole cache is dropped, which costs only fresh lookups.
    if (cache_.size() > 63) {
        std::erase_if(cache_, [&](const auto& entry) { return entry.second.expiresAtNs <= now; });
        if (cache_.size() > 63) {
            cache_.clear();
        }
    }
    // Storing under an existing key replaces the host and restarts its lifetime.
    cache_[CacheKey{bundleKey, windowTitle}] = CacheEntry{std::move(domain), now + domainCacheLifetimeNs};
}

// Counts expired entries too, as long as they have not been removed.
std::size_t BrowserDomainReader::cacheSize() const {
    const std::lock_guard lock(cacheLock_);
    return cache_.size();
}

}  // namespace glimmet

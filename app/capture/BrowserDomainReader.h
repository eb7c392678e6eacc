#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "core/actions/AppCompatMatrix.h"

namespace glimmet {

// The domain of the page in a browser's front tab, for the browser-domain rules: a short cache per
// browser and window title, the window's document address, then a walk of at most 2 ms for a web
// area's address or the toolbar's address field. What these do not find is cached as "no domain":
// no browser here answers a script.
class BrowserDomainReader {
  public:
    using BrowserFamily = AppCompatMatrix::BrowserFamily;

    struct CacheKey {
        std::string bundleID;
        std::string windowTitle;
        auto operator<=>(const CacheKey&) const = default;
    };
    struct CacheEntry {
        std::optional<std::string> domain;
        std::uint64_t expiresAtNs = 0;
    };
    struct AtSpiLookupOutcome {
        bool resolved = false;
        std::optional<std::string> domain;  // when resolved
        std::string windowTitle;            // when unresolved
    };

    // `accessibilityQueue` runs the lookups one at a time.
    BrowserDomainReader(AccessibilityPort& accessibility, const Scheduler& clock,
                        SerialQueue& accessibilityQueue, std::int32_t selfPID);

    // The domain now, or none (no family or no domain).
    // Blocks the caller while the lookup runs on the accessibility queue.
    std::optional<std::string> currentDomainFast(const std::optional<std::string>& bundleID, std::int32_t pid,
                                                 std::optional<BrowserFamily> family);

    static std::optional<std::string> domain(std::string_view urlString, bool allowBareHost);

    AtSpiLookupOutcome axLookup(const std::string& bundleKey, std::int32_t pid);
    std::optional<std::string> findAddressDomain(const AtSpiElement& appElement,
                                                 const std::optional<AtSpiElement>& window);
    bool isAddressField(const AtSpiElement& element, const std::string& value);

    // Outer none: no live entry; inner none: "no domain" was cached.
    std::optional<std::optional<std::string>> cachedDomain(const std::string& bundleKey,
                                                           const std::string& windowTitle);
    void storeDomain(std::optional<std::string> domain, const std::string& bundleKey,
                     const std::string& windowTitle);
    std::size_t cacheSize() const;

  private:
    std::uint64_t nowNs() const;

    AccessibilityPort& accessibility_;
    const Scheduler& clock_;
    SerialQueue& accessibilityQueue_;
    const std::int32_t selfPID_;

    mutable std::mutex cacheLock_;
    std::map<CacheKey, CacheEntry> cache_;
};

}  // namespace glimmet

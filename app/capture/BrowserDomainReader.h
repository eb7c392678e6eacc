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
// area's address or the toolbar's address field. The browser script of the last resort is built
// but cannot run on this desktop: it answers none, which is cached as "no domain".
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
    struct AXLookupOutcome {
        bool resolved = false;
        std::optional<std::string> domain;  // when resolved
        std::string windowTitle;            // when a script is needed
    };

    // `accessibilityQueue` runs the lookups one at a time, `scriptQueue` the browser scripts.
    BrowserDomainReader(AccessibilityPort& accessibility, const Scheduler& clock,
                        SerialQueue& accessibilityQueue, SerialQueue& scriptQueue, std::int32_t selfPID);

    // The domain now, or none (no family, no domain, or a script will answer for the next capture).
    // Blocks the caller while the lookup runs on the accessibility queue.
    std::optional<std::string> currentDomainFast(const std::optional<std::string>& bundleID, std::int32_t pid,
                                                 std::optional<BrowserFamily> family);

    static std::optional<std::string> domain(std::string_view urlString, bool allowBareHost);
    static std::optional<std::string> appleScriptSource(const std::optional<std::string>& bundleID,
                                                        std::optional<BrowserFamily> family);
    static bool hasInvalidBundleCharacters(std::string_view bundleID);
    // Browser scripting does not exist on this desktop: always none.
    static std::optional<std::string> runAppleScriptForDomain(const std::string& source);

    AXLookupOutcome axLookup(const std::string& bundleKey, std::int32_t pid);
    std::optional<std::string> findAddressDomain(const AXElement& appElement,
                                                 const std::optional<AXElement>& window);
    bool isAddressField(const AXElement& element, const std::string& value);

    // Outer none: no live entry; inner none: "no domain" was cached.
    std::optional<std::optional<std::string>> cachedDomain(const std::string& bundleKey,
                                                           const std::string& windowTitle);
    void storeDomain(std::optional<std::string> domain, const std::string& bundleKey,
                     const std::string& windowTitle);
    std::size_t cacheSize() const;
    bool isScriptInFlight() const;
    int scriptsRun() const { return scriptsRun_; }

  private:
    void scheduleAppleScript(const std::string& source, const std::string& bundleKey,
                             const std::string& windowTitle);
    std::uint64_t nowNs() const;

    AccessibilityPort& accessibility_;
    const Scheduler& clock_;
    SerialQueue& accessibilityQueue_;
    SerialQueue& scriptQueue_;
    const std::int32_t selfPID_;

    mutable std::mutex cacheLock_;
    std::map<CacheKey, CacheEntry> cache_;
    mutable std::mutex flagLock_;
    bool appleScriptInFlight_ = false;
    int scriptsRun_ = 0;
};

}  // namespace glimmet

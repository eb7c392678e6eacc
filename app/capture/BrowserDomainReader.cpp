#include "app/capture/BrowserDomainReader.h"

#include <algorithm>
#include <deque>

#include "app/capture/AXElementProbes.h"
#include "app/capture/AXValues.h"
#include "core/net/Url.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

bool domainHasWhiteSpace(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) {
                           return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
                       }) ||
           text.find("\xC2\xA0") != std::string_view::npos ||
           text.find("\xE3\x80\x80") != std::string_view::npos;
}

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

constexpr std::uint64_t domainCacheLifetimeNs = 2'500'000'000ULL;

}  // namespace

BrowserDomainReader::BrowserDomainReader(AccessibilityPort& accessibility, const Scheduler& clock,
                                         SerialQueue& accessibilityQueue, SerialQueue& scriptQueue,
                                         std::int32_t selfPID)
    : accessibility_(accessibility),
      clock_(clock),
      accessibilityQueue_(accessibilityQueue),
      scriptQueue_(scriptQueue),
      selfPID_(selfPID) {}

std::uint64_t BrowserDomainReader::nowNs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch()).count());
}

std::optional<std::string> BrowserDomainReader::currentDomainFast(const std::optional<std::string>& bundleID,
                                                                  std::int32_t pid,
                                                                  std::optional<BrowserFamily> family) {
    if (!family) {
        return std::nullopt;
    }
    std::string bundleKey =
        bundleID ? unicode::toLower(unicode::trimWhitespaceAndNewlines(*bundleID)) : std::string();
    if (bundleKey.empty()) {
        bundleKey = std::string(rawValue(*family));
    }
    AXLookupOutcome outcome;
    accessibilityQueue_.sync([&] { outcome = axLookup(bundleKey, pid); });
    if (outcome.resolved) {
        return outcome.domain;
    }
    if (const auto source = appleScriptSource(bundleID, family)) {
        scheduleAppleScript(*source, bundleKey, outcome.windowTitle);
    } else {
        storeDomain(std::nullopt, bundleKey, outcome.windowTitle);
    }
    return std::nullopt;
}

BrowserDomainReader::AXLookupOutcome BrowserDomainReader::axLookup(const std::string& bundleKey,
                                                                   std::int32_t pid) {
    if (pid == selfPID_) {
        return AXLookupOutcome{true, std::nullopt, {}};
    }
    const auto app = accessibility_.applicationElement(pid, AXTimeouts::menu);
    std::optional<AXElement> window;
    if (app) {
        window = AXValues::element(accessibility_.attribute(*app, "AXFocusedWindow", AXTimeouts::menu));
        if (!window) {
            window = AXValues::element(accessibility_.attribute(*app, "AXMainWindow", AXTimeouts::menu));
        }
    }
    std::string title;
    std::optional<std::string> document;
    if (window) {
        const auto attributes =
            accessibility_.copyAttributes(*window, {"AXTitle", "AXDocument"}, AXTimeouts::menu);
        if (const auto text = AXValues::string(attributes, "AXTitle")) {
            title = std::string(unicode::trimWhitespaceAndNewlines(*text));
        }
        document = AXValues::string(attributes, "AXDocument");
    }
    if (const auto cached = cachedDomain(bundleKey, title)) {
        return AXLookupOutcome{true, *cached, {}};
    }
    if (document) {
        if (auto found = domain(*document, false)) {
            storeDomain(found, bundleKey, title);
            return AXLookupOutcome{true, found, {}};
        }
    }
    if (app) {
        if (auto found = findAddressDomain(*app, window)) {
            storeDomain(found, bundleKey, title);
            return AXLookupOutcome{true, found, {}};
        }
    }
    return AXLookupOutcome{false, std::nullopt, title};
}

std::optional<std::string> BrowserDomainReader::findAddressDomain(const AXElement& appElement,
                                                                  const std::optional<AXElement>& window) {
    const auto start = clock_.now();
    const auto withinBudget = [&] { return clock_.now() - start < std::chrono::milliseconds(2); };

    auto current =
        withinBudget()
            ? AXValues::element(accessibility_.attribute(appElement, "AXFocusedUIElement", AXTimeouts::menu))
            : std::nullopt;
    for (int visited = 0; current && visited < 8; ++visited) {
        if (!withinBudget()) {
            return std::nullopt;
        }
        const auto attributes =
            accessibility_.copyAttributes(*current, {"AXRole", "AXURL", "AXParent"}, AXTimeouts::menu);
        const auto role = AXValues::string(attributes, "AXRole");
        if (role == "AXWebArea") {
            if (const auto url = AXValues::string(attributes, "AXURL")) {
                if (auto found = domain(*url, false)) {
                    return found;
                }
            }
            break;
        }
        if (role == "AXWindow" || role == "AXApplication") {
            break;
        }
        const auto parent = attributes.find("AXParent");
        current = parent == attributes.end() ? std::nullopt : AXValues::element(parent->second);
    }

    if (!window || !withinBudget()) {
        return std::nullopt;
    }
    static const std::set<std::string> expandable{"AXToolbar", "AXGroup", "AXSplitGroup", "AXTabGroup",
                                                  "AXScrollArea"};
    static const std::set<std::string> fieldRoles{"AXTextField", "AXComboBox", "AXSearchField"};
    std::deque<std::pair<AXElement, int>> toolbarQueue;
    std::deque<std::pair<AXElement, int>> normalQueue;
    const auto children =
        AXValues::elements(accessibility_.attribute(*window, "AXChildren", AXTimeouts::menu));
    for (std::size_t i = 0; i < children.size() && i < 12; ++i) {
        normalQueue.emplace_back(children[i], 1);
    }
    for (int visited = 0; visited < 24 && (!toolbarQueue.empty() || !normalQueue.empty()); ++visited) {
        if (!withinBudget()) {
            return std::nullopt;
        }
        const bool fromToolbar = !toolbarQueue.empty();
        auto& queue = fromToolbar ? toolbarQueue : normalQueue;
        const auto [element, depth] = queue.front();
        queue.pop_front();
        const auto attributes =
            accessibility_.copyAttributes(element, {"AXRole", "AXURL", "AXValue"}, AXTimeouts::menu);
        const auto role = AXValues::string(attributes, "AXRole");
        if (role == "AXWebArea") {
            if (const auto url = AXValues::string(attributes, "AXURL")) {
                if (auto found = domain(*url, false)) {
                    return found;
                }
            }
            continue;
        }
        if (fromToolbar && role && fieldRoles.contains(*role)) {
            const auto value = AXValues::string(attributes, "AXValue");
            if (value && !value->empty() && isAddressField(element, *value)) {
                if (auto found = domain(*value, true)) {
                    return found;
                }
            }
        }
        if (depth >= 3 || !role || !expandable.contains(*role)) {
            continue;
        }
        const bool toToolbar = fromToolbar || role == "AXToolbar";
        const auto grandchildren =
            AXValues::elements(accessibility_.attribute(element, "AXChildren", AXTimeouts::menu));
        for (std::size_t i = 0; i < grandchildren.size() && i < 12; ++i) {
            (toToolbar ? toolbarQueue : normalQueue).emplace_back(grandchildren[i], depth + 1);
        }
    }
    return std::nullopt;
}

bool BrowserDomainReader::isAddressField(const AXElement& element, const std::string& value) {
    const auto attributes = accessibility_.copyAttributes(
        element, {"AXIdentifier", "AXDescription", "AXTitle"}, AXTimeouts::menu);
    const auto lower = [&](const char* name) {
        const auto text = AXValues::string(attributes, name);
        return text ? unicode::toLower(*text) : std::string();
    };
    if (domainContainsAny(lower("AXIdentifier"), {"address", "urlbar", "location"})) {
        return true;
    }
    if (domainContainsAny(lower("AXDescription"), {"address", "url", "location", "地址", "网址", "網址"})) {
        return true;
    }
    if (domainContainsAny(lower("AXTitle"), {"address", "url", "地址"})) {
        return true;
    }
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

bool BrowserDomainReader::hasInvalidBundleCharacters(std::string_view bundleID) {
    return std::any_of(bundleID.begin(), bundleID.end(), [](char c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        return !(alnum || c == '.' || c == '-' || c == '_');
    });
}

std::optional<std::string> BrowserDomainReader::appleScriptSource(const std::optional<std::string>& bundleID,
                                                                  std::optional<BrowserFamily> family) {
    std::optional<std::string> accepted;
    if (bundleID) {
        const std::string trimmed(unicode::trimWhitespaceAndNewlines(*bundleID));
        if (!trimmed.empty() && !hasInvalidBundleCharacters(trimmed)) {
            accepted = trimmed;
        }
    }
    const std::string prefix = "tell application id \"";
    if (!family) {
        return std::nullopt;
    }
    switch (*family) {
        case BrowserFamily::safari:
            if (accepted && unicode::toLower(*accepted) == "com.apple.safaritechnologypreview") {
                return prefix + *accepted + "\" to get URL of current tab of front window";
            }
            return "tell application \"Safari\" to get URL of current tab of front window";
        case BrowserFamily::chromium:
        case BrowserFamily::edge:
            if (!accepted) {
                return std::nullopt;
            }
            return prefix + *accepted + "\" to get URL of active tab of front window";
        case BrowserFamily::arc:
            return "tell application \"Arc\" to get URL of active tab of front window";
        case BrowserFamily::firefox:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> BrowserDomainReader::runAppleScriptForDomain(const std::string&) {
    return std::nullopt;
}

void BrowserDomainReader::scheduleAppleScript(const std::string& source, const std::string& bundleKey,
                                              const std::string& windowTitle) {
    {
        const std::lock_guard lock(flagLock_);
        if (appleScriptInFlight_) {
            return;
        }
        appleScriptInFlight_ = true;
    }
    scriptQueue_.async([this, source, bundleKey, windowTitle] {
        ++scriptsRun_;
        const auto result = runAppleScriptForDomain(source);
        storeDomain(result, bundleKey, windowTitle);
        const std::lock_guard lock(flagLock_);
        appleScriptInFlight_ = false;
    });
}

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
    if (cache_.size() > 63) {
        std::erase_if(cache_, [&](const auto& entry) { return entry.second.expiresAtNs <= now; });
        if (cache_.size() > 63) {
            cache_.clear();
        }
    }
    cache_[CacheKey{bundleKey, windowTitle}] = CacheEntry{std::move(domain), now + domainCacheLifetimeNs};
}

std::size_t BrowserDomainReader::cacheSize() const {
    const std::lock_guard lock(cacheLock_);
    return cache_.size();
}

bool BrowserDomainReader::isScriptInFlight() const {
    const std::lock_guard lock(flagLock_);
    return appleScriptInFlight_;
}

}  // namespace glimmet

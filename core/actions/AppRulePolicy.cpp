/*
 * Decides whether a trigger may act for an application identifier and a page's domain. Comparisons
 * run on normalised text: identifiers go through bundleIdentifierKey, domains and their rules
 * through normalizeDomain, on both sides. For the automatic pop-up, protection is asked first,
 * then the current mode's list, then the domain rules, and the first refusal ends it. The one
 * shared state is the table of protected keys, built on first use and only read afterwards.
 */
#include "core/actions/AppRulePolicy.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/actions/ProtectedPrograms.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::AppRulePolicy {
namespace {

// Lower-cased copies of the fixed identifiers and prefixes, built once.
struct ProtectedKeys {
    std::string self;
    std::unordered_set<std::string> identifiers;
    std::vector<std::string> prefixes;
};

const ProtectedKeys& protectedKeys() {
    static const ProtectedKeys keys = [] {
        ProtectedKeys built;
        built.self = unicode::toLower(selfBundleIdentifier);
        // The fixed lists hold mixed case while the keys tested against them are lower-cased:
        // "com.apple.SecurityAgent" left as it is would not equal "com.apple.securityagent".
        for (const std::string_view id : mandatoryProtectedBundleIDs) {
            built.identifiers.insert(unicode::toLower(id));
        }
        // The Linux programs that guard secrets, under the identities their names map to.
        for (const std::string& id : ProtectedPrograms::identities()) {
            built.identifiers.insert(unicode::toLower(id));
        }
        // A closing dot matters: "com.1password." covers "com.1password.helper" but not
        // "com.1passwordhelper", while "org.keepassx" has none and so covers
        // "org.keepassxc.keepassxc" too.
        for (const std::string_view prefix : mandatoryProtectedBundlePrefixes) {
            built.prefixes.push_back(unicode::toLower(prefix));
        }
        return built;
    }();
    return keys;
}

bool isProtectedKey(const std::string& key) {
    if (key.empty()) {
        return false;
    }
    const ProtectedKeys& keys = protectedKeys();
    if (key == keys.self || keys.identifiers.contains(key)) {
        return true;
    }
    return std::any_of(keys.prefixes.begin(), keys.prefixes.end(),
                       [&](const std::string& prefix) { return key.starts_with(prefix); });
}

// Some entry of the list has this (non-empty) key.
bool listHasKey(const std::vector<std::string>& list, const std::string& key) {
    if (key.empty()) {
        return false;
    }
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return bundleIdentifierKey(entry) == key; });
}

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Both already normalised.
bool matchesNormalized(std::string_view domain, std::string_view rule) {
    if (domain.empty() || rule.empty()) {
        return false;
    }
    if (domain == rule) {
        return true;
    }
    // The character before the suffix must be a dot. For "mail.example.com" (16) and "example.com"
    // (11) that is index 4, a dot; in "badexample.com" (14) it is index 2, a "d". The size test
    // comes first because equal sizes would make the index wrap below zero.
    return domain.size() > rule.size() && domain.ends_with(rule) &&
           domain[domain.size() - rule.size() - 1] == '.';
}

}  // namespace

std::string bundleIdentifierKey(std::string_view bundleID) {
    return unicode::toLower(unicode::trimWhitespaceAndNewlines(bundleID));
}

bool isProtectedApp(std::optional<std::string_view> bundleID) {
    if (!bundleID) {
        return false;
    }
    return isProtectedKey(bundleIdentifierKey(*bundleID));
}

bool shouldAllowManualTrigger(std::optional<std::string_view> bundleID) {
    return !isProtectedApp(bundleID);
}

bool shouldAllowAutoTrigger(std::optional<std::string_view> bundleID,
                            std::optional<std::string_view> browserDomain, const AppRuleConfig& config) {
    // Asked before the mode is looked at, so putting a protected application on the include list
    // does not open it.
    if (isProtectedApp(bundleID)) {
        return false;
    }
    // Include mode needs a known application, so a missing or blank identifier is refused; in the
    // other mode it goes on to the domain rules.
    if (config.mode == AppRuleMode::include) {
        if (!bundleID || unicode::trimWhitespaceAndNewlines(*bundleID).empty() ||
            isExcludedByUser(*bundleID, config)) {
            return false;
        }
    } else if (bundleID && isExcludedByUser(*bundleID, config)) {
        return false;
    }
    return !(config.enableBrowserDomainRules && isDomainExcluded(browserDomain, config));
}

bool isExcludedByUser(std::string_view bundleID, const AppRuleConfig& config) {
    const std::string key = bundleIdentifierKey(bundleID);
    // An empty key is on no list, so it is held back in include mode and let through otherwise.
    if (config.mode == AppRuleMode::include) {
        return !listHasKey(config.includedBundleIDs, key);
    }
    return listHasKey(config.excludedBundleIDs, key);
}

bool isDomainExcluded(std::optional<std::string_view> domain, const AppRuleConfig& config) {
    if (!config.enableBrowserDomainRules || !domain) {
        return false;
    }
    const std::string normalized = normalizeDomain(*domain);
    if (normalized.empty()) {
        return false;
    }
    return std::any_of(
        config.excludedBrowserDomains.begin(), config.excludedBrowserDomains.end(),
        [&](const std::string& rule) { return matchesNormalized(normalized, normalizeDomain(rule)); });
}

bool matchesDomain(std::string_view domain, std::string_view rule) {
    return matchesNormalized(normalizeDomain(domain), normalizeDomain(rule));
}

std::string normalizeDomain(std::string_view text) {
    const std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(text));
    std::string_view host = lowered;
    if (host.empty()) {
        return {};
    }
    if (host.starts_with("//")) {
        host.remove_prefix(2);
    } else if (const std::size_t separator = host.find("://"); separator != std::string_view::npos) {
        const std::string_view scheme = host.substr(0, separator);
        if (!scheme.empty() && std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) {
            host.remove_prefix(separator + 3);
        }
    }
    // Cut before the search for "@", or one in a path would be taken for the end of a user part.
    host = host.substr(0, host.find_first_of("/?#"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    // Brackets keep the colons of an IPv6 address together; without them only a lone colon marks a
    // port, so "::1" stays whole.
    if (host.starts_with('[')) {
        if (const std::size_t close = host.find(']'); close != std::string_view::npos) {
            host = host.substr(0, close + 1);
        }
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && colon == host.rfind(':')) {
        host = host.substr(0, colon);
    }
    while (host.starts_with('.') || host.starts_with("www.")) {
        while (host.starts_with('.')) {
            host.remove_prefix(1);
        }
        if (host.starts_with("www.")) {
            host.remove_prefix(4);
        }
    }
    while (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return std::string(unicode::trimWhitespaceAndNewlines(host));
}

AppRuleConfig togglingExclusion(std::string_view bundleID, const AppRuleConfig& config) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(bundleID);
    if (trimmed.empty() || isProtectedApp(trimmed)) {
        return config;
    }
    AppRuleConfig toggled = config;
    // The reference points into the copy, so `config` is untouched. In include mode being absent
    // means excluded, so appending lets the application in.
    std::vector<std::string>& list =
        config.mode == AppRuleMode::include ? toggled.includedBundleIDs : toggled.excludedBundleIDs;
    const std::string key = bundleIdentifierKey(trimmed);
    if (listHasKey(list, key)) {
        std::erase_if(list, [&](const std::string& entry) { return bundleIdentifierKey(entry) == key; });
    } else {
        list.emplace_back(trimmed);
    }
    return toggled;
}

}  // namespace glimmet::AppRulePolicy

/*
 * Finds the name and icon to show for an application identity and the words for one that is
 * missing. Both the running list and the single installed lookup resolve an identity to a desktop
 * entry through entryFor, then take the localized name and the icon from it. For running
 * applications these replace what the directory reported only where the catalogue has something to
 * offer.
 */
#include "app/models/DesktopApplications.h"

#include <algorithm>

#include "app/platform/ApplicationIdentity.h"
#include "core/support/Utf8.h"

namespace glimmet::DesktopApplications {
namespace {

// The identity and the entry's id differ when the entry was reached through a Linux identity, so
// the icon is tried under both, the requested identity first.
std::optional<ApplicationIcon> catalogueIcon(ApplicationCatalogue& catalogue, const std::string& identity,
                                             const DesktopEntry& entry) {
    if (auto icon = catalogue.icon(identity, iconPixels)) {
        return icon;
    }
    return catalogue.icon(entry.id, iconPixels);
}

}  // namespace

std::optional<DesktopEntry> entryFor(ApplicationCatalogue& catalogue, const std::string& identity) {
    if (identity.empty()) {
        return std::nullopt;
    }
    if (auto found = catalogue.entry(identity)) {
        return found;
    }
    // The first identity with an entry wins, so the order of this list decides when several are
    // installed.
    for (const auto& linuxIdentity : ApplicationIdentity::linuxIdentities(identity)) {
        if (auto found = catalogue.entry(linuxIdentity)) {
            return found;
        }
    }
    return std::nullopt;
}

std::string localizedName(const DesktopEntry& entry, const std::string& language) {
    const std::string lower = utf8::asciiLowercased(language);
    std::vector<std::string> locales;
    if (lower.starts_with("zh")) {
        // Tried from left to right, so a zh_CN name is preferred over a plain zh one. Every
        // language beginning with "zh" takes this list.
        locales = {"zh_CN", "zh_Hans", "zh_SG", "zh"};
    } else {
        // "en-US" is lower-cased to "en-us", cut at position 2 and looked up as "en". Without a
        // separator the cut is npos and substr keeps the whole text.
        const auto cut = lower.find_first_of("-_");
        locales = {lower.substr(0, cut)};
    }
    for (const auto& locale : locales) {
        // A translation that is present but empty is passed over, so the search goes on to the
        // next locale and at last to the plain name.
        if (const auto found = entry.localizedNames.find(locale);
            found != entry.localizedNames.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return entry.name;
}

std::vector<Listing> running(ApplicationDirectory& directory, ApplicationCatalogue* catalogue,
                             const std::string& language) {
    std::vector<Listing> listings = directory.runningApplications();
    // The catalogue is optional here; without one the listings go back as the directory gave them.
    if (catalogue == nullptr) {
        return listings;
    }
    for (auto& listing : listings) {
        const auto entry = entryFor(*catalogue, listing.identity);
        if (!entry) {
            continue;
        }
        // An empty name must not overwrite the one already in the listing; the icon below follows
        // the same rule.
        if (auto name = localizedName(*entry, language); !name.empty()) {
            listing.name = std::move(name);
        }
        if (auto icon = catalogueIcon(*catalogue, listing.identity, *entry)) {
            listing.icon = std::move(icon);
        }
    }
    return listings;
}

std::optional<Listing> installed(ApplicationCatalogue& catalogue, const std::string& identity,
                                 const std::string& language) {
    const auto entry = entryFor(catalogue, identity);
    if (!entry) {
        return std::nullopt;
    }
    // Keeps the identity that was asked for, not the entry's id, so the caller can match the
    // listing to its own setting. The name stays unset if the entry yields only an empty one.
    Listing listing{
        .identity = identity, .name = std::nullopt, .icon = catalogueIcon(catalogue, identity, *entry)};
    if (auto name = localizedName(*entry, language); !name.empty()) {
        listing.name = std::move(name);
    }
    return listing;
}

std::string missingText(const std::string& identity, bool isChineseUI) {
    if (!ApplicationIdentity::linuxIdentities(identity).empty()) {
        return isChineseUI ? "未安装" : "Not Installed";
    }
    return isChineseUI ? "本机没有" : "Not on This Computer";
}

// Besides the mode and the id, the bundle identifier must still be the preset's, compared without
// regard to ASCII case. A built-in target that was pointed at another application is therefore
// judged by missingText instead.
bool hasNoLinuxBuild(const AskAITargetConfig& target) {
    if (target.launchMode != AskAILaunchMode::desktopApp ||
        !AskAITargetConfig::presetHasNoLinuxProgram(target.id)) {
        return false;
    }
    const auto& presets = AskAITargetConfig::defaultPresets();
    const auto preset = std::ranges::find(presets, target.id, &AskAITargetConfig::id);
    return preset != presets.end() &&
           utf8::asciiLowercased(target.bundleIdentifier) == utf8::asciiLowercased(preset->bundleIdentifier);
}

std::string missingTargetText(const AskAITargetConfig& target, bool isChineseUI) {
    if (hasNoLinuxBuild(target)) {
        return isChineseUI ? "无 Linux 版" : "No Linux App";
    }
    return missingText(target.bundleIdentifier, isChineseUI);
}

}  // namespace glimmet::DesktopApplications

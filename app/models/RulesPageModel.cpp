/*
 * Edits the application and browser-domain rules held in the surface's config and prepares what
 * the page draws from them. Application identifiers are matched by their lowercased form but
 * stored in the spelling they were added with, while domains are stored and compared normalized.
 * Application edits change the config first and rebuild the quick-add chips from it afterwards, so
 * the config stays the one source. A cache keeps names and icons of rule entries by lowercased
 * identifier. pageShown records the rules and the frontmost application, and stateChanged compares
 * with that record to decide how much to rebuild.
 */
#include "app/models/RulesPageModel.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <set>

#include "core/actions/AppRulePolicy.h"
#include "core/model/ProgramIdentities.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// Goes through QString so that letters outside ASCII are lowered too. The result serves as the
// comparison key in this model and as the key of the cache and the name tables.
std::string rulesLowered(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// Names of the applications a fresh install's rules list, for when they are not installed: the
// remote viewers of ProgramIdentities, then design tools.
std::map<std::string, std::string> buildLinuxAppNames() {
    // Keys have to be lowercase, because fallbackAppName looks them up with the lowered
    // identifier.
    std::map<std::string, std::string> names{
        {"org.gimp.gimp", "GIMP"},
        {"org.kde.krita", "Krita"},
        {"org.inkscape.inkscape", "Inkscape"},
        {"org.blender.blender", "Blender"},
    };
    // emplace leaves an existing key alone, so a name written above wins over a viewer with the
    // same identity.
    for (const ProgramIdentities::Family* viewer : ProgramIdentities::remoteViewersWithIdentity()) {
        names.emplace(viewer->identity, viewer->name);
    }
    return names;
}

const std::map<std::string, std::string>& linuxAppNames() {
    static const std::map<std::string, std::string> names = buildLinuxAppNames();
    return names;
}

// Identifiers a settings file written on another system may hold (its former defaults): no Linux
// window reports them.
const std::map<std::string, std::string>& foreignAppNames() {
    // Keys have to be lowercase here as well. A key does more than supply a name:
    // isForeignIdentifier also reads this table, so an added entry changes the line shown under a
    // matching rule.
    static const std::map<std::string, std::string> names{
        {"com.figma.desktop", "Figma"},
        {"com.parallels.desktop.console", "Parallels Desktop"},
        {"com.vmware.fusion", "VMware Fusion"},
        {"com.utmapp.utm", "UTM"},
        {"org.virtualbox.app.virtualbox", "VirtualBox"},
        {"org.virtualbox.app.virtualboxvm", "VirtualBox"},
        {"com.microsoft.rdc.macos", "Microsoft Remote Desktop"},
        {"com.apple.screensharing", "Screen Sharing"},
        {"com.philandro.anydesk", "AnyDesk"},
        {"tv.parsec.www", "Parsec"},
        {"com.p5sys.jump.mac.viewer", "Jump Desktop"},
        {"com.apple.iphonesimulator", "Simulator"},
        {"com.adobe.photoshop", "Adobe Photoshop"},
        {"com.adobe.illustrator", "Adobe Illustrator"},
        {"com.pixelmatorteam.pixelmator.x", "Pixelmator Pro"},
        {"com.bohemiancoding.sketch3", "Sketch"},
        {"org.blenderfoundation.blender", "Blender"},
    };
    return names;
}

// Identifiers with this prefix count as foreign even when the table above does not name them; it
// is compared with lowered text, so it must stay lowercase.
constexpr std::string_view foreignVendorPrefix = "com.apple.";

std::string rulesTrimmed(std::string_view text) {
    return std::string(unicode::trimWhitespaceAndNewlines(text));
}

bool containsWhiteSpace(std::string_view text) {
    const QString wide = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::ranges::any_of(wide, [](QChar c) { return c.isSpace(); });
}

}  // namespace

std::string RunningAppItem::identity() const {
    return rulesLowered(bundleID);
}

RulesPageModel::RulesPageModel(ControlSurface& surface) : surface_(surface) {}

SurfaceTexts RulesPageModel::texts() const {
    return SurfaceTexts(surface_.config().language, surface_.config().language);
}

bool RulesPageModel::isExcludeMode() const {
    return surface_.config().rules.mode == AppRuleMode::exclude;
}

// The reference points into the surface's config, so it should not be held across an update of the
// rules.
const std::vector<std::string>& RulesPageModel::activeBundleIDs() const {
    const auto& rules = surface_.config().rules;
    return isExcludeMode() ? rules.excludedBundleIDs : rules.includedBundleIDs;
}

// The mode is read from the config passed in, not from the surface, so inside an update the mode
// and the list come from the same object.
std::vector<std::string>& RulesPageModel::modeList(AppConfig& config) const {
    return config.rules.mode == AppRuleMode::exclude ? config.rules.excludedBundleIDs
                                                     : config.rules.includedBundleIDs;
}

// Looks in the two name tables first, then falls back to the last non-empty piece between dots.
// "com.utmapp.UTM" is found as "UTM"; an unknown "org.example.Viewer." gives "Viewer", since the
// empty piece after the final dot is skipped. Text made only of dots has no such piece and is
// returned whole.
std::string RulesPageModel::fallbackAppName(std::string_view bundleID) {
    const std::string lower = rulesLowered(bundleID);
    for (const auto* names : {&linuxAppNames(), &foreignAppNames()}) {
        if (const auto found = names->find(lower); found != names->end()) {
            return found->second;
        }
    }
    std::string last;
    std::size_t start = 0;
    // After a trailing dot start equals the size, where substr is still valid and returns an empty
    // piece.
    while (start <= bundleID.size()) {
        const auto dot = bundleID.find('.', start);
        const auto piece =
            bundleID.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) {
            last = std::string(piece);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return last.empty() ? std::string(bundleID) : last;
}

// Trims and lowers before comparing, so " COM.Apple.Notes " is recognised by its prefix.
bool RulesPageModel::isForeignIdentifier(std::string_view bundleID) {
    const std::string lower = rulesLowered(rulesTrimmed(bundleID));
    return foreignAppNames().contains(lower) || lower.starts_with(foreignVendorPrefix);
}

std::string RulesPageModel::identityLine(const std::string& entry) const {
    if (!isForeignIdentifier(entry)) {
        return entry;
    }
    return texts().pair("其他系统写入的应用标识，在本机不匹配任何应用",
                        "An identifier another system stored; it matches no application here");
}

// Builds the chips anew from the running applications: filter, drop duplicates, find a name, sort.
// The old chips are replaced only at the end, by one move.
void RulesPageModel::refreshRunningApps() {
    const std::string own = rulesLowered(AppRulePolicy::selfBundleIdentifier);
    std::set<std::string> listed;
    // Only the current mode's list hides a chip; an application listed under the other mode is
    // still offered.
    for (const auto& entry : activeBundleIDs()) {
        listed.insert(rulesLowered(entry));
    }
    const auto front = surface_.frontmostBundleID();
    // Without a frontmost application the key stays empty, no item is lifted to the front and the
    // names alone decide the order.
    const std::optional<std::string> frontKey = front ? std::optional(rulesLowered(*front)) : std::nullopt;
    std::set<std::string> taken;
    std::vector<RunningAppItem> items;
    for (auto& app : surface_.runningApplications()) {
        const std::string identifier = rulesTrimmed(app.identity);
        if (identifier.empty()) {
            continue;
        }
        const std::string key = rulesLowered(identifier);
        if (key == own || AppRulePolicy::isProtectedApp(identifier) || listed.contains(key) ||
            taken.contains(key)) {
            continue;
        }
        // The first of several entries with the same lowered identifier wins and supplies the
        // spelling, name and icon.
        taken.insert(key);
        std::string name = app.name ? rulesTrimmed(*app.name) : std::string();
        if (name.empty()) {
            name = fallbackAppName(identifier);
        }
        items.push_back(RunningAppItem{identifier, std::move(name), std::move(app.icon)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The frontmost application leads and the others follow by name, ignoring case; equal names
    // keep the order the surface gave. With Krita in front, "GIMP", "Krita" and "blender" become
    // "Krita", "blender", "GIMP".
    std::ranges::stable_sort(items, [&](const RunningAppItem& a, const RunningAppItem& b) {
        const bool aFront = frontKey && a.identity() == *frontKey;
        const bool bFront = frontKey && b.identity() == *frontKey;
        if (aFront != bFront) {
            return aFront;
        }
        return collator.compare(QString::fromStdString(a.displayName),
                                QString::fromStdString(b.displayName)) < 0;
    });
    runningApps_ = std::move(items);
}

// Asks for an installed application first, then searches the running ones, and uses the fallback
// name last. An empty or blank name from either source is also replaced by the fallback name.
ResolvedAppMetadata RulesPageModel::resolveAppMetadata(const std::string& bundleID) {
    ResolvedAppMetadata metadata{bundleID, {}, std::nullopt, false};
    if (auto installed = surface_.installedApplication(bundleID)) {
        const std::string name = installed->name ? rulesTrimmed(*installed->name) : std::string();
        metadata.displayName = name.empty() ? fallbackAppName(bundleID) : name;
        metadata.icon = std::move(installed->icon);
        metadata.isInstalled = true;
        return metadata;
    }
    const std::string key = rulesLowered(bundleID);
    // A running application counts as installed even though the lookup above did not find it.
    for (auto& app : surface_.runningApplications()) {
        if (rulesLowered(app.identity) != key) {
            continue;
        }
        const std::string name = app.name ? rulesTrimmed(*app.name) : std::string();
        metadata.displayName = name.empty() ? fallbackAppName(bundleID) : name;
        metadata.icon = std::move(app.icon);
        metadata.isInstalled = true;
        return metadata;
    }
    // Neither source knew the identifier, so the icon stays empty and isInstalled false, which
    // also keeps the entry out of the icon retry in stateChanged.
    metadata.displayName = fallbackAppName(bundleID);
    return metadata;
}

bool RulesPageModel::isCached(const std::string& entry) const {
    return resolvedAppsCache_.contains(rulesLowered(entry));
}

ResolvedAppMetadata RulesPageModel::displayData(const std::string& entry) {
    if (const auto found = resolvedAppsCache_.find(rulesLowered(entry)); found != resolvedAppsCache_.end()) {
        return found->second;
    }
    return resolveAppMetadata(entry);
}

void RulesPageModel::warmResolvedAppsCache() {
    // Works on a copy, so the loop does not depend on the config's list staying unchanged while
    // entries are resolved.
    const std::vector<std::string> entries = activeBundleIDs();
    for (const auto& entry : entries) {
        const std::string key = rulesLowered(entry);
        // Entries are added but not removed here, so an entry seen before, for example under the
        // other mode, needs no second lookup.
        if (!resolvedAppsCache_.contains(key)) {
            resolvedAppsCache_.emplace(key, resolveAppMetadata(entry));
        }
    }
}

// Blank and protected identifiers are dropped before the config is touched; if nothing remains, no
// update takes place.
void RulesPageModel::addBundleIDs(const std::vector<std::string>& bundleIDs) {
    std::vector<std::string> candidates;
    for (const auto& given : bundleIDs) {
        std::string trimmed = rulesTrimmed(given);
        if (!trimmed.empty() && !AppRulePolicy::isProtectedApp(trimmed)) {
            candidates.push_back(std::move(trimmed));
        }
    }
    if (candidates.empty()) {
        return;
    }
    // The count is filled inside the update's callback and read right after it, so updateConfig
    // has to run the callback before it returns.
    int added = 0;
    surface_.updateConfig([&](AppConfig& config) {
        auto& list = modeList(config);
        for (const auto& candidate : candidates) {
            const std::string key = rulesLowered(candidate);
            // The test runs against the list as it grows, so duplicates within one call are caught
            // too: "Foo" and "foo" given together store "Foo" and count as 1.
            const bool present = std::ranges::any_of(
                list, [&](const std::string& entry) { return rulesLowered(entry) == key; });
            if (!present) {
                list.push_back(candidate);
                ++added;
            }
        }
    });
    if (added == 0) {
        return;
    }
    // Both run after the update because they read the list from the config: the first drops the
    // chips of applications that are now listed, the second resolves the new entries.
    refreshRunningApps();
    warmResolvedAppsCache();
    const std::string count = std::to_string(added);
    surface_.showNotice(texts().pair("已添加 " + count + " 个应用规则", "Added " + count + " app rule(s)"));
}

// Erases each spelling of the identifier that differs only in case, from the current mode's list
// alone. The refresh afterwards can bring the application back as a chip if it is running.
void RulesPageModel::removeBundleID(const std::string& bundleID) {
    const std::string key = rulesLowered(bundleID);
    surface_.updateConfig([&](AppConfig& config) {
        std::erase_if(modeList(config), [&](const std::string& entry) { return rulesLowered(entry) == key; });
    });
    refreshRunningApps();
}

void RulesPageModel::handlePickedApplications(const std::vector<std::string>& paths) {
    std::vector<std::string> collected;
    bool protectedSeen = false;
    bool unreadableSeen = false;
    for (const auto& path : paths) {
        const auto identity = surface_.applicationFileIdentity(path);
        const std::string trimmed = identity ? rulesTrimmed(*identity) : std::string();
        if (trimmed.empty()) {
            unreadableSeen = true;
        } else if (AppRulePolicy::isProtectedApp(trimmed)) {
            protectedSeen = true;
        } else {
            collected.push_back(trimmed);
        }
    }
    // At most one notice is shown for a pick. Usable files take precedence and addBundleIDs
    // reports them; otherwise a protected application outranks an unreadable file, so a pick of
    // one of each shows only the protection notice.
    if (!collected.empty()) {
        addBundleIDs(collected);
    } else if (protectedSeen) {
        surface_.showNotice(texts().pair("所选应用受内置安全保护，已永久强制静默",
                                         "Selected app is covered by the built-in security shield"));
    } else if (unreadableSeen) {
        surface_.showWarningNotice(texts().pair("无法读取所选应用的标识",
                                                "Could not read the identity of the selected application"));
    }
}

void RulesPageModel::setDomainInput(std::string text) {
    // Setting the same text again returns early, so a shown error stays until the text really
    // changes.
    if (text == domainInput_) {
        return;
    }
    domainInput_ = std::move(text);
    domainInputError_.reset();
}

// Asks only whether something is left after normalizing. White space inside the domain is checked
// later, in addDomainRule, which can explain the error.
bool RulesPageModel::canAddDomain() const {
    return !AppRulePolicy::normalizeDomain(domainInput_).empty();
}

void RulesPageModel::addDomainRule() {
    const std::string domain = AppRulePolicy::normalizeDomain(domainInput_);
    if (domain.empty()) {
        return;
    }
    const SurfaceTexts t = texts();
    // A rejected input stays in the field for correction, unlike the two outcomes below, which
    // clear it.
    if (containsWhiteSpace(domain)) {
        domainInputError_ =
            t.pair("请输入有效的域名格式，例如 figma.com", "Enter a valid domain format, such as figma.com");
        return;
    }
    const auto& domains = surface_.config().rules.excludedBrowserDomains;
    // Stored entries are normalized for the comparison too, so one written in another form still
    // counts as a duplicate.
    if (std::ranges::any_of(
            domains, [&](const std::string& e) { return AppRulePolicy::normalizeDomain(e) == domain; })) {
        domainInput_.clear();
        domainInputError_.reset();
        surface_.showNotice(t.pair("该域名规则已存在", "Domain rule already exists"));
        return;
    }
    // Stores the normalized domain, not the text as typed.
    surface_.updateConfig([&](AppConfig& config) { config.rules.excludedBrowserDomains.push_back(domain); });
    domainInput_.clear();
    domainInputError_.reset();
    surface_.showNotice(t.pair("已添加域名规则：", "Added domain rule: ") + domain);
}

// Entries that normalize to the same domain as the given one go together, so differently written
// variants disappear in one removal.
void RulesPageModel::removeDomainRule(const std::string& entry) {
    const std::string normalized = AppRulePolicy::normalizeDomain(entry);
    surface_.updateConfig([&](AppConfig& config) {
        std::erase_if(config.rules.excludedBrowserDomains, [&](const std::string& e) {
            return e == entry || AppRulePolicy::normalizeDomain(e) == normalized;
        });
    });
}

// Records the state before building, so a following stateChanged with the same rules and frontmost
// application does not rebuild the chips.
void RulesPageModel::pageShown() {
    seenRules_ = surface_.config().rules;
    seenFrontmost_ = surface_.frontmostBundleID();
    refreshRunningApps();
    warmResolvedAppsCache();
}

void RulesPageModel::stateChanged() {
    const auto& rules = surface_.config().rules;
    const auto front = surface_.frontmostBundleID();
    // An empty record, when no state has been seen yet, counts as a change and causes a full
    // rebuild. The page's own edits do not update the record, so the next call after one comes
    // here as well.
    if (!seenRules_ || !(*seenRules_ == rules)) {
        seenRules_ = rules;
        seenFrontmost_ = front;
        refreshRunningApps();
        warmResolvedAppsCache();
    } else if (front != seenFrontmost_) {
        // The frontmost application affects only the order of the chips, so the cache needs no
        // warming here.
        seenFrontmost_ = front;
        refreshRunningApps();
    }
    // The desktop reads icons off the main thread: an installed application's icon that was still
    // being read when its row was first drawn is asked again at the next change.
    for (auto& [key, metadata] : resolvedAppsCache_) {
        if (metadata.isInstalled && !metadata.icon) {
            // Only the value is replaced, so the map's keys and the running loop stay valid. The
            // lookup uses the spelling kept in the metadata, not the lowered key.
            metadata = resolveAppMetadata(metadata.bundleID);
        }
    }
}

std::string RulesPageModel::pickerPrompt() const {
    return texts().key("添加应用");
}

std::string RulesPageModel::pickerMessage() const {
    return texts().pair("选择一个或多个应用以添加到当前规则列表",
                        "Select one or more applications to add to the current rule list");
}

}  // namespace glimmet

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"

namespace glimmet {

// One running application offered as a quick-add chip; two items whose identifiers differ only in
// case are the same.
struct RunningAppItem {
    std::string bundleID;
    std::string displayName;
    std::optional<ApplicationIcon> icon;
    std::string identity() const;
    bool operator==(const RunningAppItem&) const = default;
};

// How a rule entry is shown.
struct ResolvedAppMetadata {
    std::string bundleID;
    std::string displayName;
    std::optional<ApplicationIcon> icon;
    bool isInstalled = false;
    bool operator==(const ResolvedAppMetadata&) const = default;
};

// The state and the edits of the rules page: the mode's application list, the quick-add chips, the
// picked application files and the browser-domain rules. Every change goes through the surface.
// Main thread.
class RulesPageModel {
  public:
    explicit RulesPageModel(ControlSurface& surface);

    bool isExcludeMode() const;
    // The mode's list; the other mode's list is never shown or edited here.
    const std::vector<std::string>& activeBundleIDs() const;
    const std::vector<RunningAppItem>& runningApps() const { return runningApps_; }

    void refreshRunningApps();
    void warmResolvedAppsCache();
    void addBundleIDs(const std::vector<std::string>& bundleIDs);
    void removeBundleID(const std::string& bundleID);
    // Paths the file picker returned.
    void handlePickedApplications(const std::vector<std::string>& paths);
    ResolvedAppMetadata resolveAppMetadata(const std::string& bundleID);
    // The cached display data of an entry, resolved for this call when not cached.
    ResolvedAppMetadata displayData(const std::string& entry);
    bool isCached(const std::string& entry) const;
    static std::string fallbackAppName(std::string_view bundleID);
    // An identifier only another system's applications carry (a settings file written there keeps
    // it): no window here reports it.
    static bool isForeignIdentifier(std::string_view bundleID);
    // The line under an entry's name: the entry itself, or for a foreign identifier what it is.
    std::string identityLine(const std::string& entry) const;

    // Browser-domain rules.
    const std::string& domainInput() const { return domainInput_; }
    const std::optional<std::string>& domainInputError() const { return domainInputError_; }
    // A change of the text clears a shown error.
    void setDomainInput(std::string text);
    bool canAddDomain() const;
    void addDomainRule();
    void removeDomainRule(const std::string& entry);

    // The page is shown, the published settings changed or the frontmost application changed.
    void pageShown();
    void stateChanged();

    // The picker's texts.
    std::string pickerPrompt() const;
    std::string pickerMessage() const;

  private:
    SurfaceTexts texts() const;
    std::vector<std::string>& modeList(AppConfig& config) const;

    ControlSurface& surface_;
    std::vector<RunningAppItem> runningApps_;
    std::map<std::string, ResolvedAppMetadata> resolvedAppsCache_;
    std::string domainInput_;
    std::optional<std::string> domainInputError_;
    std::optional<AppRuleConfig> seenRules_;
    std::optional<std::string> seenFrontmost_;
};

}  // namespace glimmet

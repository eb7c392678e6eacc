/*
 * Copies the live identity of the front application to the published one and answers the rule
 * questions from the newer of the two. Only a live value that is absent falls back to the
 * published one.
 */
#include "app/coordinator/FrontmostApp.h"

#include <string_view>

#include "core/actions/AppRulePolicy.h"

namespace glimmet {

bool FrontmostApp::publish() {
    bool changed = false;
    // Both fields are compared without an early return, so a changed name alone counts too.
    if (bundleID_ != liveBundleID_) {
        bundleID_ = liveBundleID_;
        changed = true;
    }
    if (appName_ != liveAppName_) {
        appName_ = liveAppName_;
        changed = true;
    }
    return changed;
}

std::optional<std::string> FrontmostApp::bundleForRules() const {
    // A live identifier that is present but empty hides the published one, so the answer is then
    // none.
    const auto& bundleID = newestBundleID();
    if (!bundleID || bundleID->empty()) {
        return std::nullopt;
    }
    return bundleID;
}

std::string FrontmostApp::displayName(const std::string& fallback) const {
    return liveAppName_.value_or(appName_.value_or(fallback));
}

bool FrontmostApp::isProtected() const {
    const auto& bundleID = newestBundleID();
    return AppRulePolicy::isProtectedApp(bundleID ? std::optional<std::string_view>(*bundleID)
                                                  : std::nullopt);
}

bool FrontmostApp::isExcluded(const AppRuleConfig& rules) const {
    const auto& bundleID = newestBundleID();
    if (!bundleID) {
        return false;
    }
    if (AppRulePolicy::isProtectedApp(std::string_view(*bundleID))) {
        return true;
    }
    return AppRulePolicy::isExcludedByUser(*bundleID, rules);
}

}  // namespace glimmet

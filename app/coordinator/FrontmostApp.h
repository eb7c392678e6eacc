#pragma once

#include <optional>
#include <string>

#include "core/config/AppRuleConfig.h"

namespace glimmet {

// The application in front as the capture last reported it and as last published to the popover
// and the rules page (which see it only while they show): owns both copies and what the rules make
// of it. AppCoordinator tells it of each report, publishes it when a surface shows and asks it
// when the rules are toggled.
class FrontmostApp final {
  public:
    void noteLive(const std::optional<std::string>& bundleID, const std::optional<std::string>& appName) {
        liveBundleID_ = bundleID;
        liveAppName_ = appName;
    }
    // The newest report becomes the published one; whether that changed it.
    bool publish();

    const std::optional<std::string>& bundleID() const { return bundleID_; }
    const std::optional<std::string>& appName() const { return appName_; }
    const std::optional<std::string>& liveBundleID() const { return liveBundleID_; }

    // The identity a rule is toggled for: the newest, else the published one; none when empty.
    std::optional<std::string> bundleForRules() const;
    // The name a notice gives it: the newest, else the published one, else `fallback`.
    std::string displayName(const std::string& fallback) const;
    bool isProtected() const;
    // Protected, or excluded by the person's rules.
    bool isExcluded(const AppRuleConfig& rules) const;

  private:
    const std::optional<std::string>& newestBundleID() const {
        return liveBundleID_ ? liveBundleID_ : bundleID_;
    }

    std::optional<std::string> bundleID_;
    std::optional<std::string> appName_;
    std::optional<std::string> liveBundleID_;
    std::optional<std::string> liveAppName_;
};

}  // namespace glimmet

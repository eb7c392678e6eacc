#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/AppRuleConfig.h"

// Whether a trigger may capture a selection in the frontmost application. Protected applications
// (this program, password managers, the system's security screens) never trigger; the user's
// application and browser-domain rules hold back only the automatic pop-up. Pure functions, safe on
// any thread.
namespace glimmet::AppRulePolicy {

inline constexpr std::string_view selfBundleIdentifier = "app.harbisle.glimmet";

inline constexpr std::array<std::string_view, 15> mandatoryProtectedBundleIDs{
    "com.apple.SecurityAgent",    "com.apple.keychainaccess",      "com.apple.Passwords",
    "com.apple.loginwindow",      "com.apple.ScreenSaver.Engine",  "com.1password.1password",
    "com.agilebits.onepassword7", "com.agilebits.onepassword-osx", "com.agilebits.onepassword4",
    "org.keepassxc.keepassxc",    "com.bitwarden.desktop",         "com.lastpass.LastPass",
    "in.sinew.Enpass-Desktop",    "com.dashlane.Dashlane",         "com.strongboxsafe.strongbox.mac",
};

inline constexpr std::array<std::string_view, 5> mandatoryProtectedBundlePrefixes{
    "com.1password.", "com.agilebits.onepassword", "org.keepassx",
    "com.bitwarden.", "com.apple.SecurityAgent",
};

// The identities under which Linux programs that guard secrets are known (the desktop's keyring
// manager, passphrase, askpass and authentication prompts, screen lockers); the password managers
// map onto the identifiers above.
inline constexpr std::array<std::string_view, 17> linuxProtectedIdentities{
    "org.gnome.seahorse.application",
    "pinentry",
    "ssh-askpass",
    "polkit-agent",
    "gcr-prompter",
    "screen-locker",
    "kwallet",
    "kdesu",
    "lxqt-sudo",
    "keepass2",
    "org.gnome.world.secrets",
    "qtpass",
    "net.antelle.keeweb",
    "me.proton.pass",
    "com.nordpass.nordpass",
    "pw.buttercup.desktop",
    "org.pwsafe.pwsafe",
};

// How identifiers are compared: trimmed of white space and line breaks, then lower-cased. An
// identifier whose key is empty matches nothing.
std::string bundleIdentifierKey(std::string_view bundleID);

// Nothing may trigger in this application.
bool isProtectedApp(std::optional<std::string_view> bundleID);

// The user's rules never hold back an explicit trigger; only protection does.
bool shouldAllowManualTrigger(std::optional<std::string_view> bundleID);

// The automatic pop-up may appear in this application on this page.
bool shouldAllowAutoTrigger(std::optional<std::string_view> bundleID,
                            std::optional<std::string_view> browserDomain, const AppRuleConfig& config);

// The list of the current mode holds this application back (include mode: it is not on the list).
bool isExcludedByUser(std::string_view bundleID, const AppRuleConfig& config);

// The domain rules, when switched on, hold this page back.
bool isDomainExcluded(std::optional<std::string_view> domain, const AppRuleConfig& config);

// The domain is the rule's domain or one of its subdomains (never a mere textual suffix).
bool matchesDomain(std::string_view domain, std::string_view rule);

// The bare lower-case host of a domain, host or URL; empty when nothing is left.
std::string normalizeDomain(std::string_view text);

// The rules with this application's exclusion switched: taken off the current mode's list (in every
// spelling) when it is there, else appended once as given. Blank and protected identifiers change nothing.
AppRuleConfig togglingExclusion(std::string_view bundleID, const AppRuleConfig& config);

}  // namespace glimmet::AppRulePolicy

/*
 * Tables of cases fix how the policy decides whether the pop-up may appear for an application and
 * a browser domain. Each loop feeds its rows to the policy functions and labels a failure with the
 * row, and no state passes from one test to the next. Two gates run through the cases: the
 * protected check, which alone governs the manual trigger, and the user's lists and domain rules,
 * which can hold back the automatic trigger as well. The last test covers the edit that moves an
 * application in or out of the list the current mode uses.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/actions/AppRulePolicy.h"

namespace glimmet {
namespace {

using AppRulePolicy::isProtectedApp;
using AppRulePolicy::normalizeDomain;
using OptionalID = std::optional<std::string>;

// The excluded list comes before the included one, and both have the same type, so swapping them
// still compiles and quietly changes what a case tests. Domain rules are on unless the last
// argument turns them off.
AppRuleConfig rules(AppRuleMode mode, std::vector<std::string> excluded, std::vector<std::string> included,
                    std::vector<std::string> domains = {}, bool domainRules = true) {
    AppRuleConfig config;
    config.mode = mode;
    config.excludedBundleIDs = std::move(excluded);
    config.includedBundleIDs = std::move(included);
    config.excludedBrowserDomains = std::move(domains);
    config.enableBrowserDomainRules = domainRules;
    return config;
}

TEST(AppRulePolicyTest, ProtectedApplications) {
    struct Case {
        OptionalID id;
        bool isProtected;
    };
    // The rows mark where a match ends. Case and outer blanks don't count, the ideographic space
    // U+3000 included. Some entries match exactly, so "app.harbisle.glimmet.helper" is not
    // protected, while others cover longer names, as with "com.bitwarden.desktop.helper". Absent
    // and blank identifiers count as unprotected.
    const Case cases[] = {
        {std::nullopt, false},
        {"", false},
        {" \n\t", false},
        {"APP.HARBISLE.GLIMMET ", true},
        {"app.harbisle.glimmet.helper", false},
        {"com.apple.passwords", true},
        {"\u3000com.apple.keychainaccess\n", true},
        {"com.1password.anything-new", true},
        {"com.1password", false},  // the prefix ends with a dot
        {"org.keepassxc.keepassxc", true},
        {"org.keepassx.legacy", true},
        {"com.agilebits.onepassword8", true},
        {"com.bitwarden.desktop.helper", true},
        {"com.apple.securityagent.plugin", true},
        {"com.lastpass.lastpass", true},
        {"IN.SINEW.ENPASS-DESKTOP", true},
        {"com.dashlane.dashlane", true},
        {"com.apple.ScreenSaver.Engine", true},
        {"com.apple.Safari", false},
        {"com.apple.keychainaccess2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(absent)"));
        EXPECT_EQ(isProtectedApp(c.id), c.isProtected);
        EXPECT_EQ(AppRulePolicy::shouldAllowManualTrigger(c.id), !c.isProtected);
    }
    // Walks the policy's own list, so an entry added there is tested without a new row. An entry
    // stored in a spelling that the lookup can't match would fail here.
    for (const std::string_view id : AppRulePolicy::mandatoryProtectedBundleIDs) {
        EXPECT_TRUE(isProtectedApp(id)) << id;
    }
}

TEST(AppRulePolicyTest, UserRulesHoldBackOnlyTheAutomaticPopUp) {
    const AppRuleConfig exclude = rules(AppRuleMode::exclude, {"  Com.Example.App  ", ""}, {"com.other.app"});
    // The blank entry must not let a blank or absent identifier through: both are wanted as held
    // back in include mode, whereas exclude mode lets them pass.
    const AppRuleConfig include = rules(AppRuleMode::include, {"com.example.app"}, {"com.allowed.app", " "});
    // An empty allow list is still a rule and holds back an ordinary application; it doesn't mean
    // "no restriction".
    const AppRuleConfig includeNothing = rules(AppRuleMode::include, {}, {});
    struct Case {
        std::string name;
        // Rows share the configurations above by reference. The row that builds its own in place
        // relies on brace initialisation of an aggregate, which keeps the temporary alive as long
        // as the table. A constructor on Case would end that and leave the reference dangling.
        const AppRuleConfig& config;
        OptionalID id;
        bool excludedByUser;
        bool autoAllowed;
    };
    const Case cases[] = {
        {"exclude: listed", exclude, "com.example.app", true, false},
        {"exclude: listed, other spelling", exclude, "COM.EXAMPLE.APP\n", true, false},
        {"exclude: other list ignored", exclude, "com.other.app", false, true},
        {"exclude: unlisted", exclude, "com.unlisted", false, true},
        {"exclude: absent", exclude, std::nullopt, false, true},
        {"exclude: blank", exclude, "  ", false, true},
        {"exclude: protected", exclude, "com.bitwarden.desktop", false, false},
        {"include: listed", include, " Com.Allowed.App", false, true},
        {"include: unlisted", include, "com.example.app", true, false},
        {"include: absent", include, std::nullopt, true, false},
        {"include: blank", include, " ", true, false},
        {"include: protected though listed", rules(AppRuleMode::include, {}, {"com.1password.1password"}),
         "com.1password.1password", false, false},
        {"include nothing", includeNothing, "com.apple.safari", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The user rule takes a plain identifier, so absent ones are tested only through the
        // triggers, and the excludedByUser value in their rows is never read.
        if (c.id) {
            EXPECT_EQ(AppRulePolicy::isExcludedByUser(*c.id, c.config), c.excludedByUser);
        }
        EXPECT_EQ(AppRulePolicy::shouldAllowAutoTrigger(c.id, std::nullopt, c.config), c.autoAllowed);
        EXPECT_EQ(AppRulePolicy::shouldAllowManualTrigger(c.id), !isProtectedApp(c.id));
    }
}

TEST(AppRulePolicyTest, BrowserDomainRules) {
    const AppRuleConfig on =
        rules(AppRuleMode::exclude, {}, {}, {"figma.com", " ", "https://www.Excalidraw.com/"});
    const AppRuleConfig off = rules(AppRuleMode::exclude, {}, {}, {"figma.com"}, false);
    struct Case {
        const AppRuleConfig& config;
        std::optional<std::string> domain;
        bool excluded;
    };
    // A rule covers its own domain and those below it, with the match ending at a dot:
    // "design.figma.com" falls under "figma.com", "notfigma.com" doesn't. The blank rule in the
    // list must not catch an absent or blank domain.
    const Case cases[] = {
        {on, "figma.com", true},
        {on, "www.figma.com", true},
        {on, "https://design.figma.com/file/1?x=2", true},
        {on, "excalidraw.com", true},
        {on, "notfigma.com", false},
        {on, "figma.com.evil.io", false},
        {on, "example.com", false},
        {on, std::nullopt, false},
        {on, "", false},
        {on, "   ", false},
        {off, "figma.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain.value_or("(absent)"));
        EXPECT_EQ(AppRulePolicy::isDomainExcluded(c.domain, c.config), c.excluded);
        EXPECT_EQ(AppRulePolicy::shouldAllowAutoTrigger("com.google.chrome", c.domain, c.config),
                  !c.excluded);
        // Domain rules never stop an explicit trigger.
        EXPECT_TRUE(AppRulePolicy::shouldAllowManualTrigger("com.google.chrome"));
    }
    // An application rule decides before the domain is looked at.
    const AppRuleConfig both = rules(AppRuleMode::exclude, {"com.google.chrome"}, {}, {"figma.com"});
    // "example.com" is on no domain list, so this refusal can come only from the application rule.
    EXPECT_FALSE(AppRulePolicy::shouldAllowAutoTrigger("com.google.chrome", "example.com", both));
    // An absent identifier passes the exclude list but not the domain rule.
    EXPECT_FALSE(AppRulePolicy::shouldAllowAutoTrigger(std::nullopt, "figma.com", both));
}

TEST(AppRulePolicyTest, NormalizeDomain) {
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"HTTPS://WWW.Example.COM:8443/path/to?q=1#frag", "example.com"},
        {"//cdn.example.com/lib.js", "cdn.example.com"},
        {"user:pa@ss@Mail.Example.com", "mail.example.com"},
        {"https://user@host.io:80", "host.io"},
        {"..www.www.example.com..", "example.com"},
        {".www..www.example.com", "example.com"},
        {"[::1]:8080", "[::1]"},
        {"http://[2001:db8::1]:443/x", "[2001:db8::1]"},
        {"[::1", "[::1"},
        {"2001:db8::1", "2001:db8::1"},
        {"my scheme://host.com", "my scheme"},  // not a scheme: cut at the slash, then the port colon
        {"://host.com", ""},
        {"git+ssh://git@github.com/x", "github.com"},
        {"www", "www"},
        {"www.", ""},
        {"   ", ""},
        {"", ""},
        {"\n Example.ORG \t", "example.org"},
        {"example.com?x", "example.com"},
        {"example.com#top", "example.com"},
        {"ÄBC.example", "äbc.example"},
        {"host.io:", "host.io"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalizeDomain(c.text), c.want);
    }
}

TEST(AppRulePolicyTest, MatchesDomain) {
    struct Case {
        std::string domain;
        std::string rule;
        bool matches;
    };
    const Case cases[] = {
        {"example.com", "example.com", true},
        {"docs.example.com", "example.com", true},
        {"https://docs.example.com/a", "Example.com", true},
        {"a.b.example.com", "www.example.com", true},
        {"example.com", "docs.example.com", false},
        {"badexample.com", "example.com", false},
        {"example.com", "", false},
        {"", "example.com", false},
        {"example.com", "  ", false},
        {"example.com", "com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain + " / " + c.rule);
        EXPECT_EQ(AppRulePolicy::matchesDomain(c.domain, c.rule), c.matches);
    }
}

TEST(AppRulePolicyTest, TogglingExclusion) {
    const AppRuleConfig start =
        rules(AppRuleMode::exclude, {"com.a", "COM.EXAMPLE.APP", "com.b", " com.example.app"}, {"com.kept"},
              {"figma.com"});

    // Held in several spellings: all go, the order of the rest stays; the second call appends once.
    const AppRuleConfig removed = AppRulePolicy::togglingExclusion("com.example.app", start);
    EXPECT_EQ(removed.excludedBundleIDs, (std::vector<std::string>{"com.a", "com.b"}));
    EXPECT_EQ(removed.includedBundleIDs, start.includedBundleIDs);
    EXPECT_EQ(removed.excludedBrowserDomains, start.excludedBrowserDomains);
    EXPECT_EQ(removed.enableBrowserDomainRules, start.enableBrowserDomainRules);
    const AppRuleConfig readded = AppRulePolicy::togglingExclusion("  Com.Example.App\n", removed);
    // The identifier is appended trimmed but with its capitals as given; only the comparison
    // ignores case.
    EXPECT_EQ(readded.excludedBundleIDs, (std::vector<std::string>{"com.a", "com.b", "Com.Example.App"}));

    // Not held: twice in a row gives back the start.
    const AppRuleConfig plain = rules(AppRuleMode::exclude, {"com.a"}, {});
    const AppRuleConfig once = AppRulePolicy::togglingExclusion("com.new", plain);
    EXPECT_EQ(once.excludedBundleIDs, (std::vector<std::string>{"com.a", "com.new"}));
    EXPECT_EQ(AppRulePolicy::togglingExclusion("com.new", once), plain);

    // Include mode works on the allow list: taking an application off holds it back.
    const AppRuleConfig include = rules(AppRuleMode::include, {"com.x"}, {"com.allowed"});
    const AppRuleConfig heldBack = AppRulePolicy::togglingExclusion("COM.ALLOWED", include);
    EXPECT_TRUE(heldBack.includedBundleIDs.empty());
    EXPECT_EQ(heldBack.excludedBundleIDs, include.excludedBundleIDs);
    EXPECT_TRUE(AppRulePolicy::isExcludedByUser("com.allowed", heldBack));
    const AppRuleConfig allowed = AppRulePolicy::togglingExclusion("com.newly", include);
    EXPECT_EQ(allowed.includedBundleIDs, (std::vector<std::string>{"com.allowed", "com.newly"}));

    // Blank and protected identifiers change nothing.
    EXPECT_EQ(AppRulePolicy::togglingExclusion(" \n", start), start);
    // The whole configuration is compared, so even the repeated spellings in the start list must
    // survive a refused toggle.
    EXPECT_EQ(AppRulePolicy::togglingExclusion("com.1password.1password", start), start);
    EXPECT_EQ(AppRulePolicy::togglingExclusion("App.Harbisle.Glimmet", include), include);
}

}  // namespace
}  // namespace glimmet

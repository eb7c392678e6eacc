/*
 * Checks the table that maps application identifiers to capture profiles, and the lookup built on
 * it. Two tests cover the table itself, one by counting rows per combination of settings and one
 * by naming each row with its expected profile. The others go through the public functions with
 * absent, blank, oddly cased, prefixed and protected identifiers, and check the replacement and
 * clipboard choices as well as the enumerations' stored names. Adding or moving a row means
 * updating the total, the pattern counts and the list of identifiers together.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/AppCompatMatrix.h"
#include "core/actions/AppRulePolicy.h"
#include "core/support/JsonFields.h"

namespace glimmet {
namespace {

using AppCompatMatrix::AppCompatProfile;
using AppCompatMatrix::BrowserFamily;
using AppCompatMatrix::CaptureStrategy;
using OptionalID = std::optional<std::string>;

// Builds an expected profile with the strategy that each table row shares. The arguments are
// positional and four of them are bools, so a swapped pair compiles without complaint; the order
// is manual accessibility, browser family, mouse anchor, copy on select, copy fallback.
constexpr AppCompatProfile profileWith(bool manual, std::optional<BrowserFamily> family, bool mouse,
                                       bool copyOnSelect, bool alwaysCopy) {
    return AppCompatProfile{
        CaptureStrategy::accessibilityThenCopy, manual, family, mouse, copyOnSelect, alwaysCopy};
}

// Stands both for the sixteen listed applications of this kind and for what an unlisted identifier
// gets when it starts with a known prefix such as "com.jetbrains.".
constexpr AppCompatProfile kElectronLike = profileWith(true, std::nullopt, false, false, true);

// The terminals' rows are one pattern, made from the table of program identities.
TEST(AppCompatMatrixTest, TableHasEightyOneLowerCaseRowsInElevenPatterns) {
    const auto& table = AppCompatMatrix::profileTable();
    EXPECT_EQ(table.size(), 81u);
    std::map<std::string, int> patternSizes;
    for (const auto& [key, profile] : table) {
        // The lookup ignores case and surrounding blanks, so a key must already be in that reduced
        // form; one with a capital letter could never be matched.
        EXPECT_EQ(key, AppRulePolicy::bundleIdentifierKey(key)) << key;
        EXPECT_EQ(profile.strategy, CaptureStrategy::accessibilityThenCopy) << key;
        // Protected applications are expected to get the disabled profile, so a table row for one
        // would contradict that rule.
        EXPECT_FALSE(AppRulePolicy::isProtectedApp(key)) << key;
        // Every row is reachable through the lookup.
        EXPECT_EQ(AppCompatMatrix::profile(key), profile) << key;
        // Spells a profile as text: manual accessibility as 0 or 1, the family's name or "-", then
        // three more digits. Safari's row becomes "0safari001" and a terminal's "0-111".
        // std::to_string turns a bool into "0" or "1".
        const std::string pattern =
            std::to_string(profile.enableManualAccessibility) +
            (profile.browserFamily ? std::string(rawValue(*profile.browserFamily)) : "-") +
            std::to_string(profile.prefersMouseAnchorFallback) +
            std::to_string(profile.supportsCopyOnSelect) + std::to_string(profile.alwaysAttemptCopyFallback);
        ++patternSizes[pattern];
    }
    // The counts add up to the 81 rows above. Changing one application's settings moves it to
    // another group, so two counts differ, which catches an edit that leaves the total as it was.
    const std::map<std::string, int> want{
        {"0safari001", 2},  {"1chromium001", 11}, {"1arc001", 1}, {"1edge001", 4},
        {"1firefox001", 4}, {"1-001", 16},        {"1-101", 4},   {"0-111", 10},
        {"0-000", 5},       {"0-001", 7},         {"0-101", 17},
    };
    EXPECT_EQ(patternSizes, want);
}

// Every row by its identifier: a misspelt identifier would silently lose its application's quirks.
TEST(AppCompatMatrixTest, EveryIdentifierHasItsRow) {
    struct Pattern {
        AppCompatProfile profile;
        std::vector<std::string> identifiers;
    };
    const Pattern patterns[] = {
        {profileWith(false, BrowserFamily::safari, false, false, true),
         {"com.apple.safari", "com.apple.safaritechnologypreview"}},
        {profileWith(true, BrowserFamily::chromium, false, false, true),
         {"com.google.chrome", "com.google.chrome.canary", "com.google.chrome.beta", "com.google.chrome.dev",
          "org.chromium.chromium", "com.brave.browser", "com.brave.browser.beta", "com.brave.browser.nightly",
          "com.vivaldi.vivaldi", "com.operasoftware.opera", "com.operasoftware.operagx"}},
        {profileWith(true, BrowserFamily::arc, false, false, true), {"company.thebrowser.browser"}},
        {profileWith(true, BrowserFamily::edge, false, false, true),
         {"com.microsoft.edgemac", "com.microsoft.edgemac.beta", "com.microsoft.edgemac.dev",
          "com.microsoft.edgemac.canary"}},
        {profileWith(true, BrowserFamily::firefox, false, false, true),
         {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly",
          "app.zen-browser.zen"}},
        {kElectronLike,
         {"com.microsoft.vscode", "com.microsoft.vscodeinsiders", "com.todesktop.230313mzl4w4u92",
          "com.google.antigravity", "com.google.antigravity.insider", "dev.antigravity.app",
          "com.exafunction.windsurf", "com.tinyspeck.slackmacgap", "notion.id", "md.obsidian",
          "com.hnc.discord", "com.linear", "abnerworks.typora", "com.openai.chat",
          "com.anthropic.claudefordesktop", "com.bytedance.doubao"}},
        {profileWith(true, std::nullopt, true, false, true),
         {"com.electron.lark", "com.bytedance.feishu", "com.larksuite.larkapp", "com.alibaba.dingtalkmac"}},
        {profileWith(false, std::nullopt, true, true, true),
         {"com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp-stable", "dev.warp.warp-preview",
          "com.mitchellh.ghostty", "net.kovidgoyal.kitty", "com.github.wez.wezterm", "org.alacritty",
          "io.alacritty", "org.codeberg.dnkl.foot"}},
        {profileWith(false, std::nullopt, false, false, false),
         {"com.apple.notes", "com.apple.dt.xcode", "com.apple.textedit", "com.apple.finder",
          "net.shinyfrog.bear"}},
        {profileWith(false, std::nullopt, false, false, true),
         {"com.lukilabs.lukiapp", "com.apple.mail", "com.apple.mobilesms", "com.apple.preview",
          "com.apple.ibooksx", "com.apple.books", "net.sourceforge.skim-app.skim"}},
        {profileWith(false, std::nullopt, true, false, true),
         {"com.apple.iwork.pages", "com.apple.quicklook.quicklookuiservice", "com.apple.quicklook.uibrowser",
          "com.apple.quicklook.satellite", "com.adobe.reader", "com.adobe.acrobat.pro",
          "com.readdle.pdfexpert-mac", "com.sublimetext.4", "com.sublimetext.3", "com.sublimetext.2",
          "dev.zed.zed", "dev.zed.zed-preview", "dev.zed.zed-nightly", "com.tencent.xinwechat",
          "com.tencent.qq", "ru.keepcoder.telegram", "org.telegram.desktop"}},
    };
    std::size_t rows = 0;
    for (const Pattern& pattern : patterns) {
        for (const std::string& id : pattern.identifiers) {
            SCOPED_TRACE(id);
            // Searches the table directly and not through profile(), because the lookup could hide
            // a missing row: an identifier beginning with "com.todesktop." gets the same profile
            // from its prefix even without one.
            const auto found = AppCompatMatrix::profileTable().find(id);
            // Must be an ASSERT: the next line reads through the iterator, and reading through
            // end() is undefined.
            ASSERT_NE(found, AppCompatMatrix::profileTable().end());
            EXPECT_EQ(found->second, pattern.profile);
            ++rows;
        }
    }
    // The loop proves that each listed identifier has a row; equal counts prove the reverse, that
    // the table has no row missing from this list. That holds as long as no identifier is listed
    // twice.
    EXPECT_EQ(rows, AppCompatMatrix::profileTable().size());
}

TEST(AppCompatMatrixTest, LookUpIgnoresCaseAndBlanks) {
    struct Case {
        OptionalID id;
        AppCompatProfile want;
    };
    // Prefixes include their final dot, so "com.jetbrains" alone gets the default profile while
    // "com.jetbrains.intellij" gets the Electron-like one. An exact row goes first:
    // "com.electron.lark" keeps its mouse anchor setting, which the prefix would not give. The
    // disabled rows include "com.1password.whatever" and "com.apple.SecurityAgent.x", so
    // protection also reaches identifiers that merely start with a protected name.
    const Case cases[] = {
        {std::nullopt, AppCompatProfile::defaultProfile},
        {"", AppCompatProfile::defaultProfile},
        {" \t\n", AppCompatProfile::defaultProfile},
        {" Com.Google.Chrome\n", profileWith(true, BrowserFamily::chromium, false, false, true)},
        {"COM.APPLE.SAFARI", profileWith(false, BrowserFamily::safari, false, false, true)},
        {"company.thebrowser.Browser", profileWith(true, BrowserFamily::arc, false, false, true)},
        {"com.microsoft.edgemac.dev", profileWith(true, BrowserFamily::edge, false, false, true)},
        {"app.zen-browser.zen", profileWith(true, BrowserFamily::firefox, false, false, true)},
        {"com.electron.lark",
         profileWith(true, std::nullopt, true, false, true)},  // its row beats the prefix
        {"com.apple.Terminal", profileWith(false, std::nullopt, true, true, true)},
        {"dev.warp.Warp-Stable", profileWith(false, std::nullopt, true, true, true)},
        {"com.apple.notes", profileWith(false, std::nullopt, false, false, false)},
        {"com.apple.mail", profileWith(false, std::nullopt, false, false, true)},
        {"com.apple.iWork.Pages", profileWith(false, std::nullopt, true, false, true)},
        {"com.jetbrains.intellij", kElectronLike},
        {"com.todesktop.other", kElectronLike},
        {"com.electron.someapp", kElectronLike},
        {"COM.JETBRAINS.PYCHARM", kElectronLike},
        {"com.jetbrains", AppCompatProfile::defaultProfile},
        {"org.example.unknown", AppCompatProfile::defaultProfile},
        {"app.harbisle.glimmet", AppCompatProfile::disabled},
        {"com.apple.keychainaccess", AppCompatProfile::disabled},
        {"com.1password.whatever", AppCompatProfile::disabled},
        {"com.apple.SecurityAgent.x", AppCompatProfile::disabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(absent)"));
        const AppCompatProfile got = AppCompatMatrix::profile(c.id);
        EXPECT_EQ(got, c.want);
        // These helpers each answer one question of the profile and must agree with the full
        // lookup for the same raw identifier, including absent and blank ones.
        EXPECT_EQ(AppCompatMatrix::browserFamily(c.id), c.want.browserFamily);
        EXPECT_EQ(AppCompatMatrix::shouldEnableManualAccessibility(c.id), c.want.enableManualAccessibility);
        EXPECT_EQ(AppCompatMatrix::supportsCopyOnSelect(c.id), c.want.supportsCopyOnSelect);
    }
}

// The two named profiles have the same five settings, all off or empty, and differ in strategy. An
// unknown application is therefore still captured, and a disabled one can be recognised by its
// strategy alone.
TEST(AppCompatMatrixTest, NamedProfiles) {
    EXPECT_EQ(AppCompatProfile::disabled.strategy, CaptureStrategy::disabled);
    EXPECT_EQ(AppCompatProfile::defaultProfile.strategy, CaptureStrategy::accessibilityThenCopy);
    for (const AppCompatProfile& p : {AppCompatProfile::disabled, AppCompatProfile::defaultProfile}) {
        EXPECT_FALSE(p.enableManualAccessibility);
        EXPECT_EQ(p.browserFamily, std::nullopt);
        EXPECT_FALSE(p.prefersMouseAnchorFallback);
        EXPECT_FALSE(p.supportsCopyOnSelect);
        EXPECT_FALSE(p.alwaysAttemptCopyFallback);
    }
}

// Every terminal emulator gets the terminals' row, except where its own row turns capture off.
TEST(AppCompatMatrixTest, ATerminalTakesTheTerminalsRowUnlessItsOwnIsOff) {
    const AppCompatProfile terminals = AppCompatMatrix::profile(std::string_view("com.googlecode.iterm2"));
    // Without this check the next one could pass for the wrong reason: if the reference row were
    // lost, both sides would be the default profile, even when terminalProfile returned its
    // argument unchanged.
    ASSERT_NE(terminals, AppCompatProfile::defaultProfile);
    EXPECT_EQ(AppCompatMatrix::terminalProfile(AppCompatProfile::defaultProfile), terminals);
    // A browser's row is replaced as a whole. Nothing of it, such as the browser family or manual
    // accessibility, may be mixed into the result.
    EXPECT_EQ(
        AppCompatMatrix::terminalProfile(AppCompatMatrix::profile(std::string_view("org.mozilla.firefox"))),
        terminals);
    EXPECT_EQ(AppCompatMatrix::terminalProfile(AppCompatProfile::disabled), AppCompatProfile::disabled);
}

TEST(AppCompatMatrixTest, PasteForReplacement) {
    struct Case {
        OptionalID id;
        bool paste;
    };
    // Browsers, a terminal, Pages and a JetBrains identifier known by its prefix expect pasting;
    // protected, unknown and absent ones do not. "com.apple.mail" is false although its row always
    // attempts the copy fallback, so that setting alone must not decide.
    const Case cases[] = {
        {"com.apple.safari", true},
        {"com.apple.terminal", true},
        {"com.apple.iwork.pages", true},
        {"com.google.chrome", true},
        {"com.brave.browser", true},
        {"com.vivaldi.vivaldi", true},
        {"com.operasoftware.operagx", true},
        {"com.jetbrains.clion", true},
        {"com.apple.notes", false},
        {"com.apple.mail", false},
        {"com.bitwarden.desktop", false},
        {"org.example.unknown", false},
        {std::nullopt, false},
        {" ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(absent)"));
        EXPECT_EQ(AppCompatMatrix::prefersPasteForReplacement(c.id), c.paste);
    }
}

TEST(AppCompatMatrixTest, DirectClipboardCopy) {
    struct Case {
        OptionalID id;
        bool direct;
    };
    // Matching ignores case and blanks but is otherwise exact: adding ".helper" gives false,
    // unlike the prefix rules of the profile lookup. The identifiers that give true have no row in
    // the profile table, so this choice does not come from there.
    const Case cases[] = {
        {"com.apple.UserNotificationCenter", true},
        {" COM.APPLE.USERNOTIFICATIONCENTER\n", true},
        {"com.apple.unmountassistantagent", true},
        {"com.apple.usernotificationcenter.helper", false},
        {"com.apple.safari", false},
        {std::nullopt, false},
        {"", false},
        {"  ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(absent)"));
        EXPECT_EQ(AppCompatMatrix::prefersDirectClipboardCopy(c.id), c.direct);
    }
}

TEST(AppCompatMatrixTest, EnumerationsByName) {
    // The stored name differs from the enumerator: accessibilityThenCopy is written as
    // "accessibilityThenPasteboard". Names are case-sensitive, and an unknown one gives nullopt,
    // not a default.
    EXPECT_EQ(fromRawValue<CaptureStrategy>("accessibilityThenPasteboard"),
              CaptureStrategy::accessibilityThenCopy);
    EXPECT_EQ(fromRawValue<CaptureStrategy>("AccessibilityThenPasteboard"), std::nullopt);
    EXPECT_EQ(fromRawValue<CaptureStrategy>("disabled"), CaptureStrategy::disabled);
    EXPECT_EQ(fromRawValue<BrowserFamily>("firefox"), BrowserFamily::firefox);
    EXPECT_EQ(fromRawValue<BrowserFamily>("Firefox"), std::nullopt);
    // Pins the number of values, so a new enumerator fails here until someone has looked at its
    // name and at the code that uses it.
    EXPECT_EQ(allCases<BrowserFamily>().size(), 5u);
    EXPECT_EQ(allCases<CaptureStrategy>().size(), 4u);
    for (const auto family : allCases<BrowserFamily>()) {
        EXPECT_EQ(fromRawValue<BrowserFamily>(rawValue(family)), family);
        EXPECT_EQ(json::Codec<BrowserFamily>::encode(family), nlohmann::json(std::string(rawValue(family))));
    }
    // Starts from a value other than the expected one, so reading "edge" proves that decode really
    // wrote its result.
    BrowserFamily read = BrowserFamily::safari;
    EXPECT_TRUE(json::Codec<BrowserFamily>::decode(nlohmann::json("edge"), read));
    EXPECT_EQ(read, BrowserFamily::edge);
    // A wrong capital makes decoding fail through the return value, so callers have to check it
    // before they use the variable.
    EXPECT_FALSE(json::Codec<BrowserFamily>::decode(nlohmann::json("Edge"), read));
    for (const auto strategy : allCases<CaptureStrategy>()) {
        EXPECT_EQ(fromRawValue<CaptureStrategy>(rawValue(strategy)), strategy);
    }
}

}  // namespace
}  // namespace glimmet

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/capture/KeyTargetReader.h"
#include "app/capture/SyntheticKeyRule.h"
#include "app/platform/ApplicationIdentity.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/config/AppRuleConfig.h"
#include "core/model/ProgramIdentities.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

using IdentityFamily = ProgramIdentities::Family;

std::string identityUpperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Every name a family goes by, a name that begins with one of its prefixes included.
std::vector<std::string> familyNames(const IdentityFamily& family) {
    std::vector<std::string> all;
    if (!family.identity.empty()) {
        all.emplace_back(family.identity);
    }
    for (const auto* list : {&family.rewritten, &family.names}) {
        all.insert(all.end(), list->begin(), list->end());
    }
    for (const std::string_view prefix : family.prefixes) {
        all.push_back(std::string(prefix) + "x86_64");
    }
    return all;
}

TEST(ProgramIdentitiesTest, EachNameIsLowerCaseAndInOneFamilyOnly) {
    std::set<std::string> seen;
    for (const IdentityFamily& family : ProgramIdentities::families()) {
        SCOPED_TRACE(family.name);
        EXPECT_NE(family.kind, ProgramKind::ordinary);
        // A name rewritten goes somewhere.
        EXPECT_EQ(family.rewritten.empty(), family.identity.empty());
        EXPECT_FALSE(familyNames(family).empty());
        for (const std::string_view name : family.rewritten) {
            EXPECT_TRUE(seen.emplace(name).second) << name;
        }
        for (const std::string_view name : family.names) {
            EXPECT_TRUE(seen.emplace(name).second) << name;
        }
        for (const std::string& name : familyNames(family)) {
            EXPECT_EQ(name, utf8::asciiLowercased(name));
            EXPECT_EQ(ProgramIdentities::familyOf(name), &family) << name;
        }
    }
    for (const std::string_view other : {"gedit", "org.gnome.terminal", "qemu", "", "  "}) {
        const IdentityFamily* family = ProgramIdentities::familyOf(other);
        EXPECT_EQ(family == nullptr ? "" : family->name, other == "qemu" ? "QEMU" : "") << other;
    }
}

// The key rule, the capture's preflight (its facts: the identity and the desktop entry), the
// identity rewrites and the compatibility profiles read one table: for every name of every family
// they tell the same kind.
TEST(ProgramIdentitiesTest, TheKeyRulePreflightRewritesAndProfilesAgreeOnEveryName) {
    const auto terminals =
        AppCompatMatrix::terminalProfile(AppCompatMatrix::AppCompatProfile::defaultProfile);
    for (const IdentityFamily& family : ProgramIdentities::families()) {
        SCOPED_TRACE(family.name);
        for (const std::string& name : familyNames(family)) {
            SCOPED_TRACE(name);
            EXPECT_EQ(SyntheticKeyRule::kindOfName(name), family.kind);
            EXPECT_EQ(SyntheticKeyRule::kindOfName("  " + identityUpperCased(name) + "\n"), family.kind);
            // At the trigger, by its identity alone; a terminal entry changes no named kind.
            EXPECT_EQ(SyntheticKeyRule::kindOf({.identity = name}), family.kind);
            EXPECT_EQ(SyntheticKeyRule::kindOf({.identity = name, .terminalEntry = true}), family.kind);
            // A window named so keeps its kind through the identity the platform gives it.
            const auto identity = ApplicationIdentity::identify({.wmClass = identityUpperCased(name)});
            ASSERT_TRUE(identity.has_value());
            EXPECT_EQ(SyntheticKeyRule::kindOfName(*identity), family.kind);
            // Started under another class (`xterm -class NotesX`): its process names tell.
            AtSpiReadResult read;
            read.isFocusText = true;
            EXPECT_EQ(
                KeyTargetReader::judge("notesx", ProcessFacts{{.gtkOrQt = true}, {name}}, false, read).kind,
                family.kind);
            EXPECT_EQ(SyntheticKeyRule::pastesPrimaryWithShiftInsert("/usr/bin/" + name),
                      family.pastesPrimaryWithShiftInsert);
            // The profile the capture takes there: the terminals' row for a terminal, and no
            // terminal's row for another kind.
            const auto own = AppCompatMatrix::profile(*identity);
            if (family.kind == ProgramKind::terminal) {
                EXPECT_EQ(AppCompatMatrix::terminalProfile(own), terminals);
            } else {
                EXPECT_FALSE(own.supportsCopyOnSelect);
            }
        }
        // The names rewritten give the family's identity, the others stand as they are.
        for (const std::string_view name : family.rewritten) {
            EXPECT_EQ(ApplicationIdentity::wellKnown(name), family.identity) << name;
        }
        for (const std::string_view name : family.names) {
            EXPECT_EQ(ApplicationIdentity::wellKnown(name), name) << name;
        }
    }
    // Every row of the profiles that copies on select is a terminal of the table.
    for (const auto& [identifier, profile] : AppCompatMatrix::profileTable()) {
        if (profile.supportsCopyOnSelect) {
            EXPECT_EQ(ProgramIdentities::kindOfName(identifier), ProgramKind::terminal) << identifier;
        }
    }
}

// The compatibility profiles' terminal rows are the table's terminals: a terminal added to the
// table gets its row by each application id it goes by, and no row copies on select without one.
TEST(ProgramIdentitiesTest, TheProfilesTerminalRowsAreTheTablesTerminals) {
    const auto terminals =
        AppCompatMatrix::terminalProfile(AppCompatMatrix::AppCompatProfile::defaultProfile);
    // The one profile says what the capture does in every terminal: the capsule at the gesture.
    EXPECT_TRUE(terminals.prefersMouseAnchorFallback);
    EXPECT_TRUE(terminals.supportsCopyOnSelect);
    std::set<std::string> applicationIDs;
    for (const IdentityFamily& family : ProgramIdentities::families()) {
        if (family.kind != ProgramKind::terminal) {
            continue;
        }
        for (const std::string& name : familyNames(family)) {
            if (name == family.identity || (name.find('.') != std::string::npos &&
                                            std::ranges::find(family.names, name) != family.names.end())) {
                applicationIDs.insert(name);
            }
        }
    }
    for (const std::string_view expected :
         {"net.kovidgoyal.kitty", "org.alacritty", "io.alacritty", "com.github.wez.wezterm",
          "com.mitchellh.ghostty", "dev.warp.warp-stable", "dev.warp.warp-preview", "com.apple.terminal",
          "com.googlecode.iterm2", "org.codeberg.dnkl.foot"}) {
        EXPECT_TRUE(applicationIDs.contains(std::string(expected))) << expected;
    }
    std::set<std::string> rows;
    for (const auto& [identifier, profile] : AppCompatMatrix::profileTable()) {
        if (profile == terminals) {
            rows.insert(identifier);
        }
    }
    EXPECT_EQ(rows, applicationIDs);
    for (const std::string& identifier : applicationIDs) {
        EXPECT_EQ(AppCompatMatrix::profile(identityUpperCased(identifier)), terminals) << identifier;
    }
}

// A fresh install's rules leave out the table's remote viewers, spelt as the programs spell their
// ids (the rules page names them by the table: RulesPageModelTest).
TEST(ProgramIdentitiesTest, TheDefaultRulesTakeTheTablesRemoteViewers) {
    std::vector<std::string> viewers;
    for (const IdentityFamily* family : ProgramIdentities::remoteViewersWithIdentity()) {
        SCOPED_TRACE(family->name);
        ASSERT_EQ(family->kind, ProgramKind::remoteViewer);
        EXPECT_TRUE(family->spelled.empty() || utf8::asciiLowercased(family->spelled) == family->identity);
        viewers.emplace_back(family->spelled.empty() ? family->identity : family->spelled);
    }
    EXPECT_EQ(viewers.size(), 8u);
    const std::vector<std::string> excluded = AppRuleConfig::defaultExcludedBundleIDs();
    ASSERT_GE(excluded.size(), viewers.size());
    EXPECT_EQ(std::vector<std::string>(excluded.begin(), excluded.begin() + std::ssize(viewers)), viewers);
    // The rest are no program of the table.
    for (auto rest = excluded.begin() + std::ssize(viewers); rest != excluded.end(); ++rest) {
        EXPECT_EQ(ProgramIdentities::familyOf(*rest), nullptr) << *rest;
    }
}

TEST(ProgramIdentitiesTest, XtermUnderAnotherClassIsATerminalOnceItsProcessIsKnown) {
    const auto identity =
        ApplicationIdentity::identify({.wmClass = "NotesX", .wmInstance = "xterm", .processName = "xterm"});
    ASSERT_EQ(identity, "notesx");
    // At the trigger its identity and entry tell nothing; the read's facts name the process.
    EXPECT_EQ(SyntheticKeyRule::kindOf({.identity = identity}), ProgramKind::ordinary);
    const KeyTarget read{.identity = identity, .programNames = {"xterm"}};
    EXPECT_EQ(SyntheticKeyRule::kindOf(read), ProgramKind::terminal);
    EXPECT_FALSE(SyntheticKeyRule::keysMeanCopyAndPaste(read));
}

}  // namespace
}  // namespace glimmet

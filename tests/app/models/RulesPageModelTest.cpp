/*
 * Drives the rules page's model against a fake control surface whose plain fields hold the
 * configuration, the notice and the running and installed applications. A test sets those fields,
 * calls the model, and reads the outcome from the same fields or from the model's chips and
 * display data. The model keeps its chips and resolved applications between calls, so a change
 * made to the surface's applications shows only after a call that refreshes them, such as
 * pageShown() or stateChanged().
 */
#include <gtest/gtest.h>

#include "app/models/RulesPageModel.h"
#include "core/model/ProgramIdentities.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using testing_support::FakeControlSurface;

// Builds an application without an icon. A missing name and a blank one are different inputs, and
// both must lead to the fallback name.
ApplicationDirectory::RunningApp runningApp(std::string identity, std::optional<std::string> name) {
    return {std::move(identity), std::move(name), std::nullopt};
}

class RulesPageModelTest : public ::testing::Test {
  protected:
    // The members are built before this body runs, so the model exists before these values are
    // set. The tests therefore depend on the model reading the configuration when it is called and
    // not keeping a copy from its construction.
    RulesPageModelTest() {
        surface.configValue.language = "en";
        surface.configValue.rules.excludedBundleIDs = {"org.example.Draw"};
        surface.configValue.rules.includedBundleIDs = {};
        surface.configValue.rules.excludedBrowserDomains = {"figma.com"};
    }

    std::vector<std::string> chipIDs() const {
        std::vector<std::string> ids;
        for (const auto& item : model.runningApps()) {
            ids.push_back(item.bundleID);
        }
        return ids;
    }
    // Returned by reference, so a test can replace the list as well as read it. This is the list
    // edited in exclude mode only.
    std::vector<std::string>& excluded() { return surface.configValue.rules.excludedBundleIDs; }

    // Must stay above the model, which is constructed from it.
    FakeControlSurface surface;
    RulesPageModel model{surface};
};

TEST_F(RulesPageModelTest, AddingTrimsDropsProtectedAndCountsOnlyNewEntries) {
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> list;
        std::optional<std::string> notice;
    };
    // Entries are compared without regard to case but stored as given. In the last case "XTerm"
    // repeats "xterm", so the first spelling stays and the notice counts 2, not 3.
    const Case cases[] = {
        {"trimmed, own case kept",
         {"  org.gnome.Gedit \n"},
         {"org.example.Draw", "org.gnome.Gedit"},
         "Added 1 app rule(s)"},
        {"listed in another case", {"ORG.EXAMPLE.draw"}, {"org.example.Draw"}, std::nullopt},
        {"protected and blank dropped",
         {"org.keepassxc.KeePassXC", " ", ""},
         {"org.example.Draw"},
         std::nullopt},
        {"duplicates in one call once",
         {"xterm", "XTerm", "code"},
         {"org.example.Draw", "xterm", "code"},
         "Added 2 app rule(s)"},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the list and the notice are put back each time;
        // otherwise a notice from an earlier case would be taken for this one's.
        excluded() = {"org.example.Draw"};
        surface.notice.reset();
        surface.calls.clear();
        model.addBundleIDs(c.given);
        EXPECT_EQ(excluded(), c.list) << c.name;
        EXPECT_EQ(surface.notice, c.notice) << c.name;
    }
    surface.calls.clear();
    // The protected entry is filtered out before the surface is touched, so not even an edit that
    // changes nothing is recorded.
    model.addBundleIDs({"com.1password.1password"});
    EXPECT_TRUE(surface.calls.empty()) << "nothing left: no edit at all";
}

TEST_F(RulesPageModelTest, TheModeListIsTheOnlyOneEditedAndRemovalIgnoresCase) {
    surface.configValue.rules.mode = AppRuleMode::include;
    model.addBundleIDs({"org.gnome.Gedit"});
    EXPECT_EQ(surface.configValue.rules.includedBundleIDs, std::vector<std::string>{"org.gnome.Gedit"});
    EXPECT_EQ(excluded(), std::vector<std::string>{"org.example.Draw"});
    surface.configValue.rules.mode = AppRuleMode::exclude;
    // Three spellings of one identifier: a single removal must take them all, whichever spelling
    // it is given. The include list stays as it was, because the mode is now exclude.
    excluded() = {"a.One", "A.ONE", "b.two", "a.one"};
    model.removeBundleID("A.one");
    EXPECT_EQ(excluded(), std::vector<std::string>{"b.two"});
    EXPECT_EQ(surface.configValue.rules.includedBundleIDs, std::vector<std::string>{"org.gnome.Gedit"});
}

TEST_F(RulesPageModelTest, FallbackNamesComeFromTheTableOrTheLastPiece) {
    struct Case {
        std::string_view identifier;
        std::string name;
    };
    // The table is searched first and without regard to case: "ORG.BLENDERFOUNDATION.BLENDER"
    // gives "Blender", where its last piece would give "BLENDER". Otherwise the last piece that is
    // not empty is used, so "trailing.dot." gives "dot". "..." has no such piece and comes back
    // whole.
    for (const auto& c :
         {Case{"com.figma.Desktop", "Figma"}, Case{"ORG.BLENDERFOUNDATION.BLENDER", "Blender"},
          Case{"org.remmina.Remmina", "Remmina"}, Case{"xtigervncviewer", "TigerVNC Viewer"},
          Case{"org.gimp.GIMP", "GIMP"}, Case{"com.teamviewer.TeamViewer", "TeamViewer"},
          Case{"org.gnome.Gedit", "Gedit"}, Case{"xterm", "xterm"}, Case{"trailing.dot.", "dot"},
          Case{"...", "..."}, Case{"", ""}}) {
        EXPECT_EQ(RulesPageModel::fallbackAppName(c.identifier), c.name) << c.identifier;
    }
}

// The remote viewers a fresh install's rules leave out are named by the table of program
// identities, by their identity and as their programs spell it.
TEST_F(RulesPageModelTest, TheRemoteViewersAreNamedByTheIdentityTable) {
    for (const ProgramIdentities::Family* viewer : ProgramIdentities::remoteViewersWithIdentity()) {
        EXPECT_EQ(RulesPageModel::fallbackAppName(viewer->identity), viewer->name);
        // A family may have no separate spelling. An empty identifier has an empty fallback name,
        // so checking it against the viewer's name would fail.
        if (!viewer->spelled.empty()) {
            EXPECT_EQ(RulesPageModel::fallbackAppName(viewer->spelled), viewer->name);
        }
    }
}

// A fresh install's entries are what Linux windows report and show as they are; the identifiers
// another system stored are named for what they are, not shown.
TEST_F(RulesPageModelTest, IdentifiersAnotherSystemStoredAreNamedNotShown) {
    surface.configValue.language = "en";
    for (const std::string& entry : AppRuleConfig::defaultExcludedBundleIDs()) {
        EXPECT_FALSE(RulesPageModel::isForeignIdentifier(entry)) << entry;
        EXPECT_EQ(model.identityLine(entry), entry);
    }
    // The entry with blanks around it shows that the identifier is trimmed before it is matched.
    for (const std::string_view entry : {"com.apple.ScreenSharing", " com.apple.Safari ",
                                         "com.microsoft.rdc.macos", "com.pixelmatorteam.pixelmator.x"}) {
        EXPECT_TRUE(RulesPageModel::isForeignIdentifier(entry)) << entry;
        // Looks for the start that all these identifiers share, so the line fails if it quotes
        // even part of one.
        const std::string line = model.identityLine(std::string(entry));
        EXPECT_EQ(line.find("com."), std::string::npos) << line;
    }
    EXPECT_FALSE(RulesPageModel::isForeignIdentifier("org.example.Draw"));
    // The language is read at each call, so the same model answers in Chinese from here on.
    surface.configValue.language = "zh-Hans";
    EXPECT_EQ(model.identityLine("com.apple.ScreenSharing"), "其他系统写入的应用标识，在本机不匹配任何应用");
}

TEST_F(RulesPageModelTest, ChipsSkipListedProtectedOwnAndRepeatedAppsWithTheFrontmostFirst) {
    // Four of the nine survive. Draw is already listed in another case, Glimmet is the application
    // itself, KeePassXC is protected, "org.gnome.gedit" repeats the first entry, and the nameless
    // one has no identity to make a rule from. " xterm " is kept, trimmed.
    surface.running = {
        runningApp("org.gnome.Gedit", "Text Editor"),
        runningApp("ORG.EXAMPLE.DRAW", "Draw"),
        runningApp("app.harbisle.glimmet", "Glimmet"),
        runningApp("org.keepassxc.keepassxc", "KeePassXC"),
        runningApp(" xterm ", std::nullopt),
        runningApp("org.gnome.gedit", "Second window"),
        runningApp("code", "   "),
        runningApp("", "Nameless"),
        runningApp("org.mozilla.firefox", "firefox"),
    };
    surface.frontmostID = "XTERM";
    model.refreshRunningApps();
    // "XTERM" matches xterm without regard to case and puts it first. The rest are ordered by
    // display name, also ignoring case: code, firefox, Text Editor. Sorting by identifier would
    // put org.gnome.Gedit before org.mozilla.firefox.
    EXPECT_EQ(chipIDs(),
              (std::vector<std::string>{"xterm", "code", "org.mozilla.firefox", "org.gnome.Gedit"}));
    EXPECT_EQ(model.runningApps()[0].displayName, "xterm") << "no name: the fallback";
    EXPECT_EQ(model.runningApps()[1].displayName, "code");

    // Adding a chip's application takes the chip away at once, with no call to
    // refreshRunningApps().
    model.addBundleIDs({model.runningApps()[1].bundleID});
    EXPECT_EQ(excluded().back(), "code");
    EXPECT_EQ(chipIDs(), (std::vector<std::string>{"xterm", "org.mozilla.firefox", "org.gnome.Gedit"}));
    EXPECT_EQ(surface.notice, "Added 1 app rule(s)");
}

TEST_F(RulesPageModelTest, DisplayDataPrefersTheDesktopFileThenARunningAppThenTheFallback) {
    surface.installed["org.gnome.Gedit"] = runningApp("org.gnome.Gedit", " Text Editor ");
    surface.running = {runningApp("XTerm", "XTerm")};
    excluded() = {"org.gnome.Gedit", "xterm", "com.utmapp.UTM"};
    // Fills the cache for the three listed entries, one for each source. Gedit gets its trimmed
    // name from the installed application, xterm matches the running "XTerm" in another case, and
    // UTM is found in neither, so it takes the fallback name and its last field is false.
    model.warmResolvedAppsCache();
    EXPECT_EQ(model.displayData("org.gnome.Gedit"),
              (ResolvedAppMetadata{"org.gnome.Gedit", "Text Editor", std::nullopt, true}));
    EXPECT_EQ(model.displayData("xterm"), (ResolvedAppMetadata{"xterm", "XTerm", std::nullopt, true}));
    EXPECT_EQ(model.displayData("com.utmapp.UTM"),
              (ResolvedAppMetadata{"com.utmapp.UTM", "UTM", std::nullopt, false}));

    // With both sources emptied, a new lookup could only give the fallback "Gedit"; "Text Editor"
    // must therefore come from the cache.
    surface.installed.clear();
    surface.running.clear();
    EXPECT_EQ(model.displayData("org.gnome.Gedit").displayName, "Text Editor")
        << "cached while the page lives";
    model.removeBundleID("org.gnome.Gedit");
    EXPECT_TRUE(model.isCached("org.gnome.Gedit")) << "removal keeps the display data";
}

TEST_F(RulesPageModelTest, PickedFilesAddTheirIdentitiesOrSayWhyNot) {
    // Maps a picked path to the identity read from it; no value stands for a file that gives none.
    // "/apps/missing.desktop", used below, is left out on purpose and must count as unreadable
    // too.
    surface.applicationFiles = {
        {"/apps/gedit.desktop", "org.gnome.Gedit"},
        {"/apps/keepass.desktop", "org.keepassxc.KeePassXC"},
        {"/apps/notes.txt", std::nullopt},
        {"/apps/draw.desktop", "org.example.draw"},
    };
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::optional<std::string> notice;
        std::size_t listSize;
    };
    // A refusal is reported only if nothing was added, so the first case mentions just the added
    // one. When protected and unreadable files are picked together, the protected one decides the
    // notice. An application already listed is no failure and gives no notice.
    const Case cases[] = {
        {"a protected and an ordinary one",
         {"/apps/keepass.desktop", "/apps/gedit.desktop"},
         "Added 1 app rule(s)",
         2},
        {"only protected ones",
         {"/apps/keepass.desktop", "/apps/notes.txt"},
         "Selected app is covered by the built-in security shield",
         1},
        {"only unreadable ones",
         {"/apps/notes.txt", "/apps/missing.desktop"},
         "Could not read the identity of the selected application",
         1},
        {"only listed ones", {"/apps/draw.desktop"}, std::nullopt, 1},
        {"nothing", {}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        excluded() = {"org.example.Draw"};
        surface.notice.reset();
        model.handlePickedApplications(c.paths);
        EXPECT_EQ(surface.notice, c.notice) << c.name;
        EXPECT_EQ(excluded().size(), c.listSize) << c.name;
    }
}

TEST_F(RulesPageModelTest, DomainsAreNormalisedCheckedAndRemovedInEveryForm) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> domains;
        std::optional<std::string> notice;
        bool error;
        std::string inputAfter;
    };
    const Case cases[] = {
        {"a full address",
         "HTTPS://www.Notion.so/page?x=1#top",
         {"figma.com", "notion.so"},
         "Added domain rule: notion.so",
         false,
         ""},
        {"a duplicate in another form",
         "WWW.Figma.com.",
         {"figma.com"},
         "Domain rule already exists",
         false,
         ""},
        {"white space inside", "my site.com", {"figma.com"}, std::nullopt, true, "my site.com"},
        {"a scheme alone", "https://", {"figma.com"}, std::nullopt, false, "https://"},
        {"blanks only", "   ", {"figma.com"}, std::nullopt, false, "   "},
        {"a name without a dot",
         "intranet",
         {"figma.com", "intranet"},
         "Added domain rule: intranet",
         false,
         ""},
    };
    for (const auto& c : cases) {
        surface.configValue.rules.excludedBrowserDomains = {"figma.com"};
        surface.notice.reset();
        model.setDomainInput(c.input);
        model.addDomainRule();
        EXPECT_EQ(surface.configValue.rules.excludedBrowserDomains, c.domains) << c.name;
        EXPECT_EQ(surface.notice, c.notice) << c.name;
        EXPECT_EQ(model.domainInputError().has_value(), c.error) << c.name;
        EXPECT_EQ(model.domainInput(), c.inputAfter) << c.name;
        // Also clears an error message, so the next case does not start with this one's.
        model.setDomainInput("");
    }
    model.setDomainInput("https://");
    EXPECT_FALSE(model.canAddDomain());
    model.setDomainInput("a b.com");
    model.addDomainRule();
    ASSERT_TRUE(model.domainInputError());
    model.setDomainInput("a b.co");
    EXPECT_FALSE(model.domainInputError()) << "the next keystroke clears the message";

    surface.configValue.rules.excludedBrowserDomains = {"Figma.com", "notion.so", "figma.com"};
    // Both spellings of the domain go in one call, and the other domain stays.
    model.removeDomainRule("Figma.com");
    EXPECT_EQ(surface.configValue.rules.excludedBrowserDomains, std::vector<std::string>{"notion.so"});
}

TEST_F(RulesPageModelTest, ChipsFollowRuleChangesAndTheFrontmostApplication) {
    surface.running = {runningApp("b.app", "B"), runningApp("a.app", "A")};
    model.pageShown();
    EXPECT_EQ(chipIDs(), (std::vector<std::string>{"a.app", "b.app"}));
    surface.frontmostID = "b.app";
    // No rule changed here: the new frontmost application alone must reorder the chips.
    model.stateChanged();
    EXPECT_EQ(chipIDs(), (std::vector<std::string>{"b.app", "a.app"}));
    // The fake counts how often the running applications are listed, so the comparison below shows
    // whether stateChanged() did the work again.
    const int listings = surface.runningListings;
    model.stateChanged();
    EXPECT_EQ(surface.runningListings, listings) << "nothing changed: no new listing";
    // The chips leave out what the current mode's list holds. Under include that list has a.app,
    // so only b.app is still offered.
    surface.configValue.rules.mode = AppRuleMode::include;
    surface.configValue.rules.includedBundleIDs = {"a.app"};
    model.stateChanged();
    EXPECT_EQ(chipIDs(), std::vector<std::string>{"b.app"});
}

// An installed application's icon that the desktop was still reading when its row was first drawn
// shows at the next change; an icon once there is not asked for again.
TEST_F(RulesPageModelTest, AnIconStillBeingReadComesWithTheNextChange) {
    std::optional<ApplicationIcon> icon;
    int asked = 0;
    // The function captures the icon and the counter by reference, so the test can change the
    // answer later and see each lookup. Its first answers carry no icon, as if it were still being
    // read.
    surface.installedSource =
        [&](const std::string& identity) -> std::optional<ApplicationDirectory::RunningApp> {
        ++asked;
        return ApplicationDirectory::RunningApp{identity, "Draw", icon};
    };
    model.pageShown();
    EXPECT_FALSE(model.displayData("org.example.Draw").icon);
    icon = ApplicationIcon{1, 1, {0xff00ff00}};
    // The entry is cached already, but without an icon, so this change must look it up again. Once
    // the icon is there, the next stateChanged() must leave the counter alone.
    model.stateChanged();
    EXPECT_EQ(model.displayData("org.example.Draw").icon, icon);
    const int before = asked;
    model.stateChanged();
    EXPECT_EQ(asked, before);
}

}  // namespace
}  // namespace glimmet
